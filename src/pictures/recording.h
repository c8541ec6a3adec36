// SPDX-License-Identifier: GPL-3.0-or-later
// Recording pictures into a Motion-JPEG AVI on a writer thread of its own: the thread that has a
// picture (the receive thread for live frames) hands over its bytes and goes on; the UI thread
// starts and stops and reads how far it got; nobody but the writer waits for the disk.
//
// However a recording ends (Stop, the device gone, a full disk) the file is finished, its index
// and header written, before it takes its name.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "pictures/calibration.h"
#include "platform/file_write.h"

// How a frame's time in the file is chosen.
enum class TRecordingTiming {
    // When it arrived: the live view as it was seen.
    AsReceived,
    // One tick after the frame before: a time-lapse played at the rate of its ticks.
    OnePerTick,
};

// Why a recording ended.
enum class TRecordingEnd {
    Stopped, // asked to
    DeviceLost, // the microscope vanished
    DiskFull, // the disk filled up; the file holds every frame up to then
    WriteFailed, // the file could not be written; Result says why
};

struct RECORDING_STATUS {
    bool Running = false;
    std::int64_t Frames = 0;
    std::uint64_t Bytes = 0;
    std::chrono::milliseconds Length { 0 }; // from the first frame to the last
    std::int64_t Dropped = 0; // frames that came faster than the disk took them
};

struct RECORDING_END {
    TRecordingEnd Why = TRecordingEnd::Stopped;
    std::filesystem::path File;
    // Whether the file was finished and given its name; on failure, why not.
    platform::FILE_WRITE_RESULT Result;
    std::int64_t Frames = 0; // written into the file; none means no file was made
    std::int64_t Dropped = 0; // frames that came faster than the disk took them
};

// A frame's tick in the file (ticksPerSecond of them a second) for a frame that arrived `since`
// after the first: the nearest tick, but at least one after the frame before (previousTick; -1
// before the first), so frames that came close together are never merged. A tick pushed on by
// such a crowd is caught up by the next frame that arrives after a pause.
std::int64_t FrameTick(
    std::chrono::nanoseconds since, std::int64_t previousTick, int ticksPerSecond);

class TRecorder {
public:
    using Clock = std::chrono::steady_clock;

    // ticksPerSecond: the file's time base (AsReceived) or its playing rate (OnePerTick).
    TRecorder(TRecordingTiming timing, int ticksPerSecond);
    // Ends a running recording as Stop does and waits for its file to be finished.
    ~TRecorder();
    TRecorder(const TRecorder&) = delete;
    TRecorder& operator=(const TRecorder&) = delete;

    // UI thread. Starts recording into target (made only once the first frame has come); false
    // when a recording runs already. calibrations give the scale written into the file.
    bool Start(const std::filesystem::path& target, platform::TExisting existing,
        std::shared_ptr<const TCalibrations> calibrations);
    // Frames that come from now on are not taken; those taken are written, then the file is
    // finished. Returns at once. The first reason given is the one kept.
    void Stop(TRecordingEnd why = TRecordingEnd::Stopped);
    // Started and its file not yet finished.
    bool Running() const { return running_.load(); }
    RECORDING_STATUS Status() const;
    // How the last recording ended, once its file is finished (taken: a second call says none).
    std::optional<RECORDING_END> TakeEnd();
    // Waits until the last recording's file is finished.
    void WaitUntilFinished();
    // Called on the writer thread once a recording's end is there to take.
    void SetEndedCallback(std::function<void()> ended);

    // Any thread: a frame is wanted. Cheap enough to ask for every frame.
    bool Wanted() const { return accepting_.load(std::memory_order_relaxed); }
    // Any thread: the device's JPEG bytes of a frame, with the picture's tag, copied for the
    // writer. Dropped unless Wanted, and while the writer is too far behind.
    void AddFrame(std::uint32_t tag, std::span<const std::uint8_t> jpeg,
        Clock::time_point arrived = Clock::now());

private:
    struct FRAME {
        std::uint32_t Tag = 0;
        std::vector<std::uint8_t> Jpeg;
        Clock::time_point Arrived;
    };

    void Write(std::filesystem::path target, platform::TExisting existing,
        std::shared_ptr<const TCalibrations> calibrations);

    const TRecordingTiming timing_;
    const int ticksPerSecond_;

    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::deque<FRAME> queue_; // under lock_
    bool stopWanted_ = false; // under lock_
    TRecordingEnd why_ = TRecordingEnd::Stopped; // under lock_
    std::optional<RECORDING_END> end_; // under lock_
    std::function<void()> ended_; // under lock_

    std::atomic<bool> accepting_ { false };
    std::atomic<bool> running_ { false };
    std::atomic<std::int64_t> frames_ { 0 };
    std::atomic<std::uint64_t> bytes_ { 0 };
    std::atomic<std::int64_t> lengthMs_ { 0 };
    std::atomic<std::int64_t> dropped_ { 0 };
    std::thread writer_; // UI thread only
};
