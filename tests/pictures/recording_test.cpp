// SPDX-License-Identifier: GPL-3.0-or-later
// Recordings read back: every frame byte for byte at the time it came, an index a player seeks
// by, the scale in the header, and ffprobe content with the file; a disk that fills up midway
// still leaves a finished file with every frame written up to then.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <unistd.h>

#include <QTemporaryDir>

#include "link/protocol.h"
#include "pictures/avi_reading.h"
#include "pictures/mjpeg_avi.h"
#include "pictures/overlays.h"
#include "pictures/picture_scale.h"
#include "pictures/picture_test_support.h"
#include "pictures/recording.h"
#include "platform/file_write_posix.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using platform::FileOperations;

// One tick is a thirtieth of a second, about 33.3 ms, and every expected tick below follows from
// it; for example, a frame 1000 ms in lands on tick 30.
constexpr int TicksPerSecond = 30;
// Goes into every picture tag, and the file's comment is expected to carry it as "zoom code 0x25",
// so the two must change together.
constexpr std::uint8_t ZoomCode = 0x25;

// Frames that differ in every byte of their picture data, and in size: a quadrant picture turned
// a little further each time.
std::vector<Bytes> DistinctFrames(int count, int width = 320, int height = 240)
{
    // For each frame, the first quadrant's red rises by 20 and the second's green falls by 20, and
    // the JPEG quality goes up by one, so neighbouring frames never share bytes; the tests compare
    // the read-back frames with these by index.
    std::vector<Bytes> frames;
    for (int i = 0; i < count; ++i)
        frames.push_back(JpegOf(
            QuadrantPicture(width, height, QColor(20 * i, 200, 30), QColor(30, 250 - 20 * i, 90)),
            60 + i));
    return frames;
}

// Only bare file names are kept, so results compare with names like "live.avi"; the iterator's
// order is unspecified, so tests compare the list only when it holds at most one name, or after
// removing the known ones.
std::vector<fs::path> Entries(const fs::path& folder)
{
    std::vector<fs::path> entries;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        entries.push_back(entry.path().filename());
    return entries;
}

// Each test gets a fresh temporary folder, so a leftover temporary file or reserve from one test
// cannot show up in another.
class RecordingTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }
    // FileOperations is shared by every test; restoring it here undoes a fake disk or write gate
    // even when a test fails before its own restore.
    void TearDown() override { FileOperations = platform::SystemFileOperations(); }

    fs::path Target() const { return fs::path(folder.path().toStdString()) / "live.avi"; }

    // Records frames arriving at the given times after the first, and waits for the file.
    RECORDING_END Record(TRecorder& recorder, const std::vector<Bytes>& frames,
        const std::vector<std::chrono::milliseconds>& arrivals)
    {
        // A helper that returns a value cannot use ASSERT, so a failed start is reported with
        // EXPECT and the rest still runs; Keep leaves any existing file of the name alone.
        EXPECT_TRUE(recorder.Start(
            Target(), platform::TExisting::Keep, std::make_shared<const TCalibrations>()));
        // Arrivals are offsets from one clock reading, so the ticks depend only on the given
        // offsets and not on how long this loop takes.
        const TRecorder::Clock::time_point start = TRecorder::Clock::now();
        for (std::size_t i = 0; i < frames.size(); ++i)
            recorder.AddFrame(
                MakePictureTag(std::uint32_t(i + 1), ZoomCode), frames[i], start + arrivals[i]);
        // Stop, then wait, then take the end, in that order: the end is only looked for after the
        // writer has finished. A missing end fails the test, and a default end is returned so
        // callers can go on.
        recorder.Stop();
        recorder.WaitUntilFinished();
        std::optional<RECORDING_END> end = recorder.TakeEnd();
        EXPECT_TRUE(end.has_value());
        return end.value_or(RECORDING_END {});
    }

    QTemporaryDir folder;
};

