// SPDX-License-Identifier: GPL-3.0-or-later
// The command thread for real: a microscope's posts from the test thread (standing in for the UI
// thread), the device at the far end of a pty, and the microscope's port reader and receive
// thread running.
#include <gtest/gtest.h>

#include <algorithm>

#include "commands/cmd_proc_thread.h"
#include "commands/commands.h"
#include "commands/microscope.h"
#include "link_fixture.h"

namespace {

using namespace std::chrono_literals;

Bytes KeyFrame(std::uint8_t keyMessage)
{
    return { 0xF8, keyMessage, 0x00, 0x00 };
}

class CmdProcThreadTest : public TPtyDeviceTest {
protected:
    void SetUp() override
    {
        TPtyDeviceTest::SetUp();
        if (HasFatalFailure())
            return;
        microscope = std::make_unique<TMicroscope>(ui);
        ASSERT_TRUE(microscope->Port().OpenPort(DevicePort, BaudIndexMicroscope));
        microscope->Start();
    }
    void TearDown() override
    {
        microscope.reset();
        TPtyDeviceTest::TearDown();
    }

    TSignalledFlag<std::uint16_t>& PendingCommand() { return microscope->State().PendingCommand; }
    void PostCommand(std::uint16_t code) { microscope->Post(code); }
    // What the microscope has sent and the device not yet read.
    Bytes DeviceReadAll() { return TPtyDeviceTest::DeviceReadAll(microscope->Port()); }

    // The slot is back at 0 and the thread waits for the next post.
    bool WaitUntilIdle()
    {
        return WaitUntil(
            [this] { return PendingCommand().load() == 0 && microscope->CommandIdle(); });
    }

    // Spins rather than sleeps, so that a post made next lands right behind the clear.
    bool SpinUntilCleared()
    {
        const auto deadline = std::chrono::steady_clock::now() + GenerousDeadline;
        while (PendingCommand().load() != 0) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::yield();
        }
        return true;
    }

    TNoUiBridge ui;
    std::unique_ptr<TMicroscope> microscope;
};

TEST_F(CmdProcThreadTest, KeyPostedWhileSuspendedSendsOneFrame)
{
    ASSERT_TRUE(microscope->CommandIdle());
    PostCommand(CMD_KEY_LOCK);
    EXPECT_EQ(DeviceRead(4), KeyFrame(MSG_KEY_LOCK));
    ASSERT_TRUE(WaitUntilIdle());
    EXPECT_TRUE(DeviceReadAll().empty());
}

TEST_F(CmdProcThreadTest, EachKeySendsItsFrame)
{
    struct KEY_CASE {
        std::uint16_t Code;
        std::uint8_t Message;
    };
    const KEY_CASE keys[] = {
        { CMD_KEY_UP, 0x41 },
        { CMD_KEY_LEFT, 0x42 },
        { CMD_KEY_CENTRAL, 0x43 },
        { CMD_KEY_RIGHT, 0x44 },
        { CMD_KEY_DOWN, 0x45 },
        { CMD_KEY_ZOOM_OUT, 0x46 },
        { CMD_KEY_LOCK, 0x47 },
        { CMD_KEY_ZOOM_IN, 0x48 },
    };
    for (const KEY_CASE& key : keys) {
        SCOPED_TRACE(testing::Message() << std::hex << key.Code);
        PostCommand(key.Code);
        ASSERT_TRUE(WaitUntilIdle());
        EXPECT_EQ(DeviceReadAll(), KeyFrame(key.Message));
    }
}

TEST_F(CmdProcThreadTest, CodesWithoutAProcedureSendNothing)
{
    for (const std::uint16_t code : { CMD_STREAM_STOP, std::uint16_t(0), std::uint16_t(0x1234),
             std::uint16_t(0xFFE0), std::uint16_t(0xFFEA), std::uint16_t(0xFFFF) }) {
        SCOPED_TRACE(testing::Message() << std::hex << code);
        PostCommand(code);
        // Only the command thread clears the slot: it woke, ran nothing and went back to sleep.
        ASSERT_TRUE(WaitUntilIdle());
        EXPECT_TRUE(DeviceReadAll().empty());
    }
}

