// SPDX-License-Identifier: GPL-3.0-or-later
// The serial port over a real pty standing in for the microscope's USB serial bridge.
#include <array>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "link/protocol.h"
#include "link/recv_buffer.h"
#include "link/serial_port.h"
#include "link_fixture.h"
#include "port_situations.h"

namespace {

class SerialPortTest : public TPtyDeviceTest {
protected:
    // Count and Pop run under RecvLock as one step, so the pop asks for exactly what is queued and
    // is never refused as too large.
    Bytes PopAll()
    {
        std::lock_guard guard(Link().RecvLock);
        Bytes bytes(Count(Link().RecvBuffer));
        if (!bytes.empty())
            Pop(Link().RecvBuffer, bytes);
        return bytes;
    }

    // Pumps until Link().RecvBuffer holds count bytes.
    bool PumpUntilBuffered(std::uint32_t count)
    {
        // PumpPort is called on every check, since with no reader thread nothing else moves bytes
        // from the port into the ring. The result is whatever WaitUntil returns.
        return WaitUntil([this, count] {
            Port().PumpPort();
            return Count(Link().RecvBuffer) >= count;
        });
    }
};

TEST_F(SerialPortTest, OpensExclusively)
{
    std::string error;
    ASSERT_TRUE(Port().OpenPort(DevicePort, BaudIndexMicroscope));
    EXPECT_TRUE(Link().PortOpen.load());
    // A second OpenPort on an already open TSerialPort fails. A separate SerialOpen of the same
    // path also fails with error text, while PortOpen stays set.
    EXPECT_FALSE(Port().OpenPort(DevicePort, BaudIndexMicroscope));
    const platform::SerialHandle second
        = platform::SerialOpen(ComPath(DevicePort), BaudRates[BaudIndexMicroscope], &error);
    EXPECT_EQ(second, platform::InvalidSerialHandle);
    EXPECT_FALSE(error.empty());
    platform::SerialClose(second);
    EXPECT_TRUE(Link().PortOpen.load());

    Port().ClosePort();
    EXPECT_FALSE(Link().PortOpen.load());
    Port().ClosePort(); // again: harmless

    // Free again: another program takes it, and while it holds it we cannot.
    const platform::SerialHandle other
        = platform::SerialOpen(ComPath(DevicePort), BaudRates[BaudIndexMicroscope], &error);
    ASSERT_NE(other, platform::InvalidSerialHandle) << error;
    // While another handle holds the port, OpenPort fails and leaves PortOpen clear; once that
    // handle closes, the open succeeds.
    EXPECT_FALSE(Port().OpenPort(DevicePort, BaudIndexMicroscope));
    EXPECT_FALSE(Link().PortOpen.load());
    platform::SerialClose(other);
    EXPECT_TRUE(Port().OpenPort(DevicePort, BaudIndexMicroscope));
}

TEST_F(SerialPortTest, OpensAtEachLineSpeed)
{
    // Every baud index must open and pass the ping header F8 31 00 00 unchanged to the device.
    for (std::uint8_t baudIndex = 0; baudIndex < BaudRates.size(); ++baudIndex) {
        SCOPED_TRACE(BaudRates[baudIndex]);
        ASSERT_TRUE(Port().OpenPort(DevicePort, baudIndex));
        EXPECT_EQ(Port().WritePort(FrameHeader(MSG_PING)), 4);
        EXPECT_EQ(DeviceRead(4), (Bytes { 0xF8, 0x31, 0x00, 0x00 }));
        Port().ClosePort();
    }
    // An index equal to BaudRates.size() is one past the last and must be refused without setting
    // PortOpen.
    EXPECT_FALSE(Port().OpenPort(DevicePort, static_cast<std::uint8_t>(BaudRates.size())));
    EXPECT_FALSE(Link().PortOpen.load());
}

TEST_F(SerialPortTest, PortThatCannotBeOpenedFailsAndStillEmptiesTheRing)
{
    // COM5 is made a plain file and COM6 a folder, so those names exist without being ports; 0, 9
    // and 255 have nothing behind them.
    std::ofstream(ComPath(5)) << "a plain file";
    std::filesystem::create_directory(ComPath(6));
    struct PORT_CASE {
        std::uint8_t Port;
        const char* What;
    };
    const PORT_CASE cases[] = {
        { 0, "missing" },
        { 9, "missing" },
        { 255, "missing" },
        { 5, "a plain file" },
        { 6, "a folder" },
    };
    for (const PORT_CASE& portCase : cases) {
        SCOPED_TRACE(testing::Message() << "COM" << int(portCase.Port) << ", " << portCase.What);
        // Bytes are queued before each attempt: a failed OpenPort must still empty the ring, and
        // WritePort then returns -1 because no port is open.
        ASSERT_TRUE(PushToRecvBuffer(Bytes { 1, 2, 3 }));
        EXPECT_FALSE(Port().OpenPort(portCase.Port, BaudIndexMicroscope));
        EXPECT_EQ(Count(Link().RecvBuffer), 0u);
        EXPECT_FALSE(Link().PortOpen.load());
        EXPECT_EQ(Port().WritePort(FrameHeader(MSG_PING)), -1);
    }
}

TEST_F(SerialPortTest, OpenWhileOpenLeavesTheRingUntouched)
{
    ASSERT_TRUE(Port().OpenPort(DevicePort, BaudIndexMicroscope));
    ASSERT_TRUE(PushToRecvBuffer(Bytes { 1, 2, 3, 4, 5 }));
    // A second OpenPort while a port is open, to the same or another number, fails without
    // clearing the queued bytes, unlike a failed open with no port open.
    EXPECT_FALSE(Port().OpenPort(DevicePort, BaudIndexMicroscope));
    EXPECT_FALSE(Port().OpenPort(9, BaudIndexMicroscope));
    EXPECT_EQ(PopAll(), (Bytes { 1, 2, 3, 4, 5 }));
    EXPECT_TRUE(Link().PortOpen.load());
}

TEST_F(SerialPortTest, WithoutAPortNothingIsSentOrPumped)
{
    const FrameHeaderBytes ping = FrameHeader(MSG_PING);
    // With no port open, both writes return -1, and PumpPort leaves the queued bytes where they
    // are.
    EXPECT_EQ(Port().WritePort(ping.data(), static_cast<std::int32_t>(ping.size())), -1);
    EXPECT_EQ(Port().WriteMessage(MSG_PUT_PICTURE, 2, Bytes { 1, 2 }), -1);
    ASSERT_TRUE(PushToRecvBuffer(Bytes { 7, 8, 9 }));
    Port().PumpPort();
    EXPECT_EQ(PopAll(), (Bytes { 7, 8, 9 }));
}

TEST_F(SerialPortTest, EveryByteValuePassesUnchangedBothWays)
{
    ASSERT_TRUE(Port().OpenPort(DevicePort, BaudIndexMicroscope));
    const Bytes everyValue = Concat({ Sequence(256), Sequence(256, 0x80) });

    EXPECT_EQ(Port().WritePort(everyValue), static_cast<std::int32_t>(everyValue.size()));
    EXPECT_EQ(DeviceRead(everyValue.size()), everyValue);

    DeviceWrite(everyValue);
    ASSERT_TRUE(PumpUntilBuffered(static_cast<std::uint32_t>(everyValue.size())));
    EXPECT_EQ(PopAll(), everyValue);
}

// More than the pump reads at once and more than the pty holds: all of it arrives, in order.
TEST_F(SerialPortTest, LongBurstArrivesWholeAndInOrder)
{
    ASSERT_TRUE(Port().OpenPort(DevicePort, BaudIndexMicroscope));
    Bytes burst(100000);
    for (std::size_t i = 0; i < burst.size(); ++i)
        burst[i] = static_cast<std::uint8_t>(i % 251);
    // The device writes on its own thread because the burst exceeds what the pty holds; the write
    // can only finish as the pumping below drains it.
    std::thread device([this, &burst] { DeviceWrite(burst); });
    Bytes received;
    WaitUntil([this, &received, &burst] {
        Port().PumpPort();
        const Bytes chunk = PopAll();
        received.insert(received.end(), chunk.begin(), chunk.end());
        return received.size() >= burst.size();
    });
    device.join();
    EXPECT_EQ(received.size(), burst.size());
    EXPECT_TRUE(received == burst);
}

TEST_F(SerialPortTest, ChunkThatDoesNotFitIsDroppedAndOlderBytesKept)
{
    ASSERT_TRUE(Port().OpenPort(DevicePort, BaudIndexMicroscope));
    // The filler leaves exactly 10 bytes of room, so the 100-byte chunk cannot fit and must be
    // dropped whole, while the later 3 bytes fit.
    const Bytes filler = Sequence(RECV_BUFFER_SIZE - 1 - 10);
    ASSERT_TRUE(PushToRecvBuffer(filler));

    DeviceWrite(Sequence(100, 0x40));
    // Waiting until all 100 bytes are queued makes the single PumpPort see the whole chunk, rather
    // than a first part small enough to fit.
    ASSERT_TRUE(
        WaitUntil([this] { return platform::SerialQueuedBytes(Port().PortHandle()) == 100; }));
    Port().PumpPort();
    EXPECT_EQ(PopAll(), filler);

    DeviceWrite(Bytes { 0xF8, 0x91, 0x00 });
    ASSERT_TRUE(PumpUntilBuffered(3));
    EXPECT_EQ(PopAll(), (Bytes { 0xF8, 0x91, 0x00 }));
}

// The device stops reading: a write gives up after about a second and says how much went out.
TEST_F(SerialPortTest, WriteToAStalledDeviceReturnsShort)
{
    ASSERT_TRUE(Port().OpenPort(DevicePort, BaudIndexMicroscope));
    // 4 << 20 is 4194304 bytes, far more than the pty accepts with no one reading, so the write
    // has to stop short.
    const Bytes big(4 << 20, 0x55);
    const std::int32_t written = Port().WritePort(big);
    EXPECT_GE(written, 0);
    EXPECT_LT(written, static_cast<std::int32_t>(big.size()));

    // The count is honest, and the port still works once the device reads again.
    EXPECT_EQ(
        DeviceRead(static_cast<std::size_t>(written)).size(), static_cast<std::size_t>(written));
    // Nothing beyond the reported count went out.
    EXPECT_TRUE(DeviceReadAll().empty());
}

// A ping answer written by another thread never lands between a header and its payload.
TEST_F(SerialPortTest, MessageIsNeverSplitByAnotherWriter)
{
    ASSERT_TRUE(Port().OpenPort(DevicePort, BaudIndexMicroscope));
    constexpr int Messages = 1000;
    const Bytes payload = Sequence(32, 0x10);

    Bytes received;
    std::thread device([this, &received] { received = DeviceReadUntilEndMarker(); });
    std::atomic<bool> stop { false };
    std::atomic<int> answersWritten { 0 };
    std::thread answers([this, &stop, &answersWritten] {
        while (!stop.load()) {
            Port().WriteMessage(MSG_PING_ACK);
            ++answersWritten;
        }
    });
    // The message loop starts only once answers are flowing, so the two writers surely overlap.
    WaitUntil([&answersWritten] { return answersWritten.load() > 0; });
    int shortWrites = 0;
    for (int i = 0; i < Messages; ++i)
        if (Port().WriteMessage(
                MSG_PUT_PICTURE, static_cast<std::uint16_t>(payload.size()), payload)
            != static_cast<std::int32_t>(4 + payload.size()))
            ++shortWrites;
    stop = true;
    answers.join();
    WriteEndMarker();
    device.join();
    EXPECT_EQ(shortWrites, 0);

    const Bytes answer { 0xF8, 0x91, 0x00, 0x00 };
    // The payload length 32 is sent as 0x20 0x00, low byte first; a ping answer carries length 0.
    const Bytes message = Concat({ { 0xF8, 0x27, 0x20, 0x00 }, payload });
    int answersSeen = 0;
    int messagesSeen = 0;
    // Every offset must start a whole answer or a whole message; any other byte means one write
    // landed inside another, and FAIL ends the test.
    for (std::size_t at = 0; at < received.size();) {
        const std::size_t left = received.size() - at;
        if (left >= answer.size()
            && std::equal(answer.begin(), answer.end(), received.begin() + at)) {
            ++answersSeen;
            at += answer.size();
        } else if (left >= message.size()
            && std::equal(message.begin(), message.end(), received.begin() + at)) {
            ++messagesSeen;
            at += message.size();
        } else {
            FAIL() << "unexpected bytes at offset " << at << " after " << messagesSeen
                   << " messages and " << answersSeen << " answers";
        }
    }
    // Matching counts show that no answer or message was lost or cut.
    EXPECT_EQ(answersSeen, answersWritten.load());
    EXPECT_EQ(messagesSeen, Messages);
}

TEST_F(SerialPortTest, UnpluggedDeviceFailsQuietlyAndIsReportedGone)
{
    ASSERT_TRUE(Port().OpenPort(DevicePort, BaudIndexMicroscope));
    ASSERT_TRUE(PushToRecvBuffer(Bytes { 1, 2 }));
    Device().HangUp();
    // After a hang-up, writes on the still-open port return 0 rather than -1 and set PortGone;
    // PumpPort keeps the queued bytes.
    EXPECT_EQ(Port().WritePort(FrameHeader(MSG_PING)), 0);
    EXPECT_EQ(Port().WriteMessage(MSG_PUT_PICTURE, 2, Bytes { 1, 2 }), 0);
    EXPECT_TRUE(Link().PortGone.load());
    Port().PumpPort();
    EXPECT_EQ(PopAll(), (Bytes { 1, 2 }));
    EXPECT_TRUE(Link().PortGone.load()) << "a state, until the port is closed";
    Port().ClosePort();
    EXPECT_FALSE(Link().PortGone.load());
    // Reopening fails because the pty has hung up.
    EXPECT_FALSE(Port().OpenPort(DevicePort, BaudIndexMicroscope));
}

TEST_F(SerialPortTest, HungUpLineIsGoneWhereAQuietLineHasTimedOut)
{
    std::string error;
    const platform::SerialHandle host
        = platform::SerialOpen(ComPath(DevicePort), BaudRates[BaudIndexMicroscope], &error);
    ASSERT_NE(host, platform::InvalidSerialHandle) << error;
    std::array<std::uint8_t, 16> buffer {};
    platform::TSerialError reason = platform::TSerialError::Other;

    // On a quiet line the queue size is 0 with reason None, and a read returns 0 with TimedOut.
    // After HangUp the same zero-byte read is told apart only by the reason Gone, and the queue
    // size turns negative.
    EXPECT_EQ(platform::SerialQueuedBytes(host, &reason), 0);
    EXPECT_EQ(reason, platform::TSerialError::None);
    EXPECT_EQ(platform::SerialRead(host, buffer, &reason), 0);
    EXPECT_EQ(reason, platform::TSerialError::TimedOut);

    Device().HangUp();
    EXPECT_LT(platform::SerialQueuedBytes(host, &reason), 0);
    EXPECT_EQ(reason, platform::TSerialError::Gone);
    EXPECT_EQ(platform::SerialRead(host, buffer, &reason), 0);
    EXPECT_EQ(reason, platform::TSerialError::Gone);
    EXPECT_EQ(platform::SerialWrite(host, FrameHeader(MSG_PING), &reason), 0);
    EXPECT_EQ(reason, platform::TSerialError::Gone);
    platform::SerialClose(host);
}

// Each situation of the table brought about on the pty: what every call that met it reported.
TEST_F(SerialPortTest, EachSituationGivesItsErrorKind)
{
    // Every call that meets the situation adds its reason to seen, and each one must equal
    // Expected. The table order matters because the hang-up in Vanished cannot be undone.
    for (const PORT_SITUATION_CASE& situationCase : PortSituationCases) {
        SCOPED_TRACE(situationCase.Name);
        std::vector<platform::TSerialError> seen;
        // reason starts at None, so a call that fails without setting it does not pass as any
        // expected kind.
        platform::TSerialError reason = platform::TSerialError::None;
        std::string error;
        switch (situationCase.Situation) {
        case TPortSituation::Missing:
            EXPECT_FALSE(Port().OpenPort(9, BaudIndexMicroscope, &reason));
            seen.push_back(reason);
            break;
        case TPortSituation::HeldByAnother: {
            const platform::SerialHandle other
                = platform::SerialOpen(ComPath(DevicePort), BaudRates[BaudIndexMicroscope], &error);
            ASSERT_NE(other, platform::InvalidSerialHandle) << error;
            EXPECT_FALSE(Port().OpenPort(DevicePort, BaudIndexMicroscope, &reason));
            seen.push_back(reason);
            platform::SerialClose(other);
            break;
        }
        case TPortSituation::Vanished: {
            // Last in the table: the device does not come back.
            const platform::SerialHandle host
                = platform::SerialOpen(ComPath(DevicePort), BaudRates[BaudIndexMicroscope], &error);
            ASSERT_NE(host, platform::InvalidSerialHandle) << error;
            Device().HangUp();
            std::array<std::uint8_t, 16> buffer {};
            EXPECT_LT(platform::SerialQueuedBytes(host, &reason), 0);
            seen.push_back(reason);
            EXPECT_EQ(platform::SerialRead(host, buffer, &reason), 0);
            seen.push_back(reason);
            EXPECT_EQ(platform::SerialWrite(host, FrameHeader(MSG_PING), &reason), 0);
            seen.push_back(reason);
            platform::SerialClose(host);
            break;
        }
        }
        for (const platform::TSerialError kind : seen)
            EXPECT_EQ(kind, situationCase.Expected);
    }
}

TEST_F(SerialPortTest, PumpNoticesAVanishedDeviceButNotAQuietLine)
{
    ASSERT_TRUE(Port().OpenPort(DevicePort, BaudIndexMicroscope));
    // A pump on an open, quiet line must not set PortGone; only the hang-up does, and ClosePort
    // clears it.
    Port().PumpPort();
    EXPECT_FALSE(Link().PortGone.load()) << "a quiet line is not a lost one";
    Device().HangUp();
    Port().PumpPort();
    EXPECT_TRUE(Link().PortGone.load());
    // Another port that opens starts with a clean slate.
    Port().ClosePort();
    EXPECT_FALSE(Link().PortGone.load());
}

} // namespace
