#include "live_view.h"

#include "command_state.h"
#include "commands.h"
#include "message_boxes.h"
#include "serial_port.h"
#include "ui_bridge.h"

void StreamLive()
{
    WriteMessage(MSG_STREAM_START);
    Ui().SetControlsBusy();
    // CameraBtn stays hidden while the camera is on; this shows once CameraOff brings it back.
    Ui().SetCameraButtonEnabled(true);
    // The camera-off, snapshot and key buttons end the stream by writing their code into the
    // slot without waking this thread.
    while (PendingCommand.load() == CMD_STREAM) {
        if (!CommandSleep(StreamPollMs))
            return;
    }
    Trace("stop");
    WriteMessage(MSG_STREAM_STOP);
}
