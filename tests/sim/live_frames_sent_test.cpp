// SPDX-License-Identifier: GPL-3.0-or-later
// The virtual microscope reports each live frame once its last byte has gone to the host: the
// model counts in bytes taken from its output, the runner calls its hook after the write.
#include <mutex>

#include <gtest/gtest.h>

#include "microscope_model.h"
#include "platform/serial_device.h"
#include "sim_runner.h"
#include "support/wait_until.h"

namespace {

using namespace std::chrono_literals;
using Numbers = std::vector<std::uint32_t>;

// With no pings and FrameRate 0, each Tick in QueueNextFrame queues one frame, as the first test
// checks through FramesSent.
MICROSCOPE_SETTINGS Streaming()
{
    MICROSCOPE_SETTINGS settings;
    settings.PingEvery = SimClock::duration::zero();
    settings.FrameRate = 0;
    return settings;
}

// The bytes the host sends to start the live stream; fed straight to the model, or written over
// the pty in the last test.
const std::vector<std::uint8_t> StreamStart { 0xF8, 0x29, 0x00, 0x00 };

class LiveFramesSent : public testing::Test {
protected:
    void StartStream() { model.Feed(StreamStart, now); }
    // The next live frame goes into the output; its size.
    std::size_t QueueNextFrame()
    {
        now += 1ms;
        model.Tick(now);
        return model.QueuedOutput();
    }
    // Adds the bytes actually handed out to taken, the running total against which the model
    // places frame ends.
    void Take(std::size_t bytes) { taken += model.TakeOutput(bytes).size(); }
    // Each frame ending within the first taken bytes is returned once, so a second call returns
    // only frames that have ended since.
    Numbers Ended() { return model.LiveFramesEndingWithin(taken); }

    TMicroscopeModel model { Streaming() };
    SimClock::time_point now = SimClock::time_point {} + 1h;
    // The bytes taken since the model was built, counted across all frames.
    std::uint64_t taken = 0;
};

TEST_F(LiveFramesSent, AFrameEndsWithItsLastByteAndIsReportedOnce)
{
    struct Case {
        const char* Name;
        bool Garbage;
    } const cases[] = { { "clean line", false }, { "junk before every frame", true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        model.SetFault(TFault::Garbage, c.Garbage ? FaultAlways : 0);
        StartStream();
        for (int frame = 0; frame < 3; ++frame) {
            const std::uint32_t number = model.FramesSent() + 1;
            const std::size_t bytes = QueueNextFrame();
            ASSERT_GT(bytes, 100u);
            ASSERT_EQ(model.FramesSent(), number);
            // All but the frame's last byte, so its end lies one byte past taken.
            Take(bytes - 1);
            EXPECT_EQ(Ended(), Numbers {}) << "one byte still to go";
            Take(1);
            EXPECT_EQ(Ended(), Numbers { number });
            EXPECT_EQ(Ended(), Numbers {}) << "reported once";
        }
    }
}

TEST_F(LiveFramesSent, FramesTakenTogetherComeInOrder)
{
    model.SetFault(TFault::Garbage, 0);
    StartStream();
    const std::size_t first = QueueNextFrame();
    Take(first);
    const std::size_t second = QueueNextFrame();
    Take(second);
    // Both frames end within the bytes taken and come back in the order they were queued.
    EXPECT_EQ(Ended(), (Numbers { 1, 2 }));
}

TEST_F(LiveFramesSent, AStalledFrameNeverEndsAndTheNextOneDoes)
{
    // With StallPayload at 1 the first frame stalls: all its bytes are taken, yet it is never
    // reported.
    model.SetFault(TFault::StallPayload, 1);
    StartStream();
    Take(QueueNextFrame());
    EXPECT_EQ(Ended(), Numbers {});
    now += 10s; // past the pause after a stall
    // Numbering goes on past the stalled frame, so the next frame is 2.
    Take(QueueNextFrame());
    EXPECT_EQ(Ended(), Numbers { 2 });
}

TEST_F(LiveFramesSent, AFrameThrownAwayByAHangUpNeverEnds)
{
    StartStream();
    const std::size_t bytes = QueueNextFrame();
    Take(bytes / 2);
    // The hang-up drops the rest of the frame, so it can never end, however many bytes the
    // transport claims afterwards.
    model.HangUpNow();
    taken += 1 << 20; // however much more the transport claims
    EXPECT_EQ(Ended(), Numbers {});
}

TEST(LiveFramesSentOverAPty, TheRunnerReportsEveryFrameInOrder)
{
    std::string error;
    // The runner serves the pty while the host opens its slave path as a serial port; Open gives
    // null and fills error on failure.
    const std::unique_ptr<TPty> pty = TPty::Open(&error);
    ASSERT_TRUE(pty) << error;
    TMicroscopeModel model(Streaming());
    std::mutex lock; // guards reported
    std::vector<std::pair<std::uint32_t, SimClock::time_point>> reported;
    // The hook runs on the runner's side, not this thread, so each call takes the lock before
    // touching reported.
    TSimRunner runner(
        model, *pty, true, [&lock, &reported](std::uint32_t number, SimClock::time_point at) {
            std::lock_guard guard(lock);
            reported.emplace_back(number, at);
        });
    const platform::SerialHandle host = platform::SerialOpen(pty->SlavePath(), 115200, &error);
    ASSERT_NE(host, platform::InvalidSerialHandle) << error;
    ASSERT_EQ(platform::SerialWrite(host, StreamStart), long(StreamStart.size()));
    // The host takes what comes, so the line keeps moving.
    const auto count = [&lock, &reported] {
        std::lock_guard guard(lock);
        return reported.size();
    };
    std::array<std::uint8_t, 4096> buffer;
    const auto deadline = SimClock::now() + GenerousDeadline;
    // Reading drains the line so the runner's writes keep going; the bytes themselves are thrown
    // away.
    while (count() < 3 && SimClock::now() < deadline)
        (void)platform::SerialRead(host, buffer);
    runner.Stop();
    platform::SerialClose(host);

    std::lock_guard guard(lock);
    ASSERT_GE(reported.size(), 3u);
    for (std::size_t i = 0; i < reported.size(); ++i) {
        SCOPED_TRACE(i);
        // Frame numbers start at 1 and go on without gaps, and their times never go backward.
        EXPECT_EQ(reported[i].first, i + 1);
        if (i > 0) {
            EXPECT_GE(reported[i].second, reported[i - 1].second);
        }
    }
}

} // namespace
