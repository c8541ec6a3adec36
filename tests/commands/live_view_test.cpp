// SPDX-License-Identifier: GPL-3.0-or-later
// The live stream procedure on the real command thread: what starts and stops it on the wire,
// what the window is told, and that it ends with the program.
#include "commands/command_state.h"
#include "commands/commands.h"
#include "commands/live_view.h"
#include "link/shared_flags.h"
#include "procedure_fixture.h"

namespace {

class LiveViewTest : public TProcedureTest {
protected:
    void SetUp() override
    {
        TProcedureTest::SetUp();
        AddMicroscope();
        OpenMicroscopePort();
    }

    // Running, with frames flowing to the receive thread.
    void StartStream()
    {
        Post(CMD_STREAM);
        const std::uint32_t framesBefore = Microscope().FramesSent();
        ASSERT_TRUE(Microscope().WaitFor(
            [&] { return Microscope().FramesSent() >= framesBefore + 3; }, GenerousDeadline));
        ASSERT_FALSE(Host().CommandIdle());
    }
};

// However the slot changes, the stream stops with one MSG_STREAM_STOP and the thread goes idle.
// A code posted with a wake-up while the stream runs is dropped like any post during a command.
TEST_F(LiveViewTest, AnyOtherCodeInTheSlotStopsTheStream)
{
    struct STOP_CASE {
        const char* Name;
        std::uint16_t Code;
        bool Resume;
    } const cases[] = {
        { "camera off or snapshot: stop without a wake-up", CMD_STREAM_STOP, false },
        { "a key while the camera is on: stop with a wake-up", CMD_STREAM_STOP, true },
        { "a key code written straight in", CMD_KEY_DOWN, true },
    };
    for (const STOP_CASE& stop : cases) {
        SCOPED_TRACE(stop.Name);
        const std::size_t startsBefore = FramesReceived(MSG_STREAM_START).size();
        const std::size_t stopsBefore = FramesReceived(MSG_STREAM_STOP).size();
        bridge.ForgetCalls();
        StartStream();
        Post(stop.Code, stop.Resume);
        ASSERT_TRUE(WaitUntilIdle());
        EXPECT_EQ(FramesReceived(MSG_STREAM_START).size(), startsBefore + 1);
        EXPECT_FALSE(Microscope().Streaming());
        EXPECT_EQ(FramesReceived(MSG_STREAM_STOP).size(), stopsBefore + 1);
        EXPECT_EQ(FramesReceived(MSG_KEY_DOWN).size(), 0u);
        // The controls stay busy: whoever stopped the stream makes them ready.
        EXPECT_EQ(bridge.Calls(),
            (std::vector<std::string> { "SetControlsBusy", "SetCameraButtonEnabled 1" }));
    }
}

// Timer3 re-posts CMD_STREAM with a wake-up every 500 ms while the camera is on.
TEST_F(LiveViewTest, RepostingTheStreamWhileItRunsChangesNothingOnTheWire)
{
    StartStream();
    for (int tick = 0; tick < 3; ++tick)
        Post(CMD_STREAM);
    Post(CMD_STREAM_STOP, false);
    ASSERT_TRUE(WaitUntilIdle());
    EXPECT_EQ(CodesReceived(), (std::vector<std::uint8_t> { MSG_STREAM_START, MSG_STREAM_STOP }));
}

TEST_F(LiveViewTest, EndsWhenTheProgramStops)
{
    StartStream();
    State().CancelCommands();
    ASSERT_TRUE(WaitUntil([this] { return Host().CommandIdle(); }));
    EXPECT_EQ(State().PendingCommand.load(), 0);
    // It ends at once: the device hears the goodbye from the window's exit path instead.
    EXPECT_EQ(CodesReceived(), (std::vector<std::uint8_t> { MSG_STREAM_START }));
}

} // namespace