// A previous tick of -1 means no frame came before.
TEST(FrameTickTest, TheNearestTickButNeverTheTickOfTheFrameBefore)
{
    // Worked with 30 ticks per second: 50 ms is 1.5 ticks and rounds up to 2, and 40 ms is 1.2 and
    // rounds down to 1. 5 ms rounds to 0, which is the frame before's tick, so it moves to 1.
    // After a frame at tick 3, 40 ms gives 1 but must pass 3, so it becomes 4. 3600 s is 108000
    // ticks exactly.
    struct Case {
        const char* Name;
        std::chrono::nanoseconds Since;
        std::int64_t Previous;
        std::int64_t Expected;
    } const cases[] = {
        { "the first frame", 0ns, -1, 0 },
        { "a frame a tick later", 33333333ns, 0, 1 },
        { "rounded to the nearer tick", 50ms, 0, 2 },
        { "rounded down", 40ms, 0, 1 },
        { "close behind the frame before: the next tick", 5ms, 0, 1 },
        { "a crowd pushed on", 40ms, 3, 4 },
        { "caught up after a pause", 1s, 4, 30 },
        { "a long recording", 3600s, 107999, 108000 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(FrameTick(c.Since, c.Previous, TicksPerSecond), c.Expected);
    }
}

TEST_F(RecordingTest, FramesReadBackByteForByteAtTheTimeTheyCame)
{
    const std::vector<Bytes> frames = DistinctFrames(6);
    const std::vector<std::chrono::milliseconds> arrivals { 0ms, 40ms, 45ms, 1000ms, 1010ms,
        3000ms };
    // The arrivals traced through FrameTick: 0→0; 40 ms (1.2)→1; 45 ms (1.35) rounds to 1, which
    // is taken, so 2; 1000 ms→30; 1010 ms (30.3) rounds to 30, which is taken, so 31; 3000 ms→90.
    const std::vector<std::int64_t> ticks { 0, 1, 2, 30, 31, 90 };
    TRecorder recorder(TRecordingTiming::AsReceived, TicksPerSecond);
    const RECORDING_END end = Record(recorder, frames, arrivals);

    EXPECT_EQ(end.Why, TRecordingEnd::Stopped);
    EXPECT_TRUE(end.Result) << end.Result.Reason;
    EXPECT_EQ(end.Frames, 6);
    EXPECT_EQ(end.File, Target());
    // Neither the temporary file nor the disk reserve is left.
    EXPECT_EQ(Entries(Target().parent_path()), std::vector<fs::path> { "live.avi" });
    const RECORDING_STATUS status = recorder.Status();
    EXPECT_FALSE(status.Running);
    EXPECT_EQ(status.Frames, 6);
    // The length runs from the first arrival to the last, which is tick 90 at 30 per second; the
    // byte count must match the finished file on disk.
    EXPECT_EQ(status.Length, 3000ms);
    EXPECT_EQ(status.Bytes, fs::file_size(Target()));

    const AVI_CONTENT avi = ReadAvi(Target());
    ASSERT_EQ(avi.Error, "");
    EXPECT_EQ(avi.Codec, "mjpeg");
    EXPECT_EQ(avi.Width, 320);
    EXPECT_EQ(avi.Height, 240);
    EXPECT_EQ(avi.TicksPerSecond, TicksPerSecond);
    ASSERT_EQ(avi.Frames.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i)
        EXPECT_TRUE(avi.Frames[i] == frames[i]) << "frame " << i << " differs";
    EXPECT_EQ(avi.Ticks, ticks);
    EXPECT_EQ(avi.IndexEntries, 6);
    // The file's index has an entry for every tick: the empty ones hold the frame before on
    // screen.
    const std::vector<std::uint32_t> index = IndexChunkSizes(Target());
    // 91 is ticks 0 to 90 inclusive: one chunk size for each tick up to the last frame.
    ASSERT_EQ(index.size(), 91u);
    for (std::size_t i = 0; i < ticks.size(); ++i)
        EXPECT_EQ(index[std::size_t(ticks[i])], frames[i].size()) << "frame " << i;
    // Six ticks hold frames, so the other 85 entries are empty.
    EXPECT_EQ(std::count(index.begin(), index.end(), 0u), 91 - 6);
    EXPECT_EQ(avi.Title, "Loupex microscope recording");
    EXPECT_NE(avi.Comment.find("magnification " + std::to_string(Magnification(ZoomCode)) + "X"),
        std::string::npos)
        << avi.Comment;
    // The comment carries the scale of the original 320 x 240 frame, not of the live view; it is
    // formatted to six significant digits so the search text matches exactly.
    const PICTURE_SCALE scale = PictureScale(ZoomCode, QSize(320, 240), TPictureShown::Original);
    ASSERT_TRUE(scale.Known());
    EXPECT_NE(avi.Comment.find(QString::number(scale.MillimetresPerPixel, 'g', 6).toStdString()
                  + " mm per pixel"),
        std::string::npos)
        << avi.Comment;
    EXPECT_NE(avi.Comment.find("zoom code 0x25"), std::string::npos) << avi.Comment;

    // A player seeking to a second in lands on the frame that came then.
    const std::optional<Bytes> seeked = FrameAfterSeek(Target(), 30);
    ASSERT_TRUE(seeked.has_value());
    EXPECT_TRUE(*seeked == frames[3]);

    const PROBE_RESULT probe = Probe(Target());
    EXPECT_EQ(probe.ExitCode, 0);
    EXPECT_EQ(probe.Errors, "");
    EXPECT_NE(probe.Output.find("codec_name=mjpeg"), std::string::npos) << probe.Output;
    EXPECT_NE(probe.Output.find("width=320"), std::string::npos) << probe.Output;
    // Only the six real frames are expected as packets, not the 85 empty index entries.
    EXPECT_NE(probe.Output.find("nb_read_packets=6"), std::string::npos) << probe.Output;
}

TEST_F(RecordingTest, ATimeLapseTakesOneTickPerPictureWhenEverTheyCame)
{
    const std::vector<Bytes> frames = DistinctFrames(3, 640, 480);
    // One picture per tick at 5 ticks per second: arrivals a minute apart still land on ticks 0, 1
    // and 2, and the size is taken from the frames.
    TRecorder recorder(TRecordingTiming::OnePerTick, 5);
    const RECORDING_END end = Record(recorder, frames, { 0ms, 60000ms, 120000ms });

    EXPECT_TRUE(end.Result) << end.Result.Reason;
    const AVI_CONTENT avi = ReadAvi(Target());
    ASSERT_EQ(avi.Error, "");
    EXPECT_EQ(avi.Width, 640);
    EXPECT_EQ(avi.TicksPerSecond, 5);
    EXPECT_EQ(avi.Ticks, (std::vector<std::int64_t> { 0, 1, 2 }));
    EXPECT_EQ(avi.Frames, frames);
}

TEST_F(RecordingTest, NothingRecordedLeavesNoFile)
{
    TRecorder recorder(TRecordingTiming::AsReceived, TicksPerSecond);
    // No frames at all: not even the temporary file or the reserve may remain.
    const RECORDING_END end = Record(recorder, {}, {});
    EXPECT_EQ(end.Frames, 0);
    EXPECT_TRUE(Entries(Target().parent_path()).empty());
    // And a second recording starts afresh.
    const RECORDING_END second = Record(recorder, DistinctFrames(1), { 0ms });
    EXPECT_EQ(second.Frames, 1);
    EXPECT_EQ(ReadAvi(Target()).Frames.size(), 1u);
}

// A disk of a given size, as the system reports it to every write: a write that would go past
// it writes what fits and then fails with ENOSPC; a removed file gives its room back.
struct FAKE_DISK {
    // The bytes the fake disk holds, and the sum of the tracked files' sizes.
    std::uint64_t Capacity = 0;
    std::uint64_t Used = 0;
    // Lets a write on a descriptor be charged to its path.
    std::map<int, std::string> Paths; // open descriptors
    // Sizes outlive close, so a later unlink or rename still accounts for the file.
    std::map<std::string, std::uint64_t> Sizes;
};
// The replacement operations are lambdas without captures, so they can only reach this state
// through a global.
FAKE_DISK Disk;

void UseFakeDisk(std::uint64_t capacity)
{
    // Resets the usage left by an earlier test; a later test checks Disk.Used after restoring the
    // system operations, so nothing else may clear it.
    Disk = FAKE_DISK {};
    Disk.Capacity = capacity;
    FileOperations.Open = [](const char* path, int flags, mode_t mode) {
        const int fd = ::open(path, flags, mode);
        // Directories take no room; try_emplace leaves a size already recorded for a reopened path
        // alone.
        if (fd >= 0 && !(flags & O_DIRECTORY)) {
            Disk.Paths[fd] = path;
            Disk.Sizes.try_emplace(path, 0);
        }
        return fd;
    };
    FileOperations.Write = [](int fd, const void* data, size_t size) -> ssize_t {
        const auto found = Disk.Paths.find(fd);
        if (found == Disk.Paths.end())
            return ::write(fd, data, size);
        std::uint64_t& fileSize = Disk.Sizes[found->second];
        // Only growth past the file's current end costs room, so rewriting a header in place is
        // free. Example: a 1000-byte file, a write of 300 at 900 and 50 bytes of room gives growth
        // 200, so the size shrinks by 150 to 150 and the file reaches 1050.
        const auto position = std::uint64_t(::lseek(fd, 0, SEEK_CUR));
        const std::uint64_t end = position + size;
        const std::uint64_t growth = end > fileSize ? end - fileSize : 0;
        const std::uint64_t room = Disk.Capacity - Disk.Used;
        if (growth > room) {
            size -= std::size_t(growth - room);
            // Nothing fits, so it fails like a full disk; a partial fit is a short write instead,
            // and the writer's next write then meets ENOSPC.
            if (size == 0) {
                errno = ENOSPC;
                return -1;
            }
        }
        const ssize_t written = ::write(fd, data, size);
        // Room is charged only for bytes actually written past the old end.
        if (written > 0 && position + std::uint64_t(written) > fileSize) {
            Disk.Used += position + std::uint64_t(written) - fileSize;
            fileSize = position + std::uint64_t(written);
        }
        return written;
    };
    FileOperations.Close = [](int fd) {
        Disk.Paths.erase(fd);
        return ::close(fd);
    };
    // Removing a tracked file gives its size back before the real unlink.
    FileOperations.Unlink = [](const char* path) {
        const auto found = Disk.Sizes.find(path);
        if (found != Disk.Sizes.end()) {
            Disk.Used -= found->second;
            Disk.Sizes.erase(found);
        }
        return ::unlink(path);
    };
    // A successful rename moves the recorded size to the new name.
    FileOperations.Rename = [](const char* from, const char* to) {
        const int result = ::rename(from, to);
        if (result == 0) {
            Disk.Sizes[to] = Disk.Sizes[from];
            Disk.Sizes.erase(from);
        }
        return result;
    };
    // Keep's claim of the name, without the hard-link fall-backs.
    FileOperations.RenameNoReplace = FileOperations.Rename;
}

TEST_F(RecordingTest, AFullDiskEndsTheRecordingWithAFinishedFileOfEveryFrameWritten)
{
    // Frames 100 ms apart are 3 ticks apart at 30 per second, so frame n sits on tick 3n.
    const std::vector<Bytes> frames = DistinctFrames(40);
    std::vector<std::chrono::milliseconds> arrivals;
    for (int i = 0; i < 40; ++i)
        arrivals.push_back(i * 100ms);
    // Room for the reserve, the header and about ten frames.
    UseFakeDisk(TMjpegAviWriter::OpeningReserve() + 16 * 1024 + 10 * frames[0].size());

    TRecorder recorder(TRecordingTiming::AsReceived, TicksPerSecond);
    const RECORDING_END end = Record(recorder, frames, arrivals);
    // Restored before reading back, so nothing after the recording goes through the fake disk.
    FileOperations = platform::SystemFileOperations();

    EXPECT_EQ(end.Why, TRecordingEnd::DiskFull);
    // The result is still a success: the file is finished even though the disk filled. The frame
    // count is bounded loosely because the header and index sizes decide exactly how many fit.
    EXPECT_TRUE(end.Result) << end.Result.Reason;
    EXPECT_GT(end.Frames, 3);
    EXPECT_LT(end.Frames, 40);
    EXPECT_EQ(Entries(Target().parent_path()), std::vector<fs::path> { "live.avi" });

    const AVI_CONTENT avi = ReadAvi(Target());
    ASSERT_EQ(avi.Error, "");
    // Every frame counted must be in the file, in order, and the index must end at the last frame
    // written rather than at frame 40.
    ASSERT_EQ(std::int64_t(avi.Frames.size()), end.Frames);
    for (std::size_t i = 0; i < avi.Frames.size(); ++i)
        EXPECT_TRUE(avi.Frames[i] == frames[i]) << "frame " << i << " differs";
    const std::int64_t lastTick = avi.Ticks.back();
    EXPECT_EQ(avi.IndexEntries, end.Frames);
    EXPECT_EQ(std::int64_t(IndexChunkSizes(Target()).size()), lastTick + 1);
    const PROBE_RESULT probe = Probe(Target());
    EXPECT_EQ(probe.ExitCode, 0);
    EXPECT_EQ(probe.Errors, "");
    EXPECT_NE(probe.Output.find("nb_read_packets=" + std::to_string(end.Frames)), std::string::npos)
        << probe.Output;
}

// A disk that takes nothing until it is let go: the writer waits in its first write.
struct WRITE_GATE {
    // Shared by the test thread and the recorder's writing thread.
    std::mutex Lock;
    std::condition_variable Changed;
    // Set by the writer once it is blocked inside a write.
    bool Waiting = false;
    // Set by the test to let every write through.
    bool Open = false;
};
// A global for the same reason as Disk: the replacement write cannot capture.
WRITE_GATE Gate;

// Frames that come while the disk cannot keep up are left out once the writer is far behind,
// counted while it records and at its end; every frame taken is in the file.
TEST_F(RecordingTest, FramesTheDiskCannotKeepUpWithAreLeftOutAndCounted)
{
    // The gate is global, so a state left from an earlier run would let writes through at once.
    Gate.Waiting = Gate.Open = false;
    FileOperations.Write = [](int fd, const void* data, size_t size) -> ssize_t {
        {
            std::unique_lock guard(Gate.Lock);
            Gate.Waiting = true;
            Gate.Changed.notify_all();
            // Every write waits here until the gate opens; once Open is true, later writes pass
            // straight through.
            Gate.Changed.wait(guard, [] { return Gate.Open; });
        }
        return ::write(fd, data, size);
    };
    const Bytes frame = DistinctFrames(1).front();
    constexpr int Count = 400;
    TRecorder recorder(TRecordingTiming::AsReceived, TicksPerSecond);
    ASSERT_TRUE(recorder.Start(
        Target(), platform::TExisting::Keep, std::make_shared<const TCalibrations>()));
    const TRecorder::Clock::time_point start = TRecorder::Clock::now();
    // The first frame drives the writer into its blocked write.
    recorder.AddFrame(MakePictureTag(1, ZoomCode), frame, start);
    {
        std::unique_lock guard(Gate.Lock);
        // Waits until the writer is stuck, so every later frame arrives while it is behind; the 30
        // s limit turns a hang into a failure.
        ASSERT_TRUE(Gate.Changed.wait_for(guard, 30s, [] { return Gate.Waiting; }));
    }
    // 399 more frames, 33 ms apart, added without waiting; with the writer blocked, the recorder
    // has to leave some out.
    for (int i = 1; i < Count; ++i)
        recorder.AddFrame(MakePictureTag(std::uint32_t(i + 1), ZoomCode), frame, start + i * 33ms);
    // Read before the gate opens, so these frames were dropped while recording, not at the end.
    const std::int64_t droppedWhileRecording = recorder.Status().Dropped;
    EXPECT_GT(droppedWhileRecording, 0);
    {
        std::lock_guard guard(Gate.Lock);
        // Open is set under the lock and the writer is notified after it is released.
        Gate.Open = true;
    }
    Gate.Changed.notify_all();
    recorder.Stop();
    recorder.WaitUntilFinished();
    const std::optional<RECORDING_END> end = recorder.TakeEnd();
    ASSERT_TRUE(end);
    EXPECT_EQ(end->Why, TRecordingEnd::Stopped);
    EXPECT_TRUE(end->Result) << end->Result.Reason;
    // All frames were added before the gate opened, so nothing more is dropped afterwards.
    EXPECT_EQ(end->Dropped, droppedWhileRecording);
    // Every one of the 400 frames is either in the file or counted as dropped.
    EXPECT_EQ(end->Frames + end->Dropped, Count);
    EXPECT_EQ(std::int64_t(ReadAvi(Target()).Frames.size()), end->Frames);
}

TEST_F(RecordingTest, ADiskWithoutRoomForTheFilesEndMakesNoFileAndSaysWhy)
{
    // One byte short of what is kept back for the end of the file.
    UseFakeDisk(TMjpegAviWriter::OpeningReserve() - 1);
    TRecorder recorder(TRecordingTiming::AsReceived, TicksPerSecond);
    const RECORDING_END end = Record(recorder, DistinctFrames(3), { 0ms, 100ms, 200ms });
    FileOperations = platform::SystemFileOperations();

    EXPECT_EQ(end.Why, TRecordingEnd::DiskFull);
    EXPECT_EQ(end.Result.Kind, platform::TWriteError::NoSpace);
    EXPECT_FALSE(end.Result.Reason.empty());
    EXPECT_EQ(end.Frames, 0);
    // Nothing is left on disk, and the fake disk's usage is back to zero, so every byte written
    // was unlinked.
    EXPECT_TRUE(Entries(Target().parent_path()).empty());
    EXPECT_EQ(Disk.Used, 0u);
}

// A file of the name is kept unless replacing it was chosen; the recording is not lost then
// either: it stays whole under its temporary name, which the reason gives.
TEST_F(RecordingTest, AFileOfTheNameIsKeptUnlessReplacingItWasChosen)
{
    struct Case {
        const char* Name;
        platform::TExisting Existing;
        bool Replaced;
    } const cases[] = {
        { "keep", platform::TExisting::Keep, false },
        { "replace", platform::TExisting::Replace, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        {
            // A 3-byte "old" file takes the name before each case.
            FILE* file = std::fopen(Target().c_str(), "wb");
            ASSERT_NE(file, nullptr);
            std::fputs("old", file);
            std::fclose(file);
        }
        TRecorder recorder(TRecordingTiming::AsReceived, TicksPerSecond);
        // A null calibration set is accepted here.
        ASSERT_TRUE(recorder.Start(Target(), c.Existing, nullptr));
        recorder.AddFrame(MakePictureTag(1, ZoomCode), DistinctFrames(1)[0]);
        recorder.Stop();
        recorder.WaitUntilFinished();
        const std::optional<RECORDING_END> end = recorder.TakeEnd();
        ASSERT_TRUE(end.has_value());
        // With Keep the result fails, yet the frame is still counted, because it survives under
        // the temporary name.
        EXPECT_EQ(bool(end->Result), c.Replaced);
        // A size of 3 shows the old file is untouched.
        EXPECT_EQ(fs::file_size(Target()) == 3, !c.Replaced);
        EXPECT_EQ(end->Frames, 1);
        std::vector<fs::path> others = Entries(Target().parent_path());
        std::erase(others, fs::path("live.avi"));
        if (c.Replaced) {
            EXPECT_TRUE(others.empty());
            continue;
        }
        // Exactly one other file is left: the recording under its temporary name. The reason must
        // give its path, and it must read back with its frame.
        ASSERT_EQ(others.size(), 1u);
        const fs::path kept = Target().parent_path() / others[0];
        EXPECT_NE(end->Result.Reason.find(kept.string()), std::string::npos) << end->Result.Reason;
        EXPECT_EQ(ReadAvi(kept).Frames.size(), 1u);
        // Removed so that the replace case sees only the old file.
        fs::remove(kept);
    }
}

} // namespace
