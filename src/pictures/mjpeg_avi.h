// SPDX-License-Identifier: GPL-3.0-or-later
// Motion-JPEG in AVI: the device's JPEG bytes copied into the file as they came, never decoded
// or encoded again, each at its place in time, with the index players seek by. The container is
// libavformat's "avi" muxer; its writes go to a platform::TGrowingFile, so the file takes its
// name only when it is finished and a full disk still leaves room for the index and header.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include <QSize>

#include "platform/file_write.h"

struct AVFormatContext;
struct AVIOContext;
struct AVPacket;

// What goes into the file's header besides the frames.
struct AVI_HEADER {
    QSize FrameSize; // of the first frame; players size their window by it
    // Ticks per second of the time base: a frame's time is a whole number of ticks.
    int TicksPerSecond = 30;
    std::string Title; // UTF-8, INFO/INAM
    std::string Comment; // UTF-8, INFO/ICMT
};

class TMjpegAviWriter {
public:
    TMjpegAviWriter();
    ~TMjpegAviWriter(); // an unfinished file is removed
    TMjpegAviWriter(const TMjpegAviWriter&) = delete;
    TMjpegAviWriter& operator=(const TMjpegAviWriter&) = delete;

    // Creates the file (under a temporary name beside target) and writes its header.
    [[nodiscard]] platform::FILE_WRITE_RESULT Open(
        const std::filesystem::path& target, const AVI_HEADER& header);
    // One JPEG frame at tick (in the header's ticks, counted from 0 at the first frame; each
    // later than the one before). The ticks between two frames become empty chunks, AVI being
    // of a constant rate: a player shows the frame before for as long.
    [[nodiscard]] platform::FILE_WRITE_RESULT WriteFrame(
        std::span<const std::uint8_t> jpeg, std::int64_t tick);
    // Writes the index and the header's sizes, then gives the file the target's name (never
    // replacing a file unless existing says so).
    [[nodiscard]] platform::FILE_WRITE_RESULT Finish(platform::TExisting existing);
    // Removes the unfinished file.
    void Abandon();

    bool IsOpen() const { return format_ != nullptr; }
    // The disk filled up: the reserve kept for the file's end was taken, or could not be grown
    // for the frames to come. Finish now; the reserve holds the end of the file so far.
    bool DiskFull() const { return file_.ReserveSpent() || reserveShort_; }
    // What the file holds so far, in bytes, and the frames written.
    std::uint64_t Size() const { return size_; }
    std::int64_t Frames() const { return frames_; }
    // Finished whole but left under its temporary name, which another file took meanwhile.
    const std::filesystem::path& KeptAs() const { return file_.KeptAs(); }
    std::int64_t LastTick() const { return lastTick_; }

    // The disk space kept back for the end of the file at tick: the index has an entry for every
    // tick, empty or not.
    static std::uint64_t ReserveFor(std::int64_t tick);
    // What Open keeps back before it writes anything: a disk with less room gets no file.
    static std::uint64_t OpeningReserve();

private:
    static int WritePacket(void* opaque, std::uint8_t* data, int size);
    static std::int64_t SeekTo(void* opaque, std::int64_t offset, int whence);
    platform::FILE_WRITE_RESULT LibraryFailure(int error) const;
    void KeepReserve();
    void Close();

    platform::TGrowingFile file_;
    AVFormatContext* format_ = nullptr;
    AVIOContext* io_ = nullptr;
    AVPacket* packet_ = nullptr;
    int ticksPerSecond_ = 30;
    // The first write that failed; the library only says that one did.
    platform::FILE_WRITE_RESULT writeFailure_;
    std::uint64_t position_ = 0;
    std::uint64_t size_ = 0;
    std::int64_t frames_ = 0;
    std::int64_t lastTick_ = -1;
    bool reserveShort_ = false;
};
