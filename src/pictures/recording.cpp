// SPDX-License-Identifier: GPL-3.0-or-later
#include "pictures/recording.h"

#include <cmath>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "link/protocol.h"
#include "pictures/jpeg_codec.h"
#include "pictures/mjpeg_avi.h"
#include "pictures/overlays.h"
#include "pictures/picture_scale.h"
#include "platform/thread_name.h"
#include "platform/trace.h"

namespace {

// Frames waiting for the disk. A stalled disk drops frames rather than fill the memory; the
// live view is 30 frames a second at most, so this is seconds of them.
constexpr std::size_t MaxQueuedFrames = 240;

// One line in English, as a saved picture's description, of the scale of the first frame: every
// frame of a recording is the device's own picture at its own size.
std::string RecordingComment(std::uint32_t tag, const PICTURE_SCALE& scale)
{
    QStringList parts;
    const std::uint8_t magnification = Magnification(ZoomCode(tag));
    // A zoom code with magnification 0 leaves the magnification out of the comment.
    if (magnification != 0)
        parts << QStringLiteral("magnification %1X").arg(magnification);
    if (scale.Known()) {
        // The value is written with six significant digits.
        parts << QStringLiteral("%1 mm per pixel").arg(scale.MillimetresPerPixel, 0, 'g', 6);
        parts << (scale.Calibrated()
                ? QStringLiteral("scale calibrated %1 UTC")
                      .arg(QDateTime::fromSecsSinceEpoch(scale.CalibratedAt, Qt::UTC)
                               .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                : QStringLiteral("scale nominal (ruler table)"));
    }
    // The zoom code is always written as two zero-padded hex digits, for example 0x05.
    parts << QStringLiteral("zoom code 0x%1").arg(ZoomCode(tag), 2, 16, QLatin1Char('0'));
    return (QStringLiteral("Loupex microscope recording: ") + parts.join(QStringLiteral(", ")))
        .toStdString();
}

} // namespace

std::int64_t FrameTick(
    std::chrono::nanoseconds since, std::int64_t previousTick, int ticksPerSecond)
{
    // For example, a frame 1.25 s after the first at 30 ticks a second lands at 37.5 ticks, which
    // llround makes 38.
    const double ticks = double(since.count()) * ticksPerSecond / 1e9;
    // A frame stamped before the first one is clamped to tick 0.
    const auto nearest = std::int64_t(std::llround(std::max(ticks, 0.0)));
    // Each tick is at least one past the previous, so two frames that round to the same tick still
    // get their own. With the previous tick at 38 and the nearest at 38, the result is 39.
    return std::max(nearest, previousTick + 1);
}

TRecorder::TRecorder(TRecordingTiming timing, int ticksPerSecond)
    : timing_(timing)
    , ticksPerSecond_(ticksPerSecond)
{
}

TRecorder::~TRecorder()
{
    // The writer thread is stopped and joined before the members it uses are destroyed.
    Stop();
    if (writer_.joinable())
        writer_.join();
}

bool TRecorder::Start(const std::filesystem::path& target, platform::TExisting existing,
    std::shared_ptr<const TCalibrations> calibrations)
{
    // A second Start while a recording runs is refused.
    if (running_.load())
        return false;
    // The writer of a finished recording may still be joinable, and a std::thread must be joined
    // before it is assigned again.
    if (writer_.joinable())
        writer_.join();
    {
        // The shared state is reset under the lock, before any writer can see it.
        std::lock_guard guard(lock_);
        queue_.clear();
        stopWanted_ = false;
        why_ = TRecordingEnd::Stopped;
        end_.reset();
        dropped_ = 0;
    }
    frames_ = 0;
    bytes_ = 0;
    lengthMs_ = 0;
    // running_ is set before the thread starts, so Stop and AddFrame already treat the recording
    // as live.
    running_ = true;
    writer_ = std::thread(&TRecorder::Write, this, target, existing, std::move(calibrations));
    accepting_ = true;
    return true;
}

void TRecorder::Stop(TRecordingEnd why)
{
    // accepting_ is cleared before taking the lock, so new frames stop being copied at once.
    accepting_ = false;
    {
        std::lock_guard guard(lock_);
        // A Stop with nothing running, or after an earlier Stop, changes nothing; the first reason
        // given is kept.
        if (!running_.load() || stopWanted_)
            return;
        stopWanted_ = true;
        why_ = why;
    }
    wake_.notify_all();
}

RECORDING_STATUS TRecorder::Status() const
{
    // Each counter is loaded separately, so the status is not one consistent snapshot.
    return { running_.load(), frames_.load(), bytes_.load(),
        std::chrono::milliseconds(lengthMs_.load()), dropped_.load() };
}

std::optional<RECORDING_END> TRecorder::TakeEnd()
{
    std::lock_guard guard(lock_);
    // The end is handed out once; a second call returns nothing until another recording ends.
    std::optional<RECORDING_END> end = std::move(end_);
    end_.reset();
    return end;
}

void TRecorder::WaitUntilFinished()
{
    std::unique_lock guard(lock_);
    // The writer clears running_ under this lock and then notifies, so this wait cannot miss the
    // end.
    wake_.wait(guard, [this] { return !running_.load(); });
}

void TRecorder::SetEndedCallback(std::function<void()> ended)
{
    std::lock_guard guard(lock_);
    ended_ = std::move(ended);
}

void TRecorder::AddFrame(
    std::uint32_t tag, std::span<const std::uint8_t> jpeg, Clock::time_point arrived)
{
    // Empty frames are never queued.
    if (!Wanted() || jpeg.empty())
        return;
    // Copied outside the lock: the writer never waits for it.
    FRAME frame { tag, { jpeg.begin(), jpeg.end() }, arrived };
    {
        std::lock_guard guard(lock_);
        // Frames arriving after a stop request are not queued, so the writer ends with what came
        // before it.
        if (stopWanted_ || !running_.load())
            return;
        // A full queue drops the frame and counts it, rather than blocking the receive thread.
        if (queue_.size() >= MaxQueuedFrames) {
            ++dropped_;
            return;
        }
        queue_.push_back(std::move(frame));
    }
    wake_.notify_all();
}

void TRecorder::Write(std::filesystem::path target, platform::TExisting existing,
    std::shared_ptr<const TCalibrations> calibrations)
{
    platform::SetCurrentThreadName("Recorder");
    TMjpegAviWriter file;
    RECORDING_END end;
    end.File = target;
    std::optional<TRecordingEnd> failed;
    Clock::time_point first {};

    for (;;) {
        FRAME frame;
        {
            std::unique_lock guard(lock_);
            // The wait ends on a stop request or a queued frame. The loop breaks only on an empty
            // queue, so queued frames are written before stopping.
            wake_.wait(guard, [this] { return stopWanted_ || !queue_.empty(); });
            if (queue_.empty())
                break;
            frame = std::move(queue_.front());
            queue_.pop_front();
        }
        // The file is opened on the first frame whose JPEG header reads; unreadable frames before
        // it are skipped. The first good frame's size becomes the AVI frame size.
        if (!file.IsOpen()) {
            const JPEG_HEADER header = ReadJpegHeader(frame.Jpeg);
            if (!header.Ok)
                continue;
            // The comment's scale is over the device's own pixels, from the calibrations passed to
            // Start; without them, a default set is used.
            const PICTURE_SCALE scale = PictureScale(ZoomCode(frame.Tag), frame.Jpeg,
                TPictureShown::Original, calibrations ? *calibrations : TCalibrations());
            AVI_HEADER avi;
            avi.FrameSize = QSize(header.Width, header.Height);
            avi.TicksPerSecond = ticksPerSecond_;
            avi.Title = "Loupex microscope recording";
            avi.Comment = RecordingComment(frame.Tag, scale);
            end.Result = file.Open(target, avi);
            if (!end.Result) {
                // A NoSpace open failure ends as DiskFull; every other failure ends as
                // WriteFailed.
                failed = end.Result.Kind == platform::TWriteError::NoSpace
                    ? TRecordingEnd::DiskFull
                    : TRecordingEnd::WriteFailed;
                break;
            }
            // The first written frame's arrival is time zero for every later tick.
            first = frame.Arrived;
        }
        // AsReceived places frames by arrival time. Any other timing puts them on consecutive
        // ticks.
        const std::int64_t tick = timing_ == TRecordingTiming::AsReceived
            ? FrameTick(frame.Arrived - first, file.LastTick(), ticksPerSecond_)
            : file.LastTick() + 1;
        end.Result = file.WriteFrame(frame.Jpeg, tick);
        if (!end.Result) {
            failed = TRecordingEnd::WriteFailed;
            break;
        }
        frames_ = file.Frames();
        bytes_ = file.Size();
        // For example, tick 45 at 30 ticks a second gives a length of 1500 ms.
        lengthMs_ = tick * 1000 / ticksPerSecond_;
        // A disk the writer reports full ends the recording after this frame, keeping what was
        // written.
        if (file.DiskFull()) {
            failed = TRecordingEnd::DiskFull;
            break;
        }
    }

    // Cleared again here so that a failure stops new frames even when no Stop was called.
    accepting_ = false;
    bool kept = false;
    if (file.IsOpen()) {
        // Stopped, the device gone or the disk full: the frames written so far make a whole
        // file. After a failed write the library cannot finish it, and the file goes.
        platform::FILE_WRITE_RESULT finished = file.Finish(existing);
        // Only a failed folder sync comes after the file took its name; a name taken meanwhile
        // leaves the whole file under its temporary one, which the reason gives.
        kept = finished || finished.Step == platform::TWriteStep::SyncFolder
            || !file.KeptAs().empty();
        // An earlier write failure is kept as the result rather than replaced by the finish
        // result.
        if (end.Result)
            end.Result = std::move(finished);
        bytes_ = file.Size();
    }
    // A file that was not kept reports 0 frames.
    end.Frames = kept ? file.Frames() : 0;
    platform::Trace(platform::TTraceArea::Pictures,
        "Recording " + target.string() + " ended: " + std::to_string(end.Frames) + " frames"
            + (end.Result ? std::string() : ", " + end.Result.Reason));
    std::function<void()> ended;
    {
        std::lock_guard guard(lock_);
        // A write or disk failure overrides the reason Stop gave.
        end.Why = failed.value_or(why_);
        end.Dropped = dropped_;
        // Frames left in the queue after a failure are discarded.
        queue_.clear();
        end_ = std::move(end);
        ended = ended_;
        // running_ is cleared under the lock before notifying, so WaitUntilFinished sees it and
        // Start may begin again.
        running_ = false;
    }
    wake_.notify_all();
    // The callback runs outside the lock, so it can call TakeEnd or Status without deadlocking.
    if (ended)
        ended();
}
