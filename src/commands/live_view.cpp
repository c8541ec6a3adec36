#include "commands/live_view.h"

#include "commands/command_state.h"
#include "commands/commands.h"
#include "link/serial_port.h"
#include "texts/message_boxes.h"
#include "texts/ui_bridge.h"

namespace {

constexpr std::chrono::hours StreamWaitStep { 24 };

} // namespace

void StreamLive()
{
    WriteMessage(MSG_STREAM_START);
    Ui().SetControlsBusy();
    // CameraBtn stays hidden while the camera is on; this shows once CameraOff brings it back.
    Ui().SetCameraButtonEnabled(true);
    // The camera-off, snapshot and key buttons end the stream by writing their code into the
    // slot; the write wakes this wait. A stream has no deadline: it waits a day at a time.
    while (!CommandWaitFor([] { return PendingCommand.load() != CMD_STREAM; }, StreamWaitStep)) {
        if (ProcedureStopping())
            return;
    }
    Trace("stop");
    WriteMessage(MSG_STREAM_STOP);
}
