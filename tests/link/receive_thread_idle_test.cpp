// SPDX-License-Identifier: GPL-3.0-or-later
// An idle receive thread sleeps until bytes come, with no clock to wake it; Stop must still end
// it, and bytes still wake it.
#include <gtest/gtest.h>

#include "link/data_proc_thread.h"
#include "link/recv_buffer.h"
#include "link/shared_flags.h"
#include "link_fixture.h"

namespace {

class ReceiveThreadIdle : public TLinkStateTest { };

TEST_F(ReceiveThreadIdle, StopEndsASleepingThread)
{
    auto receiver = TThread::Create<TDataProcThread>(false, Link(), Port());
    ASSERT_TRUE(WaitUntil([] { return ThreadSleeping("DataProcThread"); }));
    std::atomic<bool> stopped { false };
    std::thread stopper([&] {
        receiver->Stop();
        stopped = true;
    });
    const bool ended = WaitUntil([&] { return stopped.load(); });
    if (!ended)
        PushToRecvBuffer(Bytes { 0x00 }); // lets the thread see the stop, so the test can end
    stopper.join();
    EXPECT_TRUE(ended);
}

TEST_F(ReceiveThreadIdle, BytesWakeASleepingThread)
{
    auto receiver = TThread::Create<TDataProcThread>(false, Link(), Port());
    ASSERT_TRUE(WaitUntil([] { return ThreadSleeping("DataProcThread"); }));
    PushToRecvBuffer(FrameHeader(MSG_PING_ACK));
    EXPECT_TRUE(WaitUntil([this] { return Link().PingAcknowledged.load(); }));
}

} // namespace
