// SPDX-License-Identifier: GPL-3.0-or-later
// The virtual microscope as a pure state machine over bytes: host bytes go in (in any chunks),
// device bytes come out of a queue. No I/O of its own apart from the optional log file, and the
// clock is passed in, so tests drive it on canned bytes; TSimRunner connects it to a pty.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <fstream>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "link/protocol.h"
#include "specimen.h"

using SimClock = std::chrono::steady_clock;

// A message from the host as the device took it off the line.
struct HOST_MESSAGE {
    std::uint8_t Code = 0;
    std::uint16_t Param = 0;
    std::vector<std::uint8_t> Payload; // GET_PICTURE / DELETE_PICTURE argument; empty otherwise
};

struct STORED_PICTURE {
    std::uint32_t Tag = 0; // number and zoom code
    std::vector<std::uint8_t> Jpeg;
};

// Ways the device misbehaves, for testing the host.
enum class TFault {
    StallPayload, // a picture frame: header and part of the payload, then nothing more
    SkipAnswer, // a request goes unanswered (see SkipAnswersTo for one code only)
    Garbage, // junk bytes before a frame
    CorruptJpeg, // a picture whose bytes are not a JPEG; lengths consistent
    LengthTooLong, // a picture frame whose N exceeds L - 8
    LengthTooShort, // a picture frame whose N is below L - 8 (all L bytes still sent)
    OversizedCatalogue, // a catalogue announcing more than 64 entries (all sent)
    CatalogueCountTooHigh, // a catalogue whose count names more entries than it carries
};
inline constexpr int FaultKinds = 8;
// Passed as a count: the fault applies every time until switched off.
inline constexpr int FaultAlways = -1;

const char* FaultName(TFault fault);

struct MICROSCOPE_SETTINGS {
    std::size_t Capacity = 32; // pictures the memory holds
    SimClock::duration PingEvery = std::chrono::seconds(7); // while connected; zero: never
    double FrameRate = 10; // live frames per second at most; 0: as fast as the line takes
    int StreamQuality = 60;
    // After a stalled live frame the stream holds off this long, so the host sees the stall.
    SimClock::duration StallPause = std::chrono::seconds(6);
    // A stalled picture frame stops after this many payload bytes (capped at all but the last);
    // 0: half way through its picture.
    std::size_t StallAfterBytes = 0;
    std::string LogPath; // text log of every message in and out; empty: none
    // Camera pictures carry the low 16 bits of their frame number (frame_stamp.h).
    bool StampFrames = false;
    // Streaming from the start, as a microscope that an earlier run left in the live view: only
    // MSG_STREAM_STOP ends it.
    bool StreamingAtStart = false;
    // Every whole live frame's JPEG bytes are kept as made, before any fault (LiveJpegsSent): for
    // tests that compare what the host kept with what it was sent.
    bool KeepLiveJpegs = false;
    // The size of snapshots; the generated stored pictures are made at it too. Live frames stay
    // 320 x 240, as the microscope streams them.
    int PictureWidth = PICTURE_WIDTH;
    int PictureHeight = PICTURE_HEIGHT;
};

class TMicroscopeModel {
public:
    explicit TMicroscopeModel(MICROSCOPE_SETTINGS settings = {});
    TMicroscopeModel(const TMicroscopeModel&) = delete;
    TMicroscopeModel& operator=(const TMicroscopeModel&) = delete;

    // Why the log file could not be opened; empty when it is open or none was asked for.
    const std::string& LogError() const { return logError_; }

    // The stored pictures. A generated set: count pictures of the specimen at several zooms.
    static std::vector<STORED_PICTURE> GeneratedPictures(
        int count = 5, int width = PICTURE_WIDTH, int height = PICTURE_HEIGHT);
    // Every *.jpg / *.jpeg of a folder, sorted by name, numbered from 1, with zoom codes in a
    // repeating pattern over modes 0 and 2. Files too large for one frame are left out and
    // named in skipped. False with error when the folder cannot be read.
    static bool LoadPictures(const std::string& folder, std::vector<STORED_PICTURE>& pictures,
        std::vector<std::string>& skipped, std::string& error);
    void SetPictures(std::vector<STORED_PICTURE> pictures);
    std::vector<STORED_PICTURE> Pictures() const;

    // Transport side.
    void Feed(std::span<const std::uint8_t> bytes, SimClock::time_point now);
    // Lets time pass: live frames and the device's own pings.
    void Tick(SimClock::time_point now);
    // Removes and returns up to maxBytes of queued device-to-host bytes.
    std::vector<std::uint8_t> TakeOutput(std::size_t maxBytes);
    std::size_t QueuedOutput() const;
    // True once the cable is to be pulled; the transport does it when the queue is empty.
    bool HangUpDue() const;

