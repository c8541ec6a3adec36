// SPDX-License-Identifier: GPL-3.0-or-later
// Time-lapse: snapshots at a fixed interval through the device controls' snapshot sequence, each
// saved unasked under a name that sorts by time; its menu items, dialog, timer and status line.
//
// Who owns what: the components (TimeLapse1, TimeLapseStop1, TimeLapseTimer, TimeLapseStatus,
// TimeLapseStopBtn) are the window's children, made and kept by TForm1; this class reaches them
// through the window it is given and owns their handlers and the running plan with its count.
#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <span>

#include "pictures/recording.h"
#include "ui/device_controls.h"
#include "ui/time_lapse_dialog.h"

class TForm1;
class TMicroscope;

class TTimeLapseControls {
public:
    explicit TTimeLapseControls(TForm1& window);
    TTimeLapseControls(const TTimeLapseControls&) = delete;
    TTimeLapseControls& operator=(const TTimeLapseControls&) = delete;

    // The components' signals to the handlers below.
    void ConnectHandlers();

    // Handlers, named after their component and event.
    void TimeLapse1Click();
    void TimeLapseStopClick();
    void TimeLapseTimerTimer();

    // A snapshot every plan.Interval (no shortest one here: the dialog has it), saved without a
    // question into plan.Folder. Turns the camera on if it is off; does nothing while no
    // microscope is connected or the camera cannot be turned on.
    void StartTimeLapse(const TIME_LAPSE_PLAN& plan);
    // Ends it; a snapshot already under way is still saved.
    void StopTimeLapse();
    bool TimeLapseRunning() const { return plan_.has_value(); }
    int TimeLapseTaken() const { return taken_; }
    // The running plan with the pictures still to take; nothing when none runs.
    std::optional<TIME_LAPSE_PLAN> RemainingPlan() const;
    // After a snapshot's finishing steps: counts a time-lapse picture (ours: the snapshot was the
    // time-lapse's) and starts the next when it is due.
    void TimeLapseShotEnded(TSnapshotSaved saved, bool ours);
    void ApplyTimeLapseLanguage();
    // A picture the run saved: with the plan's video, its JPEG bytes as the device sent them
    // become the video's next frame.
    void TimeLapsePictureSaved(std::uint32_t tag, std::span<const std::uint8_t> jpeg);
    // The video of the run, while it is written; Recording() stays true until its file is
    // finished.
    const TRecorder& TimeLapseVideo() const { return video_; }
    // "P<date>_<time>.avi" of when the run started.
    static QString TimeLapseVideoName(const QDateTime& startedAt);

    // "P<date>_<time>.jpg" of when the picture was taken: names that sort by time.
    static QString TimeLapseFileName(const QDateTime& takenAt);
    // Writes bytes into folder under the time-lapse name of takenAt, or with "_2", "_3"... after
    // its stem while the write finds a file of that name: the name is claimed by the write, never
    // looked up first. The path written; throws platform::TFileWriteError when the folder takes
    // no file.
    static QString SaveTimeLapsePicture(
        const QString& folder, const QDateTime& takenAt, std::span<const std::uint8_t> bytes);

private:
    TMicroscope& Scope() const;
    void ShowTimeLapseStatus();
    // The run's video is finished once no picture of the run can still come.
    void EndVideo();
    void VideoEnded();

    TForm1& window_;
    // UI thread only.
    std::optional<TIME_LAPSE_PLAN> plan_;
    int taken_ = 0;
    // The interval passed while a snapshot was under way: the next is taken when it ends.
    bool due_ = false;
    QDateTime next_;
    // A time-lapse video plays its pictures at this rate, one a tick.
    static constexpr int VideoPicturesPerSecond = 10;
    TRecorder video_ { TRecordingTiming::OnePerTick, VideoPicturesPerSecond };
};
