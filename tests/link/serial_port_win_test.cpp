// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows serial code on a COM port, run under Wine against the virtual microscope running
// natively on the pty behind that port: frames both ways, the overlapped wait and its wake, a
// close while the reader waits, and the error kinds of the situations every system shares.
#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "link/framer.h"
#include "link/protocol.h"
#include "link/recv_buffer.h"
#include "link/serial_port.h"
#include "port_situations.h"
#include "simulated_com_port.h"
#include "support/wait_until.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The default microscope stores this many generated pictures.
constexpr std::uint16_t StoredPictures = 5;

class SerialPortWinTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        ASSERT_TRUE(device_.Start(&why)) << why;
    }

    TSimulatedComPort& Device() { return device_; }
    TLinkState& Link() { return link_; }
    TSerialPort& Port() { return port_; }
    std::uint8_t PortNumber() const { return static_cast<std::uint8_t>(device_.Number()); }

    platform::SerialHandle OpenHandle()
    {
        std::string error;
        const platform::SerialHandle handle
            = platform::SerialOpen(device_.DeviceName(), BaudRates[BaudIndexMicroscope], &error);
        EXPECT_NE(handle, platform::InvalidSerialHandle) << error;
        return handle;
    }

    // Pumps the port until a whole message from the device is at the front of what came (bytes
    // that start none are dropped, as the receive thread drops them). Its code, or 0 when none
    // came in time; its payload is left in payload_.
    std::uint8_t ReceiveMessage()
    {
        std::uint8_t code = 0;
        WaitUntil([this, &code] {
            Port().PumpPort();
            {
                std::lock_guard guard(Link().RecvLock);
                const std::size_t count = Count(Link().RecvBuffer);
                if (count > 0) {
                    const std::size_t old = received_.size();
                    received_.resize(old + count);
                    Pop(Link().RecvBuffer, std::span(received_).subspan(old));
                }
            }
            for (;;) {
                const FRAME frame = FindFrame(received_);
                if (frame.Verdict == TFrameVerdict::Skip) {
                    received_.erase(received_.begin(), received_.begin() + frame.Count);
                    continue;
                }
                if (frame.Verdict == TFrameVerdict::NeedMore)
                    return false;
                code = frame.Code;
                payload_.assign(frame.Payload.begin(), frame.Payload.end());
                received_.erase(received_.begin(), received_.begin() + frame.Count);
                return true;
            }
        });
        return code;
    }

    Bytes payload_;

private:
    TSimulatedComPort device_;
    TLinkState link_;
    TSerialPort port_ { link_ };
    Bytes received_;
};

TEST_F(SerialPortWinTest, PingCatalogueAndPictureComeThroughTheComPort)
{
    ASSERT_TRUE(Port().OpenPort(PortNumber(), BaudIndexMicroscope));
    EXPECT_EQ(Port().PortName(), Device().DeviceName());

    EXPECT_EQ(Port().WriteMessage(MSG_PING), 4);
    EXPECT_EQ(ReceiveMessage(), MSG_PING_ACK);

    EXPECT_EQ(Port().WriteMessage(MSG_GET_CATALOGUE), 4);
    ASSERT_EQ(ReceiveMessage(), MSG_CATALOGUE);
    const CATALOGUE_PAYLOAD catalogue = ReadCataloguePayload(payload_);
    EXPECT_TRUE(catalogue.Whole);
    ASSERT_EQ(catalogue.Entries, StoredPictures);
    std::vector<std::uint32_t> numbers;
    for (std::size_t i = 0; i < catalogue.Entries; ++i)
        numbers.push_back(PictureNumber(ReadCatalogueEntry(
            catalogue.Records.subspan(i * CATALOGUE_ENTRY_SIZE, CATALOGUE_ENTRY_SIZE))
                                            .Tag));
    EXPECT_EQ(numbers, (std::vector<std::uint32_t> { 1, 2, 3, 4, 5 }));

    // Some kilobytes of JPEG: the line is raw (the bytes a cooked tty would change or take are
    // in it and arrive as sent), and reads of what is queued take a long message in pieces.
    const std::array<std::uint8_t, 4> pictureOne { 1, 0, 0, 0 };
    EXPECT_EQ(Port().WriteMessage(MSG_GET_PICTURE, 4, pictureOne), 8);
    ASSERT_EQ(ReceiveMessage(), MSG_PICTURE);
    const PICTURE_PAYLOAD picture = ReadPicturePayload(payload_);
    ASSERT_TRUE(picture.Whole);
    EXPECT_EQ(PictureNumber(picture.Tag), 1u);
    ASSERT_GT(picture.Jpeg.size(), 1000u);
    EXPECT_EQ(picture.Jpeg[0], 0xFF);
    EXPECT_EQ(picture.Jpeg[1], 0xD8);
    EXPECT_EQ(picture.Jpeg[picture.Jpeg.size() - 2], 0xFF);
    EXPECT_EQ(picture.Jpeg.back(), 0xD9);
    for (const std::uint8_t control : { '\r', '\n', '\x11', '\x13', '\x7f' })
        EXPECT_NE(std::find(picture.Jpeg.begin(), picture.Jpeg.end(), control), picture.Jpeg.end())
            << "no byte " << int(control) << " in the picture";

    Port().ClosePort();
    EXPECT_FALSE(Link().PortOpen.load());
}

