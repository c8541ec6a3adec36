// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the parser fuzzer's long seeds: device streams longer than the receive ring, so the ring
// fills, wraps and refuses chunks, which short mutated inputs seldom reach. Each seed is the
// fuzzer's control byte and then well-formed messages (large pictures, catalogues, pings, payloads
// that hold headers) mixed with garbage. The output is the same on every run.
//
//   make_parser_seeds <folder>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "link/protocol.h"
#include "link/recv_buffer.h"
#include "link/serial_port.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The fuzzer's largest input (its -max_len).
constexpr std::size_t SeedSize = 262144;
// The most the receive ring holds.
constexpr std::size_t RingCapacity = RECV_BUFFER_SIZE - 1;
// The fuzzer pushes the stream in chunks of the pump's size.
constexpr std::size_t PassChunk = PumpReadBufferSize;

// Control byte: bits 0-2 show, store and store-next; bits 3-5 the index into the fuzzer's table
// of pump chunks per parse pass (0: one, 4: thirteen, 5: fourteen, 6: sixteen).
constexpr std::uint8_t Control(std::uint8_t flags, std::uint8_t lagIndex)
{
    return static_cast<std::uint8_t>(flags | (lagIndex << 3));
}

bool IsDeviceCode(std::uint8_t code)
{
    for (std::uint8_t known : { MSG_PING, MSG_CATALOGUE, MSG_PICTURE, MSG_PING_ACK, MSG_MEMORY_FULL,
             MSG_COMPLETE, MSG_DISCARD })
        if (code == known)
            return true;
    return false;
}

class TStream {
public:
    explicit TStream(std::uint32_t seed)
        : state_(seed)
    {
    }

    Bytes Out;

    // A fixed linear congruential sequence, so the seeds never change.
    std::uint32_t Next()
    {
        state_ = state_ * 1664525u + 1013904223u;
        return state_ >> 8;
    }

    void Append(std::span<const std::uint8_t> bytes)
    {
        Out.insert(Out.end(), bytes.begin(), bytes.end());
    }
    void U16(std::uint16_t value)
    {
        std::uint8_t out[2];
        WriteU16LE(out, value);
        Append(out);
    }
    void U32(std::uint32_t value)
    {
        std::uint8_t out[4];
        WriteU32LE(out, value);
        Append(out);
    }
    void Header(std::uint8_t code, std::uint16_t param = 0) { Append(FrameHeader(code, param)); }

    // n JPEG-looking bytes: noise, between start and end markers when there is room for them.
    void Jpeg(std::uint32_t n)
    {
        for (std::uint32_t i = 0; i < n; ++i) {
            std::uint8_t byte = static_cast<std::uint8_t>(Next());
            if (n >= 4 && (i == 0 || i == n - 2))
                byte = 0xFF;
            else if (n >= 4 && i == 1)
                byte = 0xD8;
            else if (n >= 4 && i == n - 1)
                byte = 0xD9;
            Out.push_back(byte);
        }
    }

    // claimed is the sub-header's N; it may differ from the n bytes that follow.
    void Picture(std::uint32_t n, std::uint32_t claimed)
    {
        Header(MSG_PICTURE, static_cast<std::uint16_t>(PICTURE_SUBHEADER_SIZE + n));
        U32(MakePictureTag(Next() & 0xFFFF, static_cast<std::uint8_t>(Next())));
        U32(claimed);
        Jpeg(n);
    }

    void Catalogue(std::uint16_t count, std::uint16_t entries)
    {
        Header(MSG_CATALOGUE, static_cast<std::uint16_t>(CATALOGUE_ENTRY_SIZE * entries + 1));
        U16(count);
        for (std::uint16_t i = 0; i < entries; ++i) {
            U32(MakePictureTag(i + 1u, static_cast<std::uint8_t>(0x20 + i % 16)));
            U32(20000 + Next() % 40000);
        }
    }

    // Noise with stray sync bytes, none of them followed by a code the host acts on, so the noise
    // is dropped byte by byte and never swallows what follows as a payload.
    void Garbage(std::uint32_t n)
    {
        for (std::uint32_t i = 0; i < n; ++i) {
            const std::uint32_t r = Next();
            std::uint8_t byte = r % 5 == 0 ? FRAME_SYNC : static_cast<std::uint8_t>(r >> 4);
            if (!Out.empty() && Out.back() == FRAME_SYNC && IsDeviceCode(byte))
                byte = 0x55;
            Out.push_back(byte);
        }
    }

private:
    std::uint32_t state_;
};

