// SPDX-License-Identifier: GPL-3.0-or-later
#include "pictures/avi_reading.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <QString>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

// Owns the demuxer context, so that every early return in ReadAvi and FrameAfterSeek still closes
// it through avformat_close_input.
struct INPUT {
    AVFormatContext* Format = nullptr;
    ~INPUT() { avformat_close_input(&Format); }
};

// Turns a negative libav error code into libav's own message for it, which is used in the Error
// text.
std::string Text(int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

// Gives an empty string when the key is absent from the metadata.
std::string Tag(AVDictionary* metadata, const char* key)
{
    const AVDictionaryEntry* entry = av_dict_get(metadata, key, nullptr, 0);
    return entry ? entry->value : "";
}

} // namespace

AVI_CONTENT ReadAvi(const std::filesystem::path& file)
{
    AVI_CONTENT content;
    INPUT input;
    int error = avformat_open_input(&input.Format, file.c_str(), nullptr, nullptr);
    if (error < 0) {
        content.Error = "open: " + Text(error);
        return content;
    }
    if (input.Format->nb_streams != 1) {
        content.Error = "streams: " + std::to_string(input.Format->nb_streams);
        return content;
    }
    AVStream* stream = input.Format->streams[0];
    content.Codec = avcodec_get_name(stream->codecpar->codec_id);
    content.Width = stream->codecpar->width;
    content.Height = stream->codecpar->height;
    // A time base of 1/25 gives 25. Any other numerator, for example 2/50, gives -2, so the sign
    // tells a whole-number rate from the rest.
    content.TicksPerSecond
        = stream->time_base.num == 1 ? stream->time_base.den : -stream->time_base.num;
    content.Title = Tag(input.Format->metadata, "title");
    content.Comment = Tag(input.Format->metadata, "comment");
    content.IndexEntries = avformat_index_get_entries_count(stream);
    content.Duration = stream->duration;
    // Each packet is unreffed after its bytes are copied, so the one allocated packet is reused
    // across the whole loop.
    AVPacket* packet = av_packet_alloc();
    while ((error = av_read_frame(input.Format, packet)) >= 0) {
        // Empty packets are skipped, so Frames and Ticks stay the same length and each tick pairs
        // with the frame at its index. The pts is used when it is set, otherwise the dts.
        if (packet->size > 0) {
            content.Frames.emplace_back(packet->data, packet->data + packet->size);
            content.Ticks.push_back(packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts);
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    // The read loop ends on the first negative code. Only end of file counts as success; for any
    // other code the error is recorded and the frames read before it are kept.
    if (error != AVERROR_EOF)
        content.Error = "read: " + Text(error);
    return content;
}

// Gives the first non-empty packet read after seeking stream 0 to the tick. It gives nullopt when
// the open or the seek fails, or when no such packet comes.
std::optional<std::vector<std::uint8_t>> FrameAfterSeek(
    const std::filesystem::path& file, std::int64_t tick)
{
    INPUT input;
    if (avformat_open_input(&input.Format, file.c_str(), nullptr, nullptr) < 0)
        return std::nullopt;
    if (av_seek_frame(input.Format, 0, tick, 0) < 0)
        return std::nullopt;
    AVPacket* packet = av_packet_alloc();
    std::optional<std::vector<std::uint8_t>> frame;
    while (!frame && av_read_frame(input.Format, packet) >= 0) {
        if (packet->size > 0)
            frame.emplace(packet->data, packet->data + packet->size);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    return frame;
}

// Parses the file's bytes directly rather than through libav. It gives an empty list when the
// header is not RIFF/AVI or the first RIFF has no idx1 chunk.
std::vector<std::uint32_t> IndexChunkSizes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes { std::istreambuf_iterator<char>(in), {} };
    // Reads a little-endian 32-bit value: the bytes 10 00 00 00 give 16.
    const auto u32 = [&bytes](std::size_t at) {
        std::uint32_t value = 0;
        for (int i = 3; i >= 0; --i)
            value = value << 8 | std::uint8_t(bytes[at + std::size_t(i)]);
        return value;
    };
    std::vector<std::uint32_t> sizes;
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0
        || std::memcmp(bytes.data() + 8, "AVI ", 4) != 0)
        return sizes;
    // The RIFF size counts from byte 8, so the RIFF ends at 8 plus that size. The end is clamped
    // to the file's length so a truncated file is never read past its end.
    const std::size_t riffEnd = std::min<std::size_t>(bytes.size(), 8 + std::size_t(u32(4)));
    // The chunks of the first RIFF, each padded to an even size.
    for (std::size_t at = 12; at + 8 <= riffEnd;) {
        const std::uint32_t size = u32(at + 4);
        if (std::memcmp(bytes.data() + at, "idx1", 4) == 0) {
            // Each idx1 entry is 16 bytes long, and its size field sits at offset 12. Entries stop
            // at whichever comes first, the chunk's end or the RIFF's end.
            for (std::size_t entry = at + 8; entry + 16 <= at + 8 + size && entry + 16 <= riffEnd;
                 entry += 16)
                sizes.push_back(u32(entry + 12));
            return sizes;
        }
        // An odd size takes one pad byte. A chunk of 13 bytes therefore advances 8 + 13 + 1 = 22
        // bytes.
        at += 8 + size + (size & 1);
    }
    return sizes;
}

PROBE_RESULT Probe(const std::filesystem::path& file)
{
    // Started with posix_spawn rather than QProcess: ThreadSanitizer's runtime fails a check in
    // the child of a fork (QProcess's) from a process with threads, and these tests run under it.
    PROBE_RESULT result;
    int out[2] = { -1, -1 };
    int err[2] = { -1, -1 };
    // O_CLOEXEC keeps these pipe ends out of the child. The copies that dup2 makes onto the
    // child's stdout and stderr do not carry the flag.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        result.Errors = std::string("no pipe for ffprobe: ") + std::strerror(errno);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    const std::string path = file.string();
    std::vector<std::string> arguments { LOUPEX_FFPROBE, "-v", "error", "-count_packets",
        "-select_streams", "v:0", "-show_entries", "stream=codec_name,width,height,nb_read_packets",
        "-of", "default=noprint_wrappers=1", path };
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    const int spawned
        = ::posix_spawn(&child, LOUPEX_FFPROBE, &actions, nullptr, argv.data(), environ);
    // The parent closes its write ends after the spawn. Without this, the reads below would never
    // see end of file.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    if (spawned != 0) {
        ::close(out[0]);
        ::close(err[0]);
        result.Errors = std::string("ffprobe not started: ") + std::strerror(spawned);
        return result;
    }
    // Both pipes read as they fill, so neither can block ffprobe; a minute at most.
    pollfd pipes[2] = { { out[0], POLLIN, 0 }, { err[0], POLLIN, 0 } };
    std::string* texts[2] = { &result.Output, &result.Errors };
    int open = 2;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (open > 0 && std::chrono::steady_clock::now() < deadline) {
        if (::poll(pipes, 2, 1000) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            if (pipes[i].fd < 0 || pipes[i].revents == 0)
                continue;
            char buffer[4096];
            // Reads once from each pipe that is ready. End of file, or a read error other than
            // EINTR, closes that pipe and counts it off.
            const ssize_t got = ::read(pipes[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                texts[i]->append(buffer, std::size_t(got));
            } else if (got == 0 || errno != EINTR) {
                ::close(pipes[i].fd);
                pipes[i].fd = -1;
                --open;
            }
        }
    }
    for (pollfd& pipe : pipes)
        if (pipe.fd >= 0)
            ::close(pipe.fd);
    // Pipes still open at the deadline mean ffprobe is killed first, so the waitpid below cannot
    // hang.
    if (open > 0) {
        ::kill(child, SIGKILL);
        result.Errors += "ffprobe did not finish within a minute";
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    // ExitCode is -1 when ffprobe timed out or did not exit normally.
    result.ExitCode = open == 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}
