// SPDX-License-Identifier: GPL-3.0-or-later
#include "pictures/mjpeg_avi.h"

#include <cerrno>
#include <cstdio>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

namespace {

// What libavformat's buffer hands the file in one write. The reserve covers one more of these
// besides the index, for the write that finds the disk full.
constexpr int IoBufferSize = 64 * 1024;
// Each tick's index entries: 16 bytes in idx1, 8 in an OpenDML standard index, and the empty
// chunk's own 8 bytes; rounded up.
constexpr std::uint64_t ReservePerTick = 32;
constexpr std::uint64_t ReserveBase = 256 * 1024;
// The reserve grows in steps, not by a write per frame.
constexpr std::uint64_t ReserveStep = 256 * 1024;

} // namespace

TMjpegAviWriter::TMjpegAviWriter() = default;

TMjpegAviWriter::~TMjpegAviWriter()
{
    Abandon();
}

std::uint64_t TMjpegAviWriter::ReserveFor(std::int64_t tick)
{
    return ReserveBase + std::uint64_t(IoBufferSize)
        + ReservePerTick * std::uint64_t(std::max<std::int64_t>(tick + 1, 0));
}

std::uint64_t TMjpegAviWriter::OpeningReserve()
{
    return ReserveFor(0) + ReserveStep;
}

int TMjpegAviWriter::WritePacket(void* opaque, std::uint8_t* data, int size)
{
    auto& self = *static_cast<TMjpegAviWriter*>(opaque);
    if (!self.writeFailure_)
        return AVERROR(EIO);
    const platform::FILE_WRITE_RESULT written
        = self.file_.Write({ data, std::size_t(std::max(size, 0)) });
    if (!written) {
        self.writeFailure_ = written;
        return AVERROR(EIO);
    }
    self.position_ += std::uint64_t(size);
    self.size_ = std::max(self.size_, self.position_);
    return size;
}

std::int64_t TMjpegAviWriter::SeekTo(void* opaque, std::int64_t offset, int whence)
{
    auto& self = *static_cast<TMjpegAviWriter*>(opaque);
    std::int64_t to = 0;
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return std::int64_t(self.size_);
    case SEEK_SET:
        to = offset;
        break;
    case SEEK_CUR:
        to = std::int64_t(self.position_) + offset;
        break;
    case SEEK_END:
        to = std::int64_t(self.size_) + offset;
        break;
    default:
        return AVERROR(EINVAL);
    }
    if (to < 0 || !self.writeFailure_)
        return AVERROR(EINVAL);
    const platform::FILE_WRITE_RESULT moved = self.file_.Seek(std::uint64_t(to));
    if (!moved) {
        self.writeFailure_ = moved;
        return AVERROR(EIO);
    }
    self.position_ = std::uint64_t(to);
    return to;
}

platform::FILE_WRITE_RESULT TMjpegAviWriter::LibraryFailure(int error) const
{
    // A failed write says more than the library's EIO that followed it.
    if (!writeFailure_)
        return writeFailure_;
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return { platform::TWriteError::Other, platform::TWriteStep::Write, text };
}

