// SPDX-License-Identifier: GPL-3.0-or-later
// The port scan against the virtual microscope and silent serial devices on pty-backed COM
// numbers: which ports are tried, what each device receives, what the user is told.
#include <atomic>

#include <QCoreApplication>

#include "commands/commands.h"
#include "commands/connection.h"
#include "link/serial_port.h"
#include "procedure_fixture.h"

namespace {

const Bytes PingFrame { 0xF8, 0x31, 0x00, 0x00 };
const Bytes ConnectFrame { 0xF8, 0x11, 0x00, 0x00 };

struct SCAN_CASE {
    const char* Name;
    int MicroscopePortNumber; // -1: none
    std::vector<std::uint8_t> SilentPorts;
};

const SCAN_CASE ScanCases[] = {
    { "MicroscopeOnCom3NothingOnCom0ToCom2", 3, {} },
    { "SilentDeviceOnCom1MicroscopeOnCom4", 4, { 1 } },
    { "SilentDevicesBeforeAndAfterTheMicroscope", 5, { 0, 2, 9 } },
    { "NoMicroscopeAnywhere", -1, { 2 } },
};

class ConnectionScanTest : public TProcedureTest, public testing::WithParamInterface<SCAN_CASE> { };

TEST_P(ConnectionScanTest, FindsTheFirstPortThatAnswers)
{
    const SCAN_CASE& scan = GetParam();
    std::vector<TPty*> silent;
    for (const std::uint8_t port : scan.SilentPorts)
        silent.push_back(&AddSilentDevice(port));
    const bool expectFound = scan.MicroscopePortNumber >= 0;
    if (expectFound)
        AddMicroscope(std::uint8_t(scan.MicroscopePortNumber));
    // MSG_CONNECT must wait until the user has closed the box.
    std::atomic<int> connectFramesWhileBoxOpen { -1 };
    bridge.SetBoxHandler([&](const std::string&, const std::string&) {
        if (expectFound)
            connectFramesWhileBoxOpen = int(Microscope().CountReceived(MSG_CONNECT));
        return IDOK;
    });

    RunToEnd(CMD_CONNECT, std::chrono::seconds(30));

    for (std::size_t i = 0; i < silent.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "silent COM" << int(scan.SilentPorts[i]));
        if (expectFound && scan.SilentPorts[i] > scan.MicroscopePortNumber)
            EXPECT_TRUE(DrainSilentDevice(*silent[i]).empty());
        else
            EXPECT_EQ(DrainSilentDevice(*silent[i]), PingFrame) << "exactly one ping";
    }
    std::vector<std::string> expectedCalls;
    const int lastPortTried = expectFound ? scan.MicroscopePortNumber : ScannedPortCount - 1;
    for (int port = 0; port <= lastPortTried; ++port)
        expectedCalls.push_back("SetProgress " + std::to_string(port / 2));
    if (expectFound) {
        // The bar returns to 0 after the box, then the controls come on.
        for (const char* call : { "Box Message 87 0x40040 Message 14", "SetConnected 1",
                 "SetProgress 0", "SetControlsReady" })
            expectedCalls.push_back(call);
        EXPECT_EQ(bridge.Calls(), expectedCalls);
        EXPECT_TRUE(Link().PortOpen.load());
        EXPECT_EQ(connectFramesWhileBoxOpen.load(), 0);
        // A microscope that streamed for an earlier run would stream on: the stop costs nothing.
        EXPECT_EQ(CodesReceived(),
            (std::vector<std::uint8_t> { MSG_PING, MSG_STREAM_STOP, MSG_CONNECT }));
        EXPECT_EQ(FramesReceived(MSG_CONNECT), (std::vector<Bytes> { ConnectFrame }));
    } else {
        // No port stays open, the bar stays full, nothing else changes.
        // The silent device is the one port that exists, and the box says what it did.
        expectedCalls.push_back("Box Message 87 0x40010 Message 15\n\nMessage 44");
        EXPECT_EQ(bridge.Calls(), expectedCalls);
        EXPECT_FALSE(Link().PortOpen.load());
    }
}

INSTANTIATE_TEST_SUITE_P(Ports, ConnectionScanTest, testing::ValuesIn(ScanCases),
    [](const testing::TestParamInfo<SCAN_CASE>& info) { return std::string(info.param.Name); });

// Connecting on one port the window chose: by hand (ConnectTo) the user is told either way; for
// a microscope that was just plugged in no box shows, the signal says how it went, and no other
// port is tried.
struct CHOSEN_PORT_CASE {
    const char* Name;
    bool Unattended;
    std::uint8_t ChosenPort; // the microscope is on COM3, a silent device on COM2
    std::vector<std::string> Calls;
    bool Connected;
};

const CHOSEN_PORT_CASE ChosenPortCases[] = {
    { "ByHandOnTheMicroscope", false, 3,
        { "Box Message 87 0x40040 Message 14", "SetConnected 1", "SetProgress 0",
            "SetControlsReady" },
        true },
    { "ByHandOnASilentDevice", false, 2, { "Box Message 87 0x40010 Message 15\n\nMessage 44" },
        false },
    { "UnattendedOnTheMicroscope", true, 3,
        { "SetConnected 1", "SetProgress 0", "SetControlsReady" }, true },
    { "UnattendedOnASilentDevice", true, 2, {}, false },
    { "UnattendedOnAPortThatIsNotThere", true, 4, {}, false },
};

class ChosenPortTest : public TProcedureTest,
                       public testing::WithParamInterface<CHOSEN_PORT_CASE> { };

TEST_P(ChosenPortTest, ConnectsThereAloneAndSaysItAsAsked)
{
    const CHOSEN_PORT_CASE& chosen = GetParam();
    TPty& silent = AddSilentDevice(2);
    AddMicroscope(3);
    std::vector<bool> ended;
    QObject::connect(&Host(), &TMicroscope::UnattendedConnectEnded,
        [&ended](bool connected) { ended.push_back(connected); });
    ASSERT_TRUE(WaitUntilIdle());
    if (chosen.Unattended)
        Host().ConnectUnattended(chosen.ChosenPort);
    else
        Host().ConnectTo(chosen.ChosenPort);
    ASSERT_TRUE(WaitUntilIdle()) << "the procedure did not end";
    const auto deadline = std::chrono::steady_clock::now() + GenerousDeadline;
    while (chosen.Unattended && ended.empty() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    EXPECT_EQ(bridge.Calls(), chosen.Calls);
    EXPECT_EQ(Link().PortOpen.load(), chosen.Connected);
    EXPECT_EQ(
        ended, chosen.Unattended ? std::vector<bool> { chosen.Connected } : std::vector<bool> {});
    // Only the chosen port was tried.
    EXPECT_EQ(DrainSilentDevice(silent).empty(), chosen.ChosenPort != 2);
    EXPECT_EQ(Microscope().CountReceived(MSG_PING) == 0, chosen.ChosenPort != 3);
}

INSTANTIATE_TEST_SUITE_P(Ports, ChosenPortTest, testing::ValuesIn(ChosenPortCases),
    [](const testing::TestParamInfo<CHOSEN_PORT_CASE>& info) {
        return std::string(info.param.Name);
    });

} // namespace