// A key posted while another key's procedure runs is dropped, now and later; a key posted right
// after the slot was cleared is not, even though the dropped post left a wake-up behind. That
// second post lands in the thread's narrow window only now and then, hence the rounds.
TEST_F(CmdProcThreadTest, PostDuringAProcedureIsDroppedAndPostAfterItRuns)
{
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        PostCommand(CMD_KEY_UP);
        ASSERT_EQ(DeviceRead(4), KeyFrame(MSG_KEY_UP));
        // The up key is in its 100 ms pause. The second post is written only while the up key
        // still holds the slot, so a slow machine cannot turn it into a post after the clear.
        std::uint16_t running = CMD_KEY_UP;
        ASSERT_TRUE(PendingCommand().compare_exchange_strong(running, CMD_KEY_DOWN))
            << "the up key ended before the second post";
        microscope->CommandThread().Resume();

        ASSERT_TRUE(SpinUntilCleared());
        PostCommand(CMD_KEY_LEFT);
        EXPECT_EQ(DeviceRead(4), KeyFrame(MSG_KEY_LEFT));
        ASSERT_TRUE(WaitUntilIdle());
        EXPECT_TRUE(DeviceReadAll().empty());
    }
}

// A device lost under a procedure ends it; of what was posted meanwhile only a new connection
// runs next (the user's Connect is enabled as soon as the loss is said), never a command meant
// for the device that went.
TEST_F(CmdProcThreadTest, AfterALostDeviceOnlyAConnectionPostedMeanwhileRuns)
{
    const struct {
        const char* Name;
        std::uint16_t Posted;
        bool Runs;
    } cases[] = { { "a connection", CMD_CONNECT_PORT, true }, { "a key", CMD_KEY_DOWN, false } };
    for (const auto& posted : cases) {
        SCOPED_TRACE(posted.Name);
        if (!microscope->PortOpen()) {
            ASSERT_TRUE(microscope->Port().OpenPort(DevicePort, BaudIndexMicroscope));
        }
        PostCommand(CMD_KEY_UP);
        ASSERT_EQ(DeviceRead(4), KeyFrame(MSG_KEY_UP));
        microscope->State().ChosenPort = DevicePort;
        std::uint16_t running = CMD_KEY_UP;
        ASSERT_TRUE(PendingCommand().compare_exchange_strong(running, posted.Posted))
            << "the up key ended before the post";
        microscope->CommandThread().Resume();
        microscope->DropLostDevice();

        // The device side stays silent: a connection that runs opens the port again and asks
        // whether a microscope is there, then gives up; a key for the lost device sends nothing.
        const Bytes probe = DeviceRead(4, posted.Runs ? GenerousDeadline : 500ms);
        EXPECT_EQ(!probe.empty(), posted.Runs);
        ASSERT_TRUE(WaitUntilIdle());
    }
}

// Every post made after the clear must wake the thread, however close behind the clear it lands.
TEST_F(CmdProcThreadTest, PostRightAfterTheClearAlwaysWakesTheThread)
{
    for (int post = 0; post < 5000; ++post) {
        PostCommand(CMD_STREAM_STOP);
        ASSERT_TRUE(SpinUntilCleared()) << "post " << post << " never woke the thread";
    }
    ASSERT_TRUE(WaitUntilIdle());
    EXPECT_TRUE(DeviceReadAll().empty());
}

TEST_F(CmdProcThreadTest, DevicePingIsAnsweredWhileACommandRuns)
{
    PostCommand(CMD_KEY_CENTRAL);
    ASSERT_EQ(DeviceRead(4), KeyFrame(MSG_KEY_CENTRAL));
    DeviceWrite(FrameHeader(MSG_PING));
    EXPECT_EQ(DeviceRead(4), (Bytes { 0xF8, 0x91, 0x00, 0x00 }));
    ASSERT_TRUE(WaitUntilIdle());
    EXPECT_TRUE(DeviceReadAll().empty());
}

} // namespace
