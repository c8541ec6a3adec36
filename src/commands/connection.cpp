#include "commands/connection.h"

#include <vector>

#include "commands/command_state.h"
#include "commands/commands.h"
#include "commands/port_scan.h"
#include "link/serial_port.h"
#include "link/shared_flags.h"
#include "platform/port_holder.h"
#include "texts/languages.h"
#include "texts/message_boxes.h"
#include "texts/ui_bridge.h"

namespace {

enum class TProbe { NoAnswer, Answered, Stopping };

// A port that does not open costs no wait. What the port did goes to seen.
TProbe ProbePort(int portNumber, std::vector<TPortSeen>& seen)
{
    platform::TSerialError reason = platform::TSerialError::None;
    const bool opened
        = OpenPort(static_cast<std::uint8_t>(portNumber), BaudIndexMicroscope, &reason);
    if (!opened && PortAbsent(reason))
        return TProbe::NoAnswer;
    TPortSeen port { portNumber, platform::SerialPortName(unsigned(portNumber)), reason, {} };
    if (!opened) {
        if (reason == platform::TSerialError::Busy)
            port.holders = platform::PortHolders(port.name);
        seen.push_back(std::move(port));
        return TProbe::NoAnswer;
    }
    PingAcknowledged = false;
    SendPing();
    // The port reader puts the answer into the ring and the receive thread raises the flag; a
    // port whose device hangs up meanwhile has not answered.
    const bool answered = CommandWaitFor(
        [] { return PingAcknowledged.load() || PortGone.load(); }, ProcedureTimings().PingAnswer);
    if (answered && PingAcknowledged.load())
        return TProbe::Answered;
    seen.push_back(std::move(port));
    ClosePort();
    return ProcedureStopping() ? TProbe::Stopping : TProbe::NoAnswer;
}

} // namespace

void ConnectDevice()
{
    std::vector<TPortSeen> seen;
    for (int portNumber = 0; portNumber < ScannedPortCount; ++portNumber) {
        // Full from port 200 on.
        Ui().SetProgress(portNumber / 2);
        const TProbe probe = ProbePort(portNumber, seen);
        if (probe == TProbe::Stopping)
            return;
        if (probe == TProbe::NoAnswer)
            continue;
        // The command thread waits here until the user has closed the box.
        InfoBox(LanguageMessage(TMessage::Connected).toStdString());
        // The window is closing and has said goodbye to the device already.
        if (CommandsCancelled())
            return;
        Ui().SetConnected(true);
        Ui().SetProgress(0);
        WriteMessage(MSG_CONNECT);
        Ui().SetControlsReady();
        return;
    }
    // No port stays open and the controls keep their state; the bar stays full. What the scan
    // saw follows, so a port the user may not open does not read as a missing cable.
    ErrorBox((LanguageMessage(TMessage::NoMicroscope) + QStringLiteral("\n\n") + ExplainScan(seen))
                 .toStdString());
}
