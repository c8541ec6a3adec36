// SPDX-License-Identifier: GPL-3.0-or-later
// Cases of the Windows serial code that Wine 8 cannot run, kept apart from the tests that run
// under Wine: built with them but not registered, for a run on Windows by hand (or under a Wine
// that has caught up):
//   wine64 serial_port_win_only_test.exe    (Wine: its WINEPREFIX, loupex-sim as for the others)
//
// The first needs a WaitCommEvent that completes with the event when bytes come while it is
// pending. Wine 8, woken in that wait (by bytes, or by a write on the same handle), asks the tty
// for its modem lines (TIOCMGET), which a pseudo-terminal does not have, and ends the wait as
// cancelled (ERROR_OPERATION_ABORTED, no event). SerialWaitReadable looks at the port again after
// a wait it did not end itself, but under Wine the port's next calls fail as well, so it reports
// a vanished device, as it must when a removed adapter fails them. Issued while bytes are queued
// already, WaitCommEvent completes at once with EV_RXCHAR (the registered test).
//
// The other two need the read that returns "what is queued, or the first byte within 100 ms" (read interval
// and read total multiplier MAXDWORD, a total constant of 100 ms; see SerialOpen). Wine 8's
// overlapped ReadFile on a serial port does not know that setting: it completes only once the
// whole buffer is filled, so a read of more than is queued waits until more bytes come, and a read
// of a quiet line never ends. Tried under Wine: the same read without FILE_FLAG_OVERLAPPED returns
// after 100 ms with what is queued; an interval of MAXDWORD with both totals 0 completes at once
// only when bytes are queued and stays pending on a quiet line; a read of exactly the queued
// count completes at once (what PumpPort does, and what the registered tests use).
#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "link/protocol.h"
#include "link/recv_buffer.h"
#include "link/serial_port.h"
#include "simulated_com_port.h"
#include "support/wait_until.h"

namespace {

class SerialPortWinOnlyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        ASSERT_TRUE(device_.Start(&why)) << why;
    }

    TSimulatedComPort device_;
    TLinkState link_;
    TSerialPort port_ { link_ };
};

// A microscope that pings the host by itself once connected wakes a wait that sleeps.
TEST_F(SerialPortWinOnlyTest, BytesThatComeDuringTheWaitEndIt)
{
    ASSERT_TRUE(device_.Kill());
    std::string why;
    ASSERT_TRUE(device_.Start(&why, "0.5")) << why;
    std::string error;
    const platform::SerialHandle handle
        = platform::SerialOpen(device_.DeviceName(), BaudRates[BaudIndexMicroscope], &error);
    ASSERT_NE(handle, platform::InvalidSerialHandle) << error;
    const platform::SerialWakeHandle wake = platform::SerialWakeCreate();
    ASSERT_EQ(platform::SerialWrite(handle, FrameHeader(MSG_CONNECT)), 4);
    std::atomic<bool> ended { false };
    platform::TSerialWait result = platform::TSerialWait::Gone;
    std::thread waiter([&] {
        result = platform::SerialWaitReadable(handle, wake);
        ended = true;
    });
    const bool endedInTime = WaitUntil([&] { return ended.load(); });
    if (!endedInTime)
        platform::SerialWakeSignal(wake);
    waiter.join();
    EXPECT_TRUE(endedInTime);
    EXPECT_EQ(result, platform::TSerialWait::Readable);
    std::array<std::uint8_t, 4> ping {};
    EXPECT_EQ(platform::SerialRead(handle, ping), 4);
    EXPECT_EQ(ping, FrameHeader(MSG_PING));
    platform::SerialWakeDestroy(wake);
    platform::SerialClose(handle);
}

TEST_F(SerialPortWinOnlyTest, QuietLineTimesOutAndAReadTakesWhatIsQueued)
{
    std::string error;
    const platform::SerialHandle handle
        = platform::SerialOpen(device_.DeviceName(), BaudRates[BaudIndexMicroscope], &error);
    ASSERT_NE(handle, platform::InvalidSerialHandle) << error;
    std::array<std::uint8_t, 16> buffer {};
    platform::TSerialError reason = platform::TSerialError::Other;
    EXPECT_EQ(platform::SerialRead(handle, buffer, &reason), 0);
    EXPECT_EQ(reason, platform::TSerialError::TimedOut);

    // A read of more than is queued returns what is there.
    EXPECT_EQ(platform::SerialWrite(handle, FrameHeader(MSG_PING)), 4);
    ASSERT_TRUE(WaitUntil([&] { return platform::SerialQueuedBytes(handle) >= 4; }));
    EXPECT_EQ(platform::SerialRead(handle, buffer, &reason), 4);
    EXPECT_EQ(reason, platform::TSerialError::None);
    platform::SerialClose(handle);
}

// The port reader reads a whole chunk's room and takes what came.
TEST_F(SerialPortWinOnlyTest, ReaderHearsTheDeviceWithoutAPump)
{
    auto reader = TThread::Create<TPortReader>(false, port_);
    ASSERT_TRUE(port_.OpenPort(static_cast<std::uint8_t>(device_.Number()), BaudIndexMicroscope));
    EXPECT_EQ(port_.WriteMessage(MSG_PING), 4);
    ASSERT_TRUE(WaitUntil([this] { return Count(link_.RecvBuffer) >= 4; }));
    std::array<std::uint8_t, 4> answer {};
    {
        std::lock_guard guard(link_.RecvLock);
        Pop(link_.RecvBuffer, answer);
    }
    EXPECT_EQ(answer, FrameHeader(MSG_PING_ACK));
}

} // namespace
