// SPDX-License-Identifier: GPL-3.0-or-later
#include "pictures/avi_reading.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include <QProcess>
#include <QString>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

struct INPUT {
    AVFormatContext* Format = nullptr;
    ~INPUT() { avformat_close_input(&Format); }
};

std::string Text(int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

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
    content.TicksPerSecond
        = stream->time_base.num == 1 ? stream->time_base.den : -stream->time_base.num;
    content.Title = Tag(input.Format->metadata, "title");
    content.Comment = Tag(input.Format->metadata, "comment");
    content.IndexEntries = avformat_index_get_entries_count(stream);
    content.Duration = stream->duration;
    AVPacket* packet = av_packet_alloc();
    while ((error = av_read_frame(input.Format, packet)) >= 0) {
        if (packet->size > 0) {
            content.Frames.emplace_back(packet->data, packet->data + packet->size);
            content.Ticks.push_back(packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts);
        }
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    if (error != AVERROR_EOF)
        content.Error = "read: " + Text(error);
    return content;
}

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

std::vector<std::uint32_t> IndexChunkSizes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes { std::istreambuf_iterator<char>(in), {} };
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
    const std::size_t riffEnd = std::min<std::size_t>(bytes.size(), 8 + std::size_t(u32(4)));
    // The chunks of the first RIFF, each padded to an even size.
    for (std::size_t at = 12; at + 8 <= riffEnd;) {
        const std::uint32_t size = u32(at + 4);
        if (std::memcmp(bytes.data() + at, "idx1", 4) == 0) {
            for (std::size_t entry = at + 8; entry + 16 <= at + 8 + size && entry + 16 <= riffEnd;
                 entry += 16)
                sizes.push_back(u32(entry + 12));
            return sizes;
        }
        at += 8 + size + (size & 1);
    }
    return sizes;
}

PROBE_RESULT Probe(const std::filesystem::path& file)
{
    QProcess ffprobe;
    ffprobe.start(QStringLiteral(LOUPEX_FFPROBE),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_packets"),
            QStringLiteral("-select_streams"), QStringLiteral("v:0"),
            QStringLiteral("-show_entries"),
            QStringLiteral("stream=codec_name,width,height,nb_read_packets"), QStringLiteral("-of"),
            QStringLiteral("default=noprint_wrappers=1"), QString::fromStdString(file.string()) });
    PROBE_RESULT result;
    if (!ffprobe.waitForFinished(60000)) {
        ffprobe.kill();
        ffprobe.waitForFinished();
        result.Errors = "ffprobe did not finish: " + ffprobe.errorString().toStdString();
        return result;
    }
    result.ExitCode = ffprobe.exitStatus() == QProcess::NormalExit ? ffprobe.exitCode() : -1;
    result.Output = ffprobe.readAllStandardOutput().toStdString();
    result.Errors = ffprobe.readAllStandardError().toStdString();
    return result;
}