// The overlapped wait returns when bytes are there or when the wake is given, and a wake given
// before the wait is not lost. Bytes that come while the wait sleeps are in
// serial_port_win_only_test.cpp: on a pty Wine ends that wait as cancelled.
TEST_F(SerialPortWinTest, WaitEndsWithBytesOrTheWake)
{
    enum class TBeforeWait { Nothing, Wake, DeviceAnswered };
    struct WAIT_CASE {
        const char* Name;
        TBeforeWait Before;
        bool WakeDuringWait;
        platform::TSerialWait Expected;
    };
    const WAIT_CASE cases[] = {
        { "the wake is given during the wait", TBeforeWait::Nothing, true,
            platform::TSerialWait::Woken },
        { "the wake was given before the wait", TBeforeWait::Wake, false,
            platform::TSerialWait::Woken },
        { "the device's answer is queued", TBeforeWait::DeviceAnswered, false,
            platform::TSerialWait::Readable },
    };
    const platform::SerialHandle handle = OpenHandle();
    ASSERT_NE(handle, platform::InvalidSerialHandle);
    const platform::SerialWakeHandle wake = platform::SerialWakeCreate();
    ASSERT_NE(wake, platform::InvalidSerialWake);
    for (const WAIT_CASE& waitCase : cases) {
        SCOPED_TRACE(waitCase.Name);
        platform::SerialWakeReset(wake);
        if (waitCase.Before == TBeforeWait::Wake)
            platform::SerialWakeSignal(wake);
        if (waitCase.Before == TBeforeWait::DeviceAnswered) {
            ASSERT_EQ(platform::SerialWrite(handle, FrameHeader(MSG_PING)), 4);
            ASSERT_TRUE(WaitUntil([&] { return platform::SerialQueuedBytes(handle) >= 4; }));
        }
        std::atomic<bool> waiting { false };
        std::atomic<bool> ended { false };
        platform::TSerialWait result = platform::TSerialWait::Gone;
        std::thread waiter([&] {
            waiting = true;
            result = platform::SerialWaitReadable(handle, wake);
            ended = true;
        });
        // Nothing tells from outside that the thread sleeps in the wait (no /proc here); by the
        // time the poll has seen it on its way there, it most likely does.
        ASSERT_TRUE(WaitUntil([&] { return waiting.load(); }));
        if (waitCase.WakeDuringWait)
            platform::SerialWakeSignal(wake);
        const bool endedInTime = WaitUntil([&] { return ended.load(); });
        if (!endedInTime)
            platform::SerialWakeSignal(wake); // lets the test end
        waiter.join();
        EXPECT_TRUE(endedInTime);
        EXPECT_EQ(result, waitCase.Expected);
        if (waitCase.Before == TBeforeWait::DeviceAnswered) {
            // The wait took nothing: the answer is read whole after it.
            std::array<std::uint8_t, 4> answer {};
            EXPECT_EQ(platform::SerialRead(handle, answer), 4);
            EXPECT_EQ(answer, FrameHeader(MSG_PING_ACK));
        }
    }
    platform::SerialWakeDestroy(wake);
    platform::SerialClose(handle);
}

