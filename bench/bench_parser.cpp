// SPDX-License-Identifier: GPL-3.0-or-later
// Receive-path throughput: a realistic device stream (8 KB picture frames mixed with short
// messages) pushed through RecvBuffer in pump-sized chunks by one thread and parsed by the
// receive thread's parser on another; then the framer alone over the same bytes in memory. Prints
// MB/s and the ratio to the 11520 bytes/s of the serial line.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <span>
#include <thread>
#include <vector>

#include "link/data_proc_thread.h"
#include "link/framer.h"
#include "link/link_state.h"
#include "link/recv_buffer.h"
#include "link/serial_port.h"

namespace {

constexpr double LineBytesPerSecond = 11520.0;
constexpr std::size_t PictureBytes = 8 * 1024;
constexpr std::size_t PumpChunk = 10000;

void Append(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> bytes)
{
    out.insert(out.end(), bytes.begin(), bytes.end());
}

// One cycle of what a streaming, downloading microscope sends: a picture, a catalogue now and
// then, transfer-complete and discard frames, and a ping answer.
std::vector<std::uint8_t> MakeStream(std::size_t cycles)
{
    std::vector<std::uint8_t> stream;
    std::vector<std::uint8_t> jpeg(PictureBytes);
    for (std::size_t i = 0; i < jpeg.size(); ++i)
        jpeg[i] = static_cast<std::uint8_t>(i * 131u + 7u);
    for (std::size_t cycle = 0; cycle < cycles; ++cycle) {
        std::array<std::uint8_t, PICTURE_SUBHEADER_SIZE> subheader {};
        WriteU32LE(subheader, MakePictureTag(static_cast<std::uint32_t>(cycle), 0x25));
        WriteU32LE(std::span(subheader).subspan(4), PictureBytes);
        Append(stream, FrameHeader(MSG_PICTURE, PICTURE_SUBHEADER_SIZE + PictureBytes));
        Append(stream, subheader);
        Append(stream, jpeg);
        Append(stream, FrameHeader(MSG_PING_ACK));
        const std::array<std::uint8_t, 4> unused { 1, 2, 3, 4 };
        Append(stream, FrameHeader(MSG_COMPLETE, 4));
        Append(stream, unused);
        Append(stream, FrameHeader(MSG_DISCARD, 3));
        Append(stream, std::span(unused).first(3));
        if (cycle % 8 == 0) {
            std::array<std::uint8_t, 2 + 3 * CATALOGUE_ENTRY_SIZE> catalogue {};
            WriteU16LE(catalogue, 3);
            for (std::uint32_t entry = 0; entry < 3; ++entry) {
                WriteU32LE(std::span(catalogue).subspan(2 + entry * 8), entry + 1);
                WriteU32LE(std::span(catalogue).subspan(6 + entry * 8), 40000);
            }
            Append(stream, FrameHeader(MSG_CATALOGUE, catalogue.size() - 1));
            Append(stream, catalogue);
        }
    }
    return stream;
}

// A pump thread pushes the stream in read-sized chunks whenever the ring has room, as PumpPort
// does; this thread parses until everything is consumed. Returns the seconds it took.
double RunOnce(TLinkState& link, TDataProcThread& parser, std::span<const std::uint8_t> stream)
{
    std::atomic<bool> pumped { false };
    const auto start = std::chrono::steady_clock::now();
    std::thread pump([stream, &pumped, &link]() mutable {
        while (!stream.empty()) {
            const auto piece = stream.first(std::min(PumpChunk, stream.size()));
            bool taken = false;
            {
                std::lock_guard guard(link.RecvLock);
                taken = Push(link.RecvBuffer, piece) == piece.size();
            }
            if (!taken) {
                std::this_thread::yield(); // ring full: the parser is behind
                continue;
            }
            link.RecvDataArrived.notify_all();
            stream = stream.subspan(piece.size());
        }
        pumped = true;
    });
    while (!pumped.load() || Count(link.RecvBuffer) != 0)
        parser.ParseOne();
    pump.join();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return took.count();
}

// The framer alone over the stream in memory; the messages found, or 0 when it stalled.
std::size_t FrameOnce(std::span<const std::uint8_t> stream)
{
    std::size_t messages = 0;
    while (!stream.empty()) {
        const FRAME frame = FindFrame(stream);
        if (frame.Verdict == TFrameVerdict::NeedMore)
            return 0;
        messages += frame.Verdict == TFrameVerdict::Message;
        stream = stream.subspan(frame.Count);
    }
    return messages;
}

} // namespace

int main()
{
    const std::vector<std::uint8_t> stream = MakeStream(4096); // about 34 MB
    TLinkState link;
    TSerialPort port(link); // never opened
    // Never started: ParseOne runs on this thread, pictures are kept only.
    TDataProcThread parser(link, port);

    constexpr int Runs = 7;
    std::vector<double> seconds;
    for (int run = 0; run < Runs; ++run) {
        seconds.push_back(RunOnce(link, parser, stream));
        if (Count(link.RecvBuffer) != 0 || parser.PictureSize != PictureBytes) {
            std::fprintf(stderr, "parser did not consume the stream\n");
            return 1;
        }
    }
    std::sort(seconds.begin(), seconds.end());
    const double median = seconds[Runs / 2];
    const double bytesPerSecond = static_cast<double>(stream.size()) / median;
    std::printf(
        "receive parser: %zu bytes per run, %d runs, median %.3f s\n", stream.size(), Runs, median);
    std::printf("throughput: %.1f MB/s, %.0f times the 11520 bytes/s line rate (goal 20000)\n",
        bytesPerSecond / 1e6, bytesPerSecond / LineBytesPerSecond);

    std::vector<double> framing;
    std::size_t messages = 0;
    for (int run = 0; run < Runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        messages = FrameOnce(stream);
        framing.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (messages == 0) {
            std::fprintf(stderr, "the framer did not get through the stream\n");
            return 1;
        }
    }
    std::sort(framing.begin(), framing.end());
    // It steps from header to header without reading payloads, so messages per second is the
    // figure, not bytes.
    std::printf("framer alone: %zu messages per run, median %.1f us, %.1f million messages per "
                "second\n",
        messages, framing[Runs / 2] * 1e6, static_cast<double>(messages) / framing[Runs / 2] / 1e6);
    return 0;
}
