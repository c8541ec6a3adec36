#include "commands/connection.h"

#include "commands/command_state.h"
#include "commands/commands.h"
#include "link/serial_port.h"
#include "link/shared_flags.h"
#include "texts/languages.h"
#include "texts/message_boxes.h"
#include "texts/ui_bridge.h"

namespace {

constexpr int ConnectedMessage = 14;
constexpr int NoMicroscopeMessage = 15;

enum class TProbe { NoAnswer, Answered, Stopping };

// A port that does not open costs no wait.
TProbe ProbePort(int portNumber)
{
    if (!OpenPort(static_cast<std::uint8_t>(portNumber), BaudIndexMicroscope))
        return TProbe::NoAnswer;
    PingAcknowledged = false;
    SendPing();
    // The port reader puts the answer into the ring and the receive thread raises the flag
    // meanwhile; the flag is looked at once, after the wait.
    const bool waited = CommandSleep(PingAnswerWaitMs);
    if (waited && PingAcknowledged.load())
        return TProbe::Answered;
    ClosePort();
    return waited ? TProbe::NoAnswer : TProbe::Stopping;
}

} // namespace

void ConnectDevice()
{
    for (int portNumber = 0; portNumber < ScannedPortCount; ++portNumber) {
        // Full from port 200 on.
        Ui().SetProgress(portNumber / 2);
        const TProbe probe = ProbePort(portNumber);
        if (probe == TProbe::Stopping)
            return;
        if (probe == TProbe::NoAnswer)
            continue;
        // The command thread waits here until the user has closed the box.
        InfoBox(LanguageMessage(ConnectedMessage).toStdString());
        // The window is closing and has said goodbye to the device already.
        if (CommandsCancelled())
            return;
        Ui().SetConnected(true);
        Ui().SetProgress(0);
        WriteMessage(MSG_CONNECT);
        Ui().SetControlsReady();
        return;
    }
    // No port stays open and the controls keep their state; the bar stays full.
    ErrorBox(LanguageMessage(NoMicroscopeMessage).toStdString());
}