    // What the host did.
    std::vector<HOST_MESSAGE> Received() const;
    std::size_t CountReceived(std::uint8_t code) const;
    // The bytes of the last complete upload (empty before any).
    std::vector<std::uint8_t> LastUpload() const;
    std::size_t UploadsStored() const;
    int PingsSent() const;
    int PingsAnswered() const; // device pings the host acknowledged
    // Waits until condition holds or the timeout passes; condition may call the accessors
    // above. True when it held.
    bool WaitFor(const std::function<bool()>& condition, SimClock::duration timeout) const;

    // Device state.
    bool Connected() const;
    bool Streaming() const;
    std::uint8_t ZoomCode() const;
    double PanX() const;
    double PanY() const;
    std::uint32_t FramesSent() const; // live frames and snapshots
    // The live frames whose last byte lies within the first bytesTaken bytes ever taken from the
    // output (the transport passes what it has written so far), in order, each reported once.
    // Stalled frames, whose last byte never goes, are not reported.
    std::vector<std::uint32_t> LiveFramesEndingWithin(std::uint64_t bytesTaken);
    // With KeepLiveJpegs: the JPEG bytes of every whole live frame queued so far, in order.
    std::vector<std::vector<std::uint8_t>> LiveJpegsSent() const;

    // Faults, settable at any time. times: how many more frames it hits, FaultAlways, or 0 off.
    void SetFault(TFault fault, int times);
    int FaultLeft(TFault fault) const;
    // SkipAnswer applies only to answers to this host code; 0 to any.
    void SkipAnswersTo(std::uint8_t code);
    // Pulls the cable once this many more frames have been queued; 0 never.
    void HangUpAfterFrames(int frames);
    void HangUpNow();
    // Frames the host must survive.
    void SendDiscard(std::uint16_t length);
    void SendComplete();

private:
    enum class TInput { Frames, Upload, SkipUpload };

    void ParseInput(SimClock::time_point now);
    void Handle(const HOST_MESSAGE& message, SimClock::time_point now);
    bool AnswerSkipped(std::uint8_t requestCode);
    void AnswerCatalogue();
    void AnswerPicture(std::uint32_t number);
    void StoreUpload();
    void QueueFrame(std::uint8_t code, std::uint16_t param, std::span<const std::uint8_t> payload,
        std::size_t payloadBytesSent);
    // A MSG_PICTURE with the picture faults applied. False when it was stalled.
    bool QueuePicture(std::uint32_t tag, std::span<const std::uint8_t> jpeg);
    // The camera's picture now: a live frame, or at another size a still.
    std::vector<std::uint8_t> LiveJpeg(std::uint32_t frame, SimClock::time_point now,
        int width = PICTURE_WIDTH, int height = PICTURE_HEIGHT);
    bool TakeFault(TFault fault);
    std::uint8_t ZoomCodeLocked() const;
    void Log(const std::string& line);
    void Changed();

    MICROSCOPE_SETTINGS settings_;

    mutable std::mutex lock_; // guards everything below
    mutable std::condition_variable changed_;
    std::uint64_t changeCount_ = 0;

    std::vector<STORED_PICTURE> pictures_;
    std::uint32_t nextPictureNumber_ = 1;

    std::vector<std::uint8_t> input_;
    TInput inputState_ = TInput::Frames;
    std::size_t uploadExpected_ = 0;
    std::size_t uploadSkipLeft_ = 0;
    std::vector<std::uint8_t> upload_;
    std::vector<std::uint8_t> lastUpload_;
    std::size_t uploadsStored_ = 0;
    std::vector<HOST_MESSAGE> received_;

    std::deque<std::uint8_t> output_;
    // Bytes ever queued for output, less any thrown away unsent.
    std::uint64_t outputQueued_ = 0;
    struct LIVE_FRAME_END {
        std::uint32_t Number;
        std::uint64_t EndOffset; // in outputQueued_ counting
    };
    std::deque<LIVE_FRAME_END> liveFrameEnds_;
    std::vector<std::vector<std::uint8_t>> liveJpegsSent_;

    bool connected_ = false;
    bool streaming_ = false;
    int zoomMode_ = 0; // 0 or 2
    int zoomStep_ = 0; // 0..15
    double panX_ = 0, panY_ = 0; // mm
    std::uint32_t frameNumber_ = 0;
    SimClock::time_point epoch_ {};
    bool started_ = false;
    SimClock::time_point nextFrameAt_ {};
    SimClock::time_point nextPingAt_ {};
    bool pingOutstanding_ = false;
    int pingsSent_ = 0;
    int pingsAnswered_ = 0;

    std::array<int, FaultKinds> faults_ {};
    std::uint8_t skipCode_ = 0;
    int framesUntilHangUp_ = 0;
    bool hangUpDue_ = false;

    const SimClock::time_point logEpoch_;
    std::ofstream log_;
    std::string logError_;
};