platform::FILE_WRITE_RESULT TMjpegAviWriter::Open(
    const std::filesystem::path& target, const AVI_HEADER& header)
{
    Abandon();
    writeFailure_ = {};
    position_ = size_ = 0;
    frames_ = 0;
    lastTick_ = -1;
    reserveShort_ = false;
    ticksPerSecond_ = header.TicksPerSecond;
    if (platform::FILE_WRITE_RESULT opened = file_.Open(target); !opened)
        return opened;
    // Before anything else is written: a disk with no room for the file's end gets no file.
    if (platform::FILE_WRITE_RESULT reserved = file_.Reserve(OpeningReserve());
        !reserved) {
        Abandon();
        return reserved;
    }

    const auto fail = [this](int error) {
        const platform::FILE_WRITE_RESULT failure = LibraryFailure(error);
        Abandon();
        return failure;
    };
    int error = avformat_alloc_output_context2(&format_, nullptr, "avi", nullptr);
    if (error < 0 || !format_)
        return fail(error < 0 ? error : AVERROR(ENOMEM));
    auto* buffer = static_cast<unsigned char*>(av_malloc(IoBufferSize));
    if (!buffer)
        return fail(AVERROR(ENOMEM));
    io_ = avio_alloc_context(buffer, IoBufferSize, 1, this, nullptr, WritePacket, SeekTo);
    if (!io_) {
        av_free(buffer);
        return fail(AVERROR(ENOMEM));
    }
    format_->pb = io_;
    AVStream* stream = avformat_new_stream(format_, nullptr);
    packet_ = av_packet_alloc();
    if (!stream || !packet_)
        return fail(AVERROR(ENOMEM));
    stream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    stream->codecpar->codec_id = AV_CODEC_ID_MJPEG;
    stream->codecpar->width = header.FrameSize.width();
    stream->codecpar->height = header.FrameSize.height();
    stream->time_base = { 1, header.TicksPerSecond };
    stream->avg_frame_rate = { header.TicksPerSecond, 1 };
    if (!header.Title.empty())
        av_dict_set(&format_->metadata, "title", header.Title.c_str(), 0);
    if (!header.Comment.empty())
        av_dict_set(&format_->metadata, "comment", header.Comment.c_str(), 0);
    // The muxer would otherwise name itself in the file.
    format_->flags |= AVFMT_FLAG_BITEXACT;
    error = avformat_write_header(format_, nullptr);
    if (error < 0)
        return fail(error);
    return {};
}

void TMjpegAviWriter::KeepReserve()
{
    const std::uint64_t wanted = ReserveFor(lastTick_);
    if (file_.ReserveSpent() || file_.Reserved() >= wanted)
        return;
    // Grown a step ahead, so the end of the file so far always fits in what is kept.
    if (!file_.Reserve(wanted + ReserveStep))
        reserveShort_ = true;
}

platform::FILE_WRITE_RESULT TMjpegAviWriter::WriteFrame(
    std::span<const std::uint8_t> jpeg, std::int64_t tick)
{
    if (!format_)
        return { platform::TWriteError::Other, platform::TWriteStep::Write, "not open" };
    if (tick <= lastTick_ || jpeg.empty())
        return { platform::TWriteError::Other, platform::TWriteStep::Write, "frame out of order" };
    AVStream* stream = format_->streams[0];
    // Not reference counted: the muxer writes the bytes before the call returns.
    packet_->data = const_cast<std::uint8_t*>(jpeg.data());
    packet_->size = int(jpeg.size());
    packet_->stream_index = 0;
    packet_->flags = AV_PKT_FLAG_KEY;
    packet_->pts = packet_->dts = tick;
    packet_->duration = 1;
    av_packet_rescale_ts(packet_, { 1, ticksPerSecond_ }, stream->time_base);
    const int error = av_write_frame(format_, packet_);
    packet_->data = nullptr;
    packet_->size = 0;
    if (error < 0)
        return LibraryFailure(error);
    // Handed to the file now, so that Size() is what is on disk and a full disk shows at once.
    avio_flush(io_);
    if (!writeFailure_)
        return writeFailure_;
    lastTick_ = tick;
    ++frames_;
    KeepReserve();
    return {};
}

platform::FILE_WRITE_RESULT TMjpegAviWriter::Finish(platform::TExisting existing)
{
    if (!format_)
        return { platform::TWriteError::Other, platform::TWriteStep::Close, "not open" };
    const int error = av_write_trailer(format_);
    avio_flush(io_);
    platform::FILE_WRITE_RESULT result = error < 0 ? LibraryFailure(error) : writeFailure_;
    Close();
    if (!result) {
        file_.Abandon();
        return result;
    }
    return file_.Finish(existing);
}

void TMjpegAviWriter::Close()
{
    if (format_) {
        format_->pb = nullptr;
        avformat_free_context(format_);
        format_ = nullptr;
    }
    if (io_) {
        av_freep(&io_->buffer);
        avio_context_free(&io_);
    }
    av_packet_free(&packet_);
}

void TMjpegAviWriter::Abandon()
{
    Close();
    file_.Abandon();
}
