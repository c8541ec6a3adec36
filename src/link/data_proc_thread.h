// SPDX-License-Identifier: GPL-3.0-or-later
// The receive thread: turns the bytes in RecvBuffer into device messages and acts on each.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>

#include "link/framer.h"
#include "link/link_state.h"
#include "link/picture_sink.h"
#include "link/protocol.h"
#include "platform/tthread.h"

class TSerialPort;

class TDataProcThread : public TThread {
public:
    // Parses link's RecvBuffer and sets its flags; answers the device's pings through port.
    // sink receives every picture; null drops them (they stay in PictureData). memoryFull is
    // called on the receive thread when the device says its memory is full; the layers above
    // decide what the user sees.
    TDataProcThread(TLinkState& link, TSerialPort& port, TPictureSink* sink = nullptr,
        std::function<void()> memoryFull = {});
    ~TDataProcThread() override;

    // One step of the parser: handles one message or drops what FindFrame says to drop. False
    // when there was nothing to examine. Only the receive thread calls it (tests may call it on
    // a thread that was never started).
    bool ParseOne();

    // A payload is given up when no new byte has come for rounds * round (500 * 10 ms by
    // default, 5 s). Tests and the fuzzer shorten it; it counts from the next payload on.
    void SetStallLimit(int rounds, std::chrono::milliseconds round)
    {
        stallLimit_.store(
            std::chrono::duration_cast<std::chrono::steady_clock::duration>(rounds * round)
                .count());
    }

    // The last picture received; overwritten by the next. Touched by the receive thread only.
    std::uint32_t PictureTag = 0;
    std::uint32_t PictureSize = 0;
    std::array<std::uint8_t, PICTURE_DATA_SIZE> PictureData {};

protected:
    void Execute() override;

private:
    // Moves count payload bytes from the ring behind the header in message_, waiting for them
    // as they stream in. A stalled payload leaves TransferResult at 2 and returns false; a
    // discarded one returns false and leaves the verdict to whoever asked for the discard.
    bool TakePayload(std::uint32_t count);
    // Sleeps until a header's worth of bytes, a discard or Stop.
    void WaitForNewBytes();
    void Dispatch(const FRAME& frame);
    // Notes the bytes skipped since the last frame and starts counting again.
    void NoteSkipped(const char* where);
    // The receive thread's verdict on a picture: only the picture a download waits for, any
    // picture when it waits for none, no picture while a catalogue is awaited.
    void SetPictureVerdict(std::uint32_t tag, std::uint8_t result);

    void HandleMemoryFull();
    void HandleCatalogue(std::span<const std::uint8_t> payload);
    void HandlePicture(std::span<const std::uint8_t> payload);

    TLinkState& link_;
    TSerialPort& port_;
    TPictureSink* sink_;
    std::function<void()> memoryFull_;
    // In steady_clock ticks; atomic, as a test may shorten it while the thread runs.
    std::atomic<std::chrono::steady_clock::rep> stallLimit_ {
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::milliseconds(5000))
            .count()
    };
    // Bytes skipped in search of a frame since the last one was found (receive thread only).
    std::uint64_t skipped_ = 0;
    // The message being taken: the largest is a catalogue, a header and 65536 payload bytes.
    std::array<std::uint8_t, FRAME_HEADER_SIZE + 0x10000> message_ {};
};