// A stream of mixed messages with pictures drawn from sizes; stops short of SeedSize. With a
// pass size, no message crosses the end of a parse pass: zeros fill up to it instead, so the pass
// ends with the ring holding only a few bytes rather than half a message, which would be given
// up and empty the ring. The ring's indices then go on from where they are, and wrap.
Bytes MixedStream(std::uint8_t control, std::uint32_t seed, std::span<const std::uint32_t> sizes,
    std::size_t passBytes = 0)
{
    TStream s(seed);
    s.Out.push_back(control);
    std::size_t turn = 0;
    for (;;) {
        const std::size_t mark = s.Out.size();
        const std::uint32_t n = sizes[turn % sizes.size()];
        switch (turn % 8) {
        case 0:
        case 2:
        case 5:
            s.Picture(n, n);
            break;
        case 1:
            s.Header(MSG_PING);
            s.Header(MSG_PING_ACK);
            s.Garbage(1 + s.Next() % 40);
            break;
        case 3:
            s.Catalogue(3, 3);
            s.Header(MSG_COMPLETE, 4);
            s.U32(0);
            break;
        case 4:
            // A payload that holds whole headers, which must not be parsed.
            s.Header(MSG_DISCARD, 12);
            s.Header(MSG_PING_ACK);
            s.Header(MSG_MEMORY_FULL);
            s.Header(MSG_COMPLETE, 4);
            break;
        case 6:
            s.Picture(n, n + 1); // claims one byte more than it carries
            s.Catalogue(70, 70);
            break;
        case 7:
            s.Garbage(100 + s.Next() % 3000);
            break;
        }
        // Byte 0 is the control byte; passes count from byte 1.
        const std::size_t passEnd
            = passBytes == 0 ? 0 : ((mark - 1) / passBytes + 1) * passBytes + 1;
        if (passBytes != 0 && s.Out.size() > passEnd) {
            s.Out.resize(mark);
            s.Out.resize(passEnd, 0);
        } else {
            ++turn;
        }
        if (s.Out.size() > SeedSize) {
            s.Out.resize(std::min(mark, SeedSize));
            break;
        }
    }
    return s.Out;
}

// One picture of the largest size per parse pass of passBytes, the rest of the pass a discarded
// payload and three stray bytes: the ring keeps its indices between passes, so later pictures are
// taken out across the end of its storage. A ping answer ends the stream.
Bytes LargestPictures(std::uint8_t control, std::uint32_t seed, std::size_t passBytes)
{
    TStream s(seed);
    s.Out.push_back(control);
    constexpr std::size_t Frame = FRAME_HEADER_SIZE + PICTURE_SUBHEADER_SIZE + PICTURE_MAX_JPEG;
    constexpr std::size_t Tail = 3;
    const std::size_t discarded = passBytes - Frame - FRAME_HEADER_SIZE - Tail;
    while (s.Out.size() + passBytes + FRAME_HEADER_SIZE <= SeedSize) {
        s.Picture(PICTURE_MAX_JPEG, PICTURE_MAX_JPEG);
        s.Header(MSG_DISCARD, static_cast<std::uint16_t>(discarded));
        s.Out.resize(s.Out.size() + discarded + Tail, 0);
    }
    s.Header(MSG_PING_ACK);
    return s.Out;
}

Bytes Truncated(Bytes bytes, std::size_t size)
{
    bytes.resize(std::min(bytes.size(), size));
    return bytes;
}

bool Write(const std::string& path, const Bytes& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const std::uint32_t large[] = { 30000, 65527, 12000, 9990, 0, 40000, 1, 20000 };
    const std::uint32_t small[] = { 900, 3000, 7, 5000, 12000, 64 };
    struct SEED {
        const char* Name;
        Bytes Content;
    };
    const SEED seeds[] = {
        // The parser keeps up: pictures larger than a pump chunk are given up half-received.
        { "long_stream_keeps_up", MixedStream(Control(7, 0), 1, small) },
        // 13 chunks per pass: the ring nearly fills, and its indices wrap.
        { "long_stream_ring_fills", MixedStream(Control(3, 4), 2, large, 13 * PassChunk) },
        // 14 chunks: the last one of each pass is refused and lost, cutting messages apart.
        { "long_stream_ring_refuses", MixedStream(Control(1, 5), 3, large) },
        // 13 chunks and a last short one of 1071 bytes: the ring holds its most, 131071 bytes.
        { "stream_fills_ring_exactly",
            Truncated(MixedStream(Control(0, 5), 5, large), 1 + RingCapacity) },
        { "largest_pictures_ring_wraps", LargestPictures(Control(2, 4), 4, 13 * PassChunk) },
    };
    for (const SEED& seed : seeds) {
        if (!Write(folder + "/" + seed.Name, seed.Content)) {
            std::fprintf(stderr, "cannot write %s/%s\n", folder.c_str(), seed.Name);
            return 1;
        }
    }
    return 0;
}
