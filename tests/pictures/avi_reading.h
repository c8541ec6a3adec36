// SPDX-License-Identifier: GPL-3.0-or-later
// A recording read back: frame by frame with libavformat's demuxer, and checked by ffprobe, a
// program apart from the writer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct AVI_CONTENT {
    std::string Error; // empty when the file was read to its end
    std::string Codec;
    int Width = 0;
    int Height = 0;
    int TicksPerSecond = 0; // of the stream's time base
    std::string Title;
    std::string Comment;
    // The frames that hold a picture, in order, and their times in ticks. Empty chunks (the
    // ticks between frames) are left out.
    std::vector<std::vector<std::uint8_t>> Frames;
    std::vector<std::int64_t> Ticks;
    // Entries of the index the demuxer read from the file: one per chunk, empty ones included.
    int IndexEntries = 0;
    // The stream's duration in ticks as the header gives it.
    std::int64_t Duration = 0;
};

AVI_CONTENT ReadAvi(const std::filesystem::path& file);

// The sizes of the chunks the file's idx1 index lists, in order (0 for an empty chunk), read
// straight from the RIFF structure; none when the file has no such index.
std::vector<std::uint32_t> IndexChunkSizes(const std::filesystem::path& file);

// Seeks to tick through the index, as a player does, and returns the first picture from there.
std::optional<std::vector<std::uint8_t>> FrameAfterSeek(
    const std::filesystem::path& file, std::int64_t tick);

struct PROBE_RESULT {
    int ExitCode = -1;
    std::string Output; // stdout: key=value lines of the stream
    std::string Errors; // stderr at level "error": empty for a sound file
};

// ffprobe counts every packet of the video stream and reports codec, size and count.
PROBE_RESULT Probe(const std::filesystem::path& file);