// A reader on the open port lets go of it at once when the port closes or the reader stops; the
// port then opens again and carries a ping. Unlike the POSIX test, nothing here can tell that the
// reader already sleeps in its wait (no /proc, and bytes for it to read first would need the read
// Wine lacks: see serial_port_win_only_test.cpp), so the end may find it just before the wait.
TEST_F(SerialPortWinTest, CloseOrStopInterruptsTheReadersWait)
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
        auto reader = TThread::Create<TPortReader>(false, Port());
        ASSERT_TRUE(Port().OpenPort(PortNumber(), BaudIndexMicroscope));
        std::atomic<bool> ended { false };
        std::thread ender([&] {
            endCase.End(*reader);
            ended = true;
        });
        const bool promptly = WaitUntil([&] { return ended.load(); });
        if (!promptly)
            Port().WriteMessage(MSG_PING); // an answer wakes a reader that missed it
        ender.join();
        EXPECT_TRUE(promptly);
        reader.reset();

        Port().ClosePort();
        ASSERT_TRUE(Port().OpenPort(PortNumber(), BaudIndexMicroscope));
        EXPECT_EQ(Port().WriteMessage(MSG_PING), 4);
        EXPECT_EQ(ReceiveMessage(), MSG_PING_ACK);
        Port().ClosePort();
    }
}

// The shared table of situations, brought about on the COM port.
TEST_F(SerialPortWinTest, EachSituationGivesItsErrorKind)
{
    for (const PORT_SITUATION_CASE& situationCase : PortSituationCases) {
        SCOPED_TRACE(situationCase.Name);
        std::vector<platform::TSerialError> seen;
        platform::TSerialError reason = platform::TSerialError::None;
        switch (situationCase.Situation) {
        case TPortSituation::Missing: {
            // A number nobody links: this test's own, once its device is killed, is the one
            // other tests cannot take meanwhile.
            TSimulatedComPort unused;
            EXPECT_FALSE(Port().OpenPort(static_cast<std::uint8_t>(unused.Number()),
                BaudIndexMicroscope, &reason));
            seen.push_back(reason);
            break;
        }
        case TPortSituation::HeldByAnother: {
            const platform::SerialHandle other = OpenHandle();
            ASSERT_NE(other, platform::InvalidSerialHandle);
            const bool opened = Port().OpenPort(PortNumber(), BaudIndexMicroscope, &reason);
            if (RunningUnderWine()) {
                // Wine does not enforce the share mode on a serial device: a second open of the
                // port succeeds. Windows refuses it with ERROR_ACCESS_DENIED, which SerialOpen
                // reports as Busy.
                EXPECT_TRUE(opened);
                Port().ClosePort();
            } else {
                EXPECT_FALSE(opened);
                seen.push_back(reason);
            }
            platform::SerialClose(other);
            break;
        }
        case TPortSituation::Vanished: {
            // Last in the table: the device does not come back.
            const platform::SerialHandle host = OpenHandle();
            ASSERT_NE(host, platform::InvalidSerialHandle);
            ASSERT_TRUE(Device().Kill());
            std::array<std::uint8_t, 16> buffer {};
            EXPECT_TRUE(WaitUntil([&] { return platform::SerialQueuedBytes(host, &reason) < 0; }));
            seen.push_back(reason);
            EXPECT_EQ(platform::SerialRead(host, buffer, &reason), 0);
            seen.push_back(reason);
            EXPECT_EQ(platform::SerialWrite(host, FrameHeader(MSG_PING), &reason), 0);
            seen.push_back(reason);
            platform::SerialClose(host);
            // Its name no longer opens.
            EXPECT_FALSE(Port().OpenPort(PortNumber(), BaudIndexMicroscope, &reason));
            EXPECT_EQ(reason, platform::TSerialError::NotFound);
            break;
        }
        }
        for (const platform::TSerialError kind : seen)
            EXPECT_EQ(kind, situationCase.Expected);
    }
}

// A reader asleep on the port when the device vanishes says so once, and the port is Gone.
TEST_F(SerialPortWinTest, ReaderWaitingWhenTheDeviceVanishesReportsItOnce)
{
    std::atomic<int> notices { 0 };
    auto reader = TThread::Create<TPortReader>(false, Port(), [&notices] { ++notices; });
    ASSERT_TRUE(Port().OpenPort(PortNumber(), BaudIndexMicroscope));
    ASSERT_TRUE(Device().Kill());
    ASSERT_TRUE(WaitUntil([&notices] { return notices.load() > 0; }));
    EXPECT_TRUE(Link().PortGone.load());
    Port().ClosePort();
    EXPECT_FALSE(Link().PortGone.load());
    EXPECT_EQ(notices.load(), 1);
}

} // namespace
