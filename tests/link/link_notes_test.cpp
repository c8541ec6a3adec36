// SPDX-License-Identifier: GPL-3.0-or-later
// What the link notes for a field report: ports opened and closed with the reason, bytes skipped
// in a resync, stalls. Noise is noted once for a run of bytes, never per byte.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "link/data_proc_thread.h"
#include "link/serial_port.h"
#include "link_fixture.h"
#include "recording_trace.h"

namespace {

class LinkNotesTest : public TPtyDeviceTest {
protected:
    void Feed(const Bytes& bytes) { ASSERT_TRUE(PushToRecvBuffer(bytes)); }

    TRecordingTrace listener { platform::TTraceArea::Link };
};

TEST_F(LinkNotesTest, ResyncIsNotedOnceForTheRunOfNoiseBeforeAFrame)
{
    TDataProcThread parser(Link(), Port());
    for (int burst = 0; burst < 3; ++burst) {
        Feed(Sequence(100, 0x10));
        while (parser.ParseOne()) { }
    }
    EXPECT_TRUE(listener.Notes().empty()) << "noise alone is not noted byte by byte";
    Feed(MessageHeader(MSG_PING_ACK));
    while (parser.ParseOne()) { }
    EXPECT_TRUE(Link().PingAcknowledged.load());
    EXPECT_EQ(
        listener.Notes(), std::vector<std::string> { "resync: skipped 300 bytes before a frame" });
    // A frame right after a frame skips nothing.
    Feed(MessageHeader(MSG_PING_ACK));
    while (parser.ParseOne()) { }
    EXPECT_EQ(listener.Notes().size(), 1u);
}

TEST_F(LinkNotesTest, StallSaysHowMuchCame)
{
    TDataProcThread parser(Link(), Port());
    parser.SetStallLimit(3, std::chrono::milliseconds(5));
    Feed(Concat({ MessageHeader(MSG_COMPLETE, 40), Sequence(3) }));
    ASSERT_TRUE(parser.ParseOne());
    EXPECT_TRUE(listener.Has("a message stalled: 3 of its 40 payload bytes came"))
        << ::testing::PrintToString(listener.Notes());
}

TEST_F(LinkNotesTest, PortsOpenedAndClosedWithTheReason)
{
    // A number with nothing behind it is what a scan meets 255 times: not worth a line.
    EXPECT_FALSE(Port().OpenPort(DevicePort + 1, BaudIndexMicroscope));
    EXPECT_TRUE(listener.Notes().empty());

    auto reader = TThread::Create<TPortReader>(false, Port());
    ASSERT_TRUE(Port().OpenPort(DevicePort, BaudIndexMicroscope));
    const std::string name = ComPath(DevicePort);
    EXPECT_TRUE(listener.Has("port " + name + " opened at 115200 bit/s"));
    Device().HangUp();
    ASSERT_TRUE(WaitUntil([this] { return Link().PortGone.load(); }));
    ASSERT_TRUE(
        WaitUntil([this, &name] { return listener.Has("port " + name + ": the device hung up"); }));
    Port().ClosePort();
    EXPECT_TRUE(listener.Has("port " + name + " closed: the device had gone"));
}

} // namespace
