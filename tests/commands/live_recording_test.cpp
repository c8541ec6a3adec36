// SPDX-License-Identifier: GPL-3.0-or-later
// Recording the live view of the virtual microscope: the file holds the very JPEG bytes it sent,
// one after another with none missing, at rising times, indexed, and ffprobe reads it; however
// the recording ends (Stop, the camera turned off, the cable pulled) the file is finished.
#include <QCoreApplication>

#include <algorithm>
#include <filesystem>

#include "commands/microscope.h"
#include "link/shared_flags.h"
#include "pictures/avi_reading.h"
#include "procedure_fixture.h"

namespace {

namespace fs = std::filesystem;

bool PumpUntil(const std::function<bool()>& condition)
{
    return WaitUntil([&] {
        QCoreApplication::processEvents();
        return condition();
    });
}

enum class TEnding { Stop, CameraOff, CablePulled };

struct ENDING_CASE {
    const char* Name;
    TEnding Ending;
    TRecordingEnd Why;
};

class LiveRecordingTest : public TProcedureTest, public testing::WithParamInterface<ENDING_CASE> {
protected:
    void SetUp() override
    {
        TProcedureTest::SetUp();
        MICROSCOPE_SETTINGS settings = QuietSettings();
        settings.KeepLiveJpegs = true;
        settings.FrameRate = 25;
        AddMicroscope(MicroscopePort, settings);
        OpenMicroscopePort();
        // As the window does.
        QObject::connect(&Host(), &TMicroscope::DeviceLost, [this] { Host().DropLostDevice(); });
        QObject::connect(&Host(), &TMicroscope::RecordingEnded, [this] { ++endedSignals; });
    }

    fs::path Target() const { return fs::path(Folder()) / "live.avi"; }

    int endedSignals = 0;
};

TEST_P(LiveRecordingTest, TheFileHoldsTheFramesSentByteForByteAndIsFinished)
{
    Host().StartLiveView();
    ASSERT_TRUE(
        Microscope().WaitFor([&] { return Microscope().FramesSent() >= 3; }, GenerousDeadline));
    ASSERT_TRUE(Host().StartRecording(Target(), platform::TExisting::Keep));
    EXPECT_TRUE(Host().Recording());
    ASSERT_TRUE(WaitUntil([&] { return Host().RecordingStatus().Frames >= 8; }));

    switch (GetParam().Ending) {
    case TEnding::Stop:
        Host().StopRecording();
        break;
    case TEnding::CameraOff:
        Host().StopLiveView();
        break;
    case TEnding::CablePulled:
        Microscope().HangUpNow();
        break;
    }
    ASSERT_TRUE(PumpUntil([&] { return endedSignals == 1; }));
    EXPECT_FALSE(Host().Recording());
    const std::optional<RECORDING_END> end = Host().TakeRecordingEnd();
    ASSERT_TRUE(end.has_value());
    EXPECT_EQ(end->Why, GetParam().Why);
    EXPECT_TRUE(end->Result) << end->Result.Reason;
    EXPECT_EQ(end->Dropped, 0);

    const AVI_CONTENT avi = ReadAvi(Target());
    ASSERT_EQ(avi.Error, "");
    EXPECT_EQ(avi.Codec, "mjpeg");
    EXPECT_EQ(avi.Width, 320);
    EXPECT_EQ(avi.Height, 240);
    ASSERT_GE(avi.Frames.size(), 8u);
    EXPECT_EQ(std::int64_t(avi.Frames.size()), end->Frames);
    // A run of the frames sent, from where the recording started, none left out.
    const std::vector<std::vector<std::uint8_t>> sent = Microscope().LiveJpegsSent();
    const auto first = std::find(sent.begin(), sent.end(), avi.Frames[0]);
    ASSERT_NE(first, sent.end()) << "the first frame recorded was never sent";
    const auto from = std::size_t(first - sent.begin());
    ASSERT_LE(from + avi.Frames.size(), sent.size());
    for (std::size_t i = 0; i < avi.Frames.size(); ++i)
        EXPECT_TRUE(avi.Frames[i] == sent[from + i]) << "frame " << i;
    // The camera sends at most 25 a second, so each frame has a tick of its own.
    EXPECT_TRUE(std::is_sorted(avi.Ticks.begin(), avi.Ticks.end()));
    EXPECT_EQ(std::adjacent_find(avi.Ticks.begin(), avi.Ticks.end()), avi.Ticks.end());
    const std::vector<std::uint32_t> index = IndexChunkSizes(Target());
    EXPECT_EQ(std::int64_t(index.size()), avi.Ticks.back() + 1);
    EXPECT_EQ(
        std::count_if(index.begin(), index.end(), [](std::uint32_t size) { return size > 0; }),
        std::int64_t(avi.Frames.size()));

    const PROBE_RESULT probe = Probe(Target());
    EXPECT_EQ(probe.ExitCode, 0);
    EXPECT_EQ(probe.Errors, "");
    EXPECT_NE(probe.Output.find("nb_read_packets=" + std::to_string(avi.Frames.size())),
        std::string::npos)
        << probe.Output;
}

INSTANTIATE_TEST_SUITE_P(EndedBy, LiveRecordingTest,
    testing::Values(ENDING_CASE { "Stop", TEnding::Stop, TRecordingEnd::Stopped },
        ENDING_CASE { "CameraOff", TEnding::CameraOff, TRecordingEnd::Stopped },
        ENDING_CASE { "CablePulled", TEnding::CablePulled, TRecordingEnd::DeviceLost }),
    [](const testing::TestParamInfo<ENDING_CASE>& info) { return info.param.Name; });

} // namespace
