// SPDX-License-Identifier: GPL-3.0-or-later
// The reader that waits on the device: bytes arrive with no pump, a close or a stop interrupts
// its wait, and a hung-up line is reported once.
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "link/data_proc_thread.h"
#include "link/protocol.h"
#include "link/recv_buffer.h"
#include "link/serial_port.h"
#include "link/shared_flags.h"
#include "link_fixture.h"

namespace {

class PortReaderTest : public TPtyDeviceTest {
protected:
    Bytes PopAll()
    {
        std::lock_guard guard(Link().RecvLock);
        Bytes bytes(Count(Link().RecvBuffer));
        if (!bytes.empty())
            Pop(Link().RecvBuffer, bytes);
        return bytes;
    }

    // Waits until Link().RecvBuffer holds count bytes, then takes them.
    Bytes Received(std::size_t count)
    {
        WaitUntil([this, count] { return Count(Link().RecvBuffer) >= count; });
        return PopAll();
    }
};

TEST_F(PortReaderTest, BytesArriveWithoutAPump)
{
    struct ORDER_CASE {
        const char* Name;
        bool ReaderFirst;
    };
    const ORDER_CASE cases[] = {
        { "reader started before the port opens", true },
        { "reader started on an open port", false },
    };
    const Bytes first = Sequence(300);
    const Bytes second = Sequence(20000, 0x33); // more than one read takes
    for (const ORDER_CASE& order : cases) {
        SCOPED_TRACE(order.Name);
        FreshLink();
        std::unique_ptr<TPortReader> reader;
        if (order.ReaderFirst)
            reader = TThread::Create<TPortReader>(false, Port());
        ASSERT_TRUE(Port().OpenPort(DevicePort, BaudIndexMicroscope));
        if (!order.ReaderFirst)
            reader = TThread::Create<TPortReader>(false, Port());
        DeviceWrite(first);
        EXPECT_EQ(Received(first.size()), first);
        // The same reader takes the next port that opens.
        Port().ClosePort();
        ASSERT_TRUE(Port().OpenPort(DevicePort, BaudIndexMicroscope));
        std::thread device([this, &second] { DeviceWrite(second); });
        Bytes got;
        WaitUntil([this, &got, &second] {
            const Bytes chunk = PopAll();
            got.insert(got.end(), chunk.begin(), chunk.end());
            return got.size() >= second.size();
        });
        device.join();
        EXPECT_TRUE(got == second);
        reader.reset();
    }
}

// The reader and the receive thread together: the device's ping is answered and its ping answer
// seen, with nothing polling the port.
TEST_F(PortReaderTest, ReceiveThreadHearsTheDeviceWithoutAPump)
{
    auto reader = TThread::Create<TPortReader>(false, Port());
    auto receiver = TThread::Create<TDataProcThread>(false, Link(), Port());
    ASSERT_TRUE(Port().OpenPort(DevicePort, BaudIndexMicroscope));
    DeviceWrite(MessageHeader(MSG_PING));
    EXPECT_EQ(DeviceRead(4), MessageHeader(MSG_PING_ACK));
    DeviceWrite(MessageHeader(MSG_PING_ACK));
    EXPECT_TRUE(WaitUntil([this] { return Link().PingAcknowledged.load(); }));
}

// A reader asleep on an open port lets go of it at once when the port closes or the reader
// stops; neither waits for a byte or a clock.
TEST_F(PortReaderTest, CloseOrStopInterruptsTheWait)
{
    struct END_CASE {
        const char* Name;
        std::function<void(TPortReader&)> End;
    };
    const END_CASE cases[] = {
        { "the port closes", [this](TPortReader&) { Port().ClosePort(); } },
        { "the reader stops", [](TPortReader& reader) { reader.Stop(); } },
    };
    for (const END_CASE& endCase : cases) {
        SCOPED_TRACE(endCase.Name);
        FreshLink();
        auto reader = TThread::Create<TPortReader>(false, Port());
        ASSERT_TRUE(Port().OpenPort(DevicePort, BaudIndexMicroscope));
        DeviceWrite(Bytes { 1, 2, 3 });
        ASSERT_EQ(Received(3), (Bytes { 1, 2, 3 })); // the reader has the port
        ASSERT_TRUE(WaitUntil([] { return ThreadSleeping("PortReader"); }));
        std::atomic<bool> ended { false };
        std::thread ender([&] {
            endCase.End(*reader);
            ended = true;
        });
        const bool promptly = WaitUntil([&] { return ended.load(); });
        if (!promptly)
            DeviceWrite(Bytes { 0 }); // wakes a reader that missed it, so the test can end
        ender.join();
        EXPECT_TRUE(promptly);
        // Still usable afterwards: the port reopens and the reader, if running, reads it.
        Port().ClosePort();
        ASSERT_TRUE(Port().OpenPort(DevicePort, BaudIndexMicroscope));
        EXPECT_EQ(Port().WritePort(FrameHeader(MSG_PING)), 4);
        EXPECT_EQ(DeviceRead(4), MessageHeader(MSG_PING));
    }
}

TEST_F(PortReaderTest, HungUpLineSetsPortGoneAndIsReportedOnce)
{
    std::atomic<int> notices { 0 };
    auto reader = TThread::Create<TPortReader>(false, Port(), [&notices] { ++notices; });
    ASSERT_TRUE(Port().OpenPort(DevicePort, BaudIndexMicroscope));
    DeviceWrite(Bytes { 7, 8 });
    ASSERT_EQ(Received(2), (Bytes { 7, 8 }));
    EXPECT_FALSE(Link().PortGone.load()) << "a quiet line is not a lost one";

    Device().HangUp();
    ASSERT_TRUE(WaitUntil([&notices] { return notices.load() > 0; }));
    EXPECT_TRUE(Link().PortGone.load());
    // Back asleep, not spinning on the hung-up line, and it said so once.
    ASSERT_TRUE(WaitUntil([] { return ThreadSleeping("PortReader"); }));
    EXPECT_EQ(notices.load(), 1);

    Port().ClosePort();
    EXPECT_FALSE(Link().PortGone.load());
    EXPECT_EQ(notices.load(), 1);
}

// While a reader runs, a stray PumpPort leaves the port to it instead of racing it for bytes.
TEST_F(PortReaderTest, PumpLeavesThePortToTheReader)
{
    auto reader = TThread::Create<TPortReader>(false, Port());
    ASSERT_TRUE(Port().OpenPort(DevicePort, BaudIndexMicroscope));
    const Bytes bytes = Sequence(5000);
    std::thread device([this, &bytes] { DeviceWrite(bytes); });
    Bytes got;
    WaitUntil([this, &got, &bytes] {
        Port().PumpPort();
        const Bytes chunk = PopAll();
        got.insert(got.end(), chunk.begin(), chunk.end());
        return got.size() >= bytes.size();
    });
    device.join();
    EXPECT_TRUE(got == bytes);
}

} // namespace
