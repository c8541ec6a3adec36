// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/connection.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/microscope.h"
#include "commands/port_scan.h"
#include "platform/port_holder.h"
#include "texts/languages.h"
#include "texts/message_boxes.h"
#include "texts/ui_bridge.h"

namespace {

enum class TProbe { NoAnswer, Answered, Stopping };

// A line that has carried nothing for this long has stopped sending: at 115200 bit/s bytes come
// every millisecond, and a USB bridge passes them on within a few.
constexpr auto QuietLineGap = std::chrono::milliseconds(100);
// The longest a microscope takes to finish the frame it is sending: 64 KiB at 115200 bit/s.
constexpr auto QuietLineLongest = std::chrono::milliseconds(6000);

// One ping and the wait for its answer. A port whose device hangs up meanwhile has not answered.
TProbe Ping(TMicroscope& microscope)
{
    TLinkState& link = microscope.Link();
    TCommandState& state = microscope.State();
    link.PingAcknowledged = false;
    SendPing(microscope);
    // The port reader puts the answer into the ring and the receive thread raises the flag.
    const bool answered = state.CommandWaitFor(
        [&link] { return link.PingAcknowledged.load() || link.PortGone.load(); },
        state.ProcedureTimings().PingAnswer);
    if (state.ProcedureStopping())
        return TProbe::Stopping;
    return answered && link.PingAcknowledged.load() ? TProbe::Answered : TProbe::NoAnswer;
}

// Waits until nothing has come for QuietLineGap, QuietLineLongest at most. False when the
// microscope stops or the device has hung up.
bool WaitForQuietLine(TMicroscope& microscope)
{
    TLinkState& link = microscope.Link();
    TCommandState& state = microscope.State();
    const auto end = std::chrono::steady_clock::now() + QuietLineLongest;
    std::uint64_t seen = microscope.Port().PortBytesReceived();
    while (std::chrono::steady_clock::now() < end) {
        if (state.CommandWaitFor([&link] { return link.PortGone.load(); }, QuietLineGap)
            || state.ProcedureStopping())
            return false;
        const std::uint64_t received = microscope.Port().PortBytesReceived();
        if (received == seen)
            return true;
        seen = received;
    }
    return true;
}

// A microscope that an earlier run left in the live view streams on: nobody wants that stream
// now. It finishes the frame it is sending before anything else, so the line goes quiet once it
// has stopped; what came until then (frames joined in the middle, where a false header can
// swallow a ping answer, and answers to earlier pings) is no answer to anything and is dropped.
bool StopStreamAndDrain(TMicroscope& microscope)
{
    microscope.Port().WriteMessage(MSG_STREAM_STOP);
    if (!WaitForQuietLine(microscope))
        return false;
    microscope.Link().DiscardPartialMessage();
    return true;
}

// A port that does not open costs no wait. What the port did goes to seen.
TProbe ProbePort(TMicroscope& microscope, int portNumber, std::vector<TPortSeen>& seen)
{
    TSerialPort& port = microscope.Port();
    TCommandState& state = microscope.State();
    platform::TSerialError reason = platform::TSerialError::None;
    const bool opened
        = port.OpenPort(static_cast<std::uint8_t>(portNumber), BaudIndexMicroscope, &reason);
    // Whatever answers there has yet to show it is the microscope the picture cache knows.
    microscope.Pictures().SetCacheVerified({});
    if (!opened && PortAbsent(reason))
        return TProbe::NoAnswer;
    TPortSeen portSeen { portNumber, platform::SerialPortName(unsigned(portNumber)), reason, {} };
    if (!opened) {
        if (reason == platform::TSerialError::Busy)
            portSeen.holders = platform::PortHolders(portSeen.name);
        seen.push_back(std::move(portSeen));
        return TProbe::NoAnswer;
    }
    TProbe probe = Ping(microscope);
    // A device that answered is a microscope, and a stop costs it nothing. One that did not
    // answer but sent something may be a streaming microscope whose answer is still on its way
    // behind a frame, or lost in one: stopped and drained, it is asked once more. A silent port
    // costs no more than the one ping.
    const bool talking = port.PortBytesReceived() > 0;
    if ((probe == TProbe::Answered || (probe == TProbe::NoAnswer && talking))
        && !microscope.Link().PortGone.load()) {
        if (!StopStreamAndDrain(microscope))
            probe = state.ProcedureStopping() ? TProbe::Stopping : TProbe::NoAnswer;
        else if (probe == TProbe::NoAnswer)
            probe = Ping(microscope);
    }
    if (probe == TProbe::Answered)
        return TProbe::Answered;
    seen.push_back(std::move(portSeen));
    port.ClosePort();
    return state.ProcedureStopping() ? TProbe::Stopping : TProbe::NoAnswer;
}

// The port that answered stays open: the user is told (unless nobody asked), then the device.
void AnnounceConnection(TMicroscope& microscope, bool unattended = false)
{
    TUiBridge& ui = microscope.Ui();
    Trace("connect: a microscope answered on " + microscope.Port().PortName());
    // The command thread waits here until the user has closed the box.
    if (!unattended)
        InfoBox(ui, LanguageMessage(TMessage::Connected).toStdString());
    // The window is closing and has said goodbye to the device already.
    if (microscope.State().CommandsCancelled())
        return;
    ui.SetConnected(true);
    ui.SetProgress(0);
    microscope.Port().WriteMessage(MSG_CONNECT);
    ui.SetControlsReady();
}

void NoMicroscopeBox(TUiBridge& ui, std::span<const TPortSeen> seen)
{
    Trace("connect: no microscope answered; ports there but silent or refused: "
        + std::to_string(seen.size()));
    ErrorBox(ui,
        (LanguageMessage(TMessage::NoMicroscope) + QStringLiteral("\n\n") + ExplainScan(seen))
            .toStdString());
}

} // namespace

