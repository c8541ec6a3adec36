// The receive thread: turns the bytes in RecvBuffer into device messages and acts on each.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>

#include "link/picture_sink.h"
#include "link/protocol.h"
#include "platform/tthread.h"

class TDataProcThread : public TThread {
public:
    // sink receives every picture; null drops them (they stay in PictureData). memoryFull is
    // called on the receive thread when the device says its memory is full; the layers above
    // decide what the user sees.
    explicit TDataProcThread(TPictureSink* sink = nullptr, std::function<void()> memoryFull = {});
    ~TDataProcThread() override;

    // One step of the parser: handles one message or drops one byte. False when there was
    // nothing to examine. Only the receive thread calls it (tests may call it on a thread
    // that was never started).
    bool ParseOne();

    // A payload is given up after more than `rounds` waits of `round` each without a new byte
    // (500 rounds of 10 ms by default, about 5 s). Tests and the fuzzer shorten it.
    void SetStallLimit(int rounds, std::chrono::milliseconds round)
    {
        stallRounds_ = rounds;
        stallRound_ = round;
    }

    // The last picture received; overwritten by the next. Touched by the receive thread only.
    std::uint32_t PictureTag = 0;
    std::uint32_t PictureSize = 0;
    std::array<std::uint8_t, PICTURE_DATA_SIZE> PictureData {};

protected:
    void Execute() override;

private:
    enum class TPayloadWait { Ready, Stalled, Discarded };
    TPayloadWait WaitForBytes(std::uint32_t count);
    void SkipHeader();
    // Takes the header off the ring and waits for its payload. A stalled payload leaves
    // TransferResult at 2 and returns false; a discarded one returns false and leaves the verdict
    // to whoever asked for the discard.
    bool TakeHeaderAwaitPayload(std::uint32_t payload);
    // The receive thread's verdict on a picture: only the picture a download waits for, or any
    // picture when it waits for none.
    void SetPictureVerdict(std::uint32_t tag, std::uint8_t result);
    // The same, then drops the payload unread.
    bool DropPayload(std::uint16_t length);
    void WaitForNewBytes();

    void HandlePingAck();
    void HandlePing();
    void HandleCatalogue(std::uint16_t length);
    void HandlePicture(std::uint16_t length);
    void HandleMemoryFull();
    void HandleComplete(std::uint16_t length);
    void HandleDiscard(std::uint16_t length);

    TPictureSink* sink_;
    std::function<void()> memoryFull_;
    int stallRounds_ = 500;
    std::chrono::milliseconds stallRound_ { 10 };
    int idleCounter_ = 0;
};
