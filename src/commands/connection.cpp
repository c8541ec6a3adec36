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
    // The receive thread raises the flag when the answer is in; a port whose device hangs up
    // meanwhile has not answered.
    const bool answered = CommandWaitFor(
        [] { return PingAcknowledged.load() || PortGone.load(); }, ProcedureTimings().PingAnswer);
    if (answered && PingAcknowledged.load())
        return TProbe::Answered;
    ClosePort();
    return ProcedureStopping() ? TProbe::Stopping : TProbe::NoAnswer;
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
