// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/live_view.h"

#include "commands/commands.h"
#include "commands/microscope.h"
#include "texts/message_boxes.h"

namespace {

constexpr std::chrono::hours StreamWaitStep { 24 };

} // namespace

void StreamLive(TMicroscope& microscope)
{
    TCommandState& state = microscope.State();
    microscope.Port().WriteMessage(MSG_STREAM_START);
    microscope.Ui().SetControlsBusy();
    // CameraBtn stays hidden while the camera is on; this shows once CameraOff brings it back.
    microscope.Ui().SetCameraButtonEnabled(true);
    // The camera-off, snapshot and key buttons end the stream by writing their code into the
    // slot; the write wakes this wait. A stream has no deadline: it waits a day at a time.
    while (!state.CommandWaitFor(
        [&state] { return state.PendingCommand.load() != CMD_STREAM; }, StreamWaitStep)) {
        if (state.ProcedureStopping())
            return;
    }
    Trace("stop");
    microscope.Port().WriteMessage(MSG_STREAM_STOP);
}