void ConnectDevice(TMicroscope& microscope)
{
    TUiBridge& ui = microscope.Ui();
    std::vector<TPortSeen> seen;
    for (int portNumber = 0; portNumber < ScannedPortCount; ++portNumber) {
        // Full from port 200 on.
        ui.SetProgress(portNumber / 2);
        const TProbe probe = ProbePort(microscope, portNumber, seen);
        if (probe == TProbe::Stopping)
            return;
        if (probe == TProbe::NoAnswer)
            continue;
        AnnounceConnection(microscope);
        return;
    }
    // No port stays open and the controls keep their state; the bar stays full. What the scan
    // saw follows, so a port the user may not open does not read as a missing cable.
    NoMicroscopeBox(ui, seen);
}

void ConnectChosenPort(TMicroscope& microscope)
{
    const int portNumber = microscope.State().ChosenPort.load();
    const bool unattended = microscope.State().ConnectUnattended.exchange(false);
    std::vector<TPortSeen> seen;
    TProbe probe = TProbe::NoAnswer;
    if (portNumber >= 0 && portNumber < ScannedPortCount)
        probe = ProbePort(microscope, portNumber, seen);
    if (probe == TProbe::Answered) {
        AnnounceConnection(microscope, unattended);
        if (unattended)
            microscope.UnattendedConnectDone(!microscope.State().CommandsCancelled());
        return;
    }
    if (unattended) {
        Trace("connect: no answer on the port that appeared, " + std::to_string(portNumber));
        microscope.UnattendedConnectDone(false);
    } else if (probe != TProbe::Stopping) {
        NoMicroscopeBox(microscope.Ui(), seen);
    }
}

std::vector<TPortSurvey> SurveyPorts(TMicroscope& microscope)
{
    std::vector<TPortSurvey> survey;
    for (int portNumber = 0; portNumber < ScannedPortCount; ++portNumber) {
        std::vector<TPortSeen> seen;
        const TProbe probe = ProbePort(microscope, portNumber, seen);
        if (probe == TProbe::Stopping)
            break;
        if (probe == TProbe::Answered) {
            microscope.Port().ClosePort();
            survey.push_back({ { portNumber, platform::SerialPortName(unsigned(portNumber)),
                                   platform::TSerialError::None, {} },
                true });
            continue;
        }
        for (TPortSeen& port : seen)
            survey.push_back({ std::move(port), false });
    }
    return survey;
}
