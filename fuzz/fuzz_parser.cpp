// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary device bytes through the framer alone, then through the receive ring and the
// receive thread's parser. Besides the sanitizers' findings, it traps when a verdict makes no
// progress or reaches past its bytes, or when the ring or the catalogue leaves its bounds.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "link/data_proc_thread.h"
#include "link/framer.h"
#include "link/link_state.h"
#include "link/recv_buffer.h"
#include "link/serial_port.h"

namespace {

// Reads every byte it is handed, so an overrun of PictureData shows up under ASan.
class TTouchingSink final : public TPictureSink {
public:
    void ShowLiveFrame(std::uint32_t, std::span<const std::uint8_t> jpeg) override { Touch(jpeg); }
    void AppendToPictureList(std::uint32_t, std::span<const std::uint8_t> jpeg) override
    {
        Touch(jpeg);
    }
    void AppendToSnapshotList(
        std::uint32_t, std::uint32_t, std::span<const std::uint8_t> jpeg) override
    {
        Touch(jpeg);
    }

private:
    void Touch(std::span<const std::uint8_t> jpeg)
    {
        if (jpeg.size() > PICTURE_DATA_SIZE)
            __builtin_trap();
        copy_.assign(jpeg.begin(), jpeg.end());
    }
    std::vector<std::uint8_t> copy_;
};

// Pump chunks pushed between two parse passes. One is a parser that keeps up; 13 fill the ring
// to 130000 bytes; from 14 on the ring refuses chunks, which the pump then drops.
constexpr std::array<int, 8> ChunksPerParsePass { 1, 2, 4, 7, 13, 14, 16, 64 };

void CheckInvariants(const TLinkState& link)
{
    const RECV_BUFFER& ring = link.RecvBuffer;
    const std::uint32_t used = Count(ring);
    if (used >= RECV_BUFFER_SIZE || ring.WriteIndex >= RECV_BUFFER_SIZE
        || ring.ReadIndex >= RECV_BUFFER_SIZE
        || ring.WriteIndex != (ring.ReadIndex + used) % RECV_BUFFER_SIZE)
        __builtin_trap();
    if (link.CatalogueCount.load() > CATALOGUE_MAX_ENTRIES)
        __builtin_trap();
}

// A chunk goes in whole or, when it does not fit, not at all.
void CheckPush(TLinkState& link, std::span<const std::uint8_t> piece)
{
    const std::uint32_t before = Count(link.RecvBuffer);
    const std::uint32_t pushed = Push(link.RecvBuffer, piece);
    const bool fits = piece.size() <= RECV_BUFFER_SIZE - 1 - before;
    if (pushed != (fits ? piece.size() : 0) || Count(link.RecvBuffer) != before + pushed)
        __builtin_trap();
    CheckInvariants(link);
}

// One microscope's receiving half, made afresh for every input so nothing of the last one
// (a catalogue, a half-taken message) carries over: its link, a port that is never opened (the
// parser's ping answers go nowhere) and a receive thread that is never started.
struct TReceivingParts {
    TTouchingSink Sink;
    TLinkState Link;
    TSerialPort Port { Link };
    // No memory-full notice, so nothing prints or waits.
    TDataProcThread Parser { Link, Port, &Sink };
};

// Frames a whole stream as both ends do: every verdict but the last moves on, a message never
// reaches past the bytes it was given, and only the tail of the stream can ask for more.
void CheckFramer(std::span<const std::uint8_t> stream, const FRAME_RULES& rules)
{
    for (;;) {
        const FRAME frame = FindFrame(stream, rules);
        if (frame.Verdict == TFrameVerdict::NeedMore) {
            if (frame.Count == 0)
                __builtin_trap();
            return;
        }
        if (frame.Count == 0 || frame.Count > stream.size())
            __builtin_trap();
        if (frame.Verdict == TFrameVerdict::Message) {
            if (frame.Payload.data() != stream.data() + FRAME_HEADER_SIZE
                || FRAME_HEADER_SIZE + frame.Payload.size() != frame.Count)
                __builtin_trap();
            const PICTURE_PAYLOAD picture = ReadPicturePayload(frame.Payload);
            if (picture.Whole
                && picture.Jpeg.data() + picture.Jpeg.size()
                    > frame.Payload.data() + frame.Payload.size())
                __builtin_trap();
            const CATALOGUE_PAYLOAD catalogue = ReadCataloguePayload(frame.Payload);
            if (catalogue.Records.size() != catalogue.Entries * CATALOGUE_ENTRY_SIZE)
                __builtin_trap();
        }
        stream = stream.subspan(frame.Count);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The first byte picks which frame flags are set and how far the parser lags behind the
    // pump; the rest is the stream from the device.
    if (size == 0)
        return 0;
    const auto parts = std::make_unique<TReceivingParts>();
    TLinkState& link = parts->Link;
    TDataProcThread& parser = parts->Parser;
    // A payload that is not all there is given up at once instead of after seconds.
    parser.SetStallLimit(0, std::chrono::milliseconds(0));
    link.ShowFrames = (data[0] & 1) != 0;
    link.StoreFrames = (data[0] & 2) != 0;
    link.StoreNextFrame = (data[0] & 4) != 0;
    const int chunksPerPass = ChunksPerParsePass[(data[0] >> 3) & 7];
    std::span<const std::uint8_t> stream(data + 1, size - 1);
    CheckFramer(stream, DeviceFrames);
    CheckFramer(stream, HostFrames);

    // Pushed in pump-sized chunks, parsed after every few, as the pump and the thread would.
    while (!stream.empty()) {
        for (int i = 0; i < chunksPerPass && !stream.empty(); ++i) {
            const std::span<const std::uint8_t> piece
                = stream.first(std::min(PumpReadBufferSize, stream.size()));
            stream = stream.subspan(piece.size());
            std::lock_guard guard(link.RecvLock);
            CheckPush(link, piece);
        }
        while (parser.ParseOne())
            CheckInvariants(link);
        CheckInvariants(link);
    }
    if (parser.PictureSize > PICTURE_DATA_SIZE)
        __builtin_trap();
    return 0;
}
