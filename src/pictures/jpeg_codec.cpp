// SPDX-License-Identifier: GPL-3.0-or-later
#include "pictures/jpeg_codec.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio> // snprintf; jpeglib.h needs FILE
#include <cstdlib>
#include <new>

#include <jerror.h>
#include <jpeglib.h>

namespace {

// libjpeg reports a fatal error by calling error_exit, which must not return. Ours longjmps back
// to the setjmp in ReadHeader, ReadScan or RunEncode. Those functions, and the job records they
// work on, hold only trivial C objects, so the jump skips no destructor; the C++ side only ever
// sees the copied message.
struct ERROR_TRAP {
    jpeg_error_mgr Manager; // first, so the error manager pointer is also the trap's
    std::jmp_buf Jump;
    char Message[JMSG_LENGTH_MAX];
    char FirstWarning[JMSG_LENGTH_MAX];
    int Warnings;
    // A warning that means part of the picture is missing (grey), not just untidy data.
    int DataLost;
};

ERROR_TRAP& TrapOf(j_common_ptr info)
{
    return *reinterpret_cast<ERROR_TRAP*>(info->err);
}

void ExitWithError(j_common_ptr info)
{
    ERROR_TRAP& trap = TrapOf(info);
    (*info->err->format_message)(info, trap.Message);
    std::longjmp(trap.Jump, 1);
}

// Level -1 is a warning (damaged but decodable data); higher levels are trace output.
void NoteMessage(j_common_ptr info, int level)
{
    if (level >= 0)
        return;
    ERROR_TRAP& trap = TrapOf(info);
    const int code = info->err->msg_code;
    // Stray bytes between segments and the like are common with cheap cameras and harmless;
    // running out of data or hitting a marker inside the scan leaves the rest of the picture grey.
    const bool lost = code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER;
    if (lost && trap.DataLost++ == 0)
        (*info->err->format_message)(info, trap.FirstWarning);
    else if (trap.Warnings == 0 && trap.DataLost == 0)
        (*info->err->format_message)(info, trap.FirstWarning);
    ++trap.Warnings;
}

// Corrupt data must print nothing.
void PrintNothing(j_common_ptr) { }

// libjpeg calls this before each row of blocks it reads, so a picture is stopped at its first
// scan beyond the limit, before that scan costs anything.
void StopAfterMaxScans(j_common_ptr info)
{
    const int scan = reinterpret_cast<j_decompress_ptr>(info)->input_scan_number;
    if (scan <= JpegMaxScans)
        return;
    ERROR_TRAP& trap = TrapOf(info);
    std::snprintf(trap.Message, sizeof trap.Message, "picture of more than %d scans", JpegMaxScans);
    std::longjmp(trap.Jump, 1);
}

void InstallTrap(ERROR_TRAP& trap)
{
    jpeg_std_error(&trap.Manager);
    trap.Manager.error_exit = ExitWithError;
    trap.Manager.emit_message = NoteMessage;
    trap.Manager.output_message = PrintNothing;
    trap.Message[0] = '\0';
    trap.FirstWarning[0] = '\0';
    trap.Warnings = 0;
    trap.DataLost = 0;
}

struct DECODE_JOB {
    jpeg_decompress_struct Info;
    ERROR_TRAP Trap;
    jpeg_progress_mgr Progress;
    const unsigned char* Data;
    unsigned long Size;
    int ScaleNum;
    int ScaleDenom;
    int FitWidth;
    int FitHeight;
    std::uint64_t FitAbovePixels;
    J_COLOR_SPACE OutSpace; // for every input but CMYK
    int OutBytes; // per output pixel
    unsigned DeclaredWidth;
    unsigned DeclaredHeight;
    bool TooLarge;
    bool Cmyk; // rows come out as 4-byte CMYK and are turned into the layout here
    bool AdobeInverted;
    bool Argb; // where the 255 goes when CMYK rows are converted (else B, G, R, 255 or R, G, B)
    unsigned char* Rows;
    std::size_t Stride;
    unsigned char* CmykRow; // one row of CMYK pixels, when Cmyk
};

// The first of the two steps that may end in libjpeg's error exit. Both keep to trivial C
// objects, so the longjmp back to their setjmp skips no destructor.
bool ReadHeader(DECODE_JOB& job)
{
    job.Info.err = &job.Trap.Manager;
    InstallTrap(job.Trap);
    if (setjmp(job.Trap.Jump))
        return false;
    jpeg_create_decompress(&job.Info);
    // A second fence behind the estimate in DecodeJpegInto: libjpeg's own large buffers stay
    // within the limit or the decode ends with an error.
    job.Info.mem->max_memory_to_use = long(JpegMaxDecodeBytes);
    job.Progress.progress_monitor = StopAfterMaxScans;
    job.Info.progress = &job.Progress;
    jpeg_mem_src(&job.Info, job.Data, job.Size);
    jpeg_read_header(&job.Info, TRUE);
    job.DeclaredWidth = job.Info.image_width;
    job.DeclaredHeight = job.Info.image_height;
    if (job.DeclaredWidth > unsigned(JpegMaxSide) || job.DeclaredHeight > unsigned(JpegMaxSide)) {
        job.TooLarge = true;
        return false;
    }
    job.Cmyk = job.Info.jpeg_color_space == JCS_CMYK || job.Info.jpeg_color_space == JCS_YCCK;
    job.AdobeInverted = job.Info.saw_Adobe_marker;
    job.Info.out_color_space = job.Cmyk ? JCS_CMYK : job.OutSpace;
    job.Info.dct_method = JDCT_ISLOW;
    job.Info.do_fancy_upsampling = TRUE;
    if (job.FitWidth > 0 && job.FitHeight > 0
        && std::uint64_t(job.DeclaredWidth) * job.DeclaredHeight > job.FitAbovePixels) {
        // The smallest eighth that still covers the wanted size; 8/8 when nothing smaller does.
        job.Info.scale_denom = 8;
        for (unsigned eighths = 1; eighths <= 8; ++eighths) {
            job.Info.scale_num = eighths;
            jpeg_calc_output_dimensions(&job.Info);
            if (job.Info.output_width >= unsigned(job.FitWidth)
                && job.Info.output_height >= unsigned(job.FitHeight))
                break;
        }
    } else {
        job.Info.scale_num = static_cast<unsigned>(job.ScaleNum);
        job.Info.scale_denom = static_cast<unsigned>(job.ScaleDenom);
    }
    jpeg_calc_output_dimensions(&job.Info);
    return true;
}

// ReadHeader without choosing an output: the declared size only.
bool ReadSizeOnly(DECODE_JOB& job)
{
    job.Info.err = &job.Trap.Manager;
    InstallTrap(job.Trap);
    if (setjmp(job.Trap.Jump))
        return false;
    jpeg_create_decompress(&job.Info);
    jpeg_mem_src(&job.Info, job.Data, job.Size);
    jpeg_read_header(&job.Info, TRUE);
    job.DeclaredWidth = job.Info.image_width;
    job.DeclaredHeight = job.Info.image_height;
    return true;
}

// What decoding the picture whose header job has read would take: the output pixels, and for a
// picture of more than one scan every coefficient of every component, kept until the last scan
// (libjpeg pads each component to whole sampling units).
std::uint64_t DecodeBytes(DECODE_JOB& job)
{
    std::uint64_t bytes
        = std::uint64_t(job.Info.output_width) * job.Info.output_height * std::uint64_t(job.OutBytes);
    if (!jpeg_has_multiple_scans(&job.Info))
        return bytes;
    for (int i = 0; i < job.Info.num_components; ++i) {
        const jpeg_component_info& component = job.Info.comp_info[i];
        const auto roundUp = [](std::uint64_t blocks, int unit) {
            return unit > 0 ? (blocks + unit - 1) / unit * unit : blocks;
        };
        bytes += roundUp(component.width_in_blocks, component.h_samp_factor)
            * roundUp(component.height_in_blocks, component.v_samp_factor) * DCTSIZE2
            * sizeof(JCOEF);
    }
    return bytes;
}

std::string MiB(std::uint64_t bytes)
{
    return std::to_string((bytes + 1024 * 1024 - 1) / (1024 * 1024)) + " MiB";
}

void CmykRowToLayout(const DECODE_JOB& job, unsigned char* out)
{
    const unsigned char* in = job.CmykRow;
    for (JDIMENSION x = 0; x < job.Info.output_width; ++x, in += 4, out += job.OutBytes) {
        unsigned c = in[0], m = in[1], y = in[2], k = in[3];
        // Adobe writes the inks inverted: 0 is full ink.
        if (!job.AdobeInverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        const auto r = static_cast<unsigned char>(c * k / 255);
        const auto g = static_cast<unsigned char>(m * k / 255);
        const auto b = static_cast<unsigned char>(y * k / 255);
        if (job.OutBytes == 3) {
            out[0] = r, out[1] = g, out[2] = b;
        } else if (job.Argb) {
            out[0] = 255, out[1] = r, out[2] = g, out[3] = b;
        } else {
            out[0] = b, out[1] = g, out[2] = r, out[3] = 255;
        }
    }
}

// Rows handed to libjpeg per read: at least one row group (libjpeg's largest is 16 rows).
constexpr JDIMENSION RowsPerRead = 16;

bool ReadScan(DECODE_JOB& job)
{
    if (setjmp(job.Trap.Jump))
        return false;
    jpeg_start_decompress(&job.Info);
    if (job.Cmyk) {
        while (job.Info.output_scanline < job.Info.output_height) {
            unsigned char* out = job.Rows + job.Stride * job.Info.output_scanline;
            JSAMPROW row = job.CmykRow;
            jpeg_read_scanlines(&job.Info, &row, 1);
            CmykRowToLayout(job, out);
        }
    } else {
        // Many rows a call: libjpeg then converts a whole row group at once, where one row a
        // call costs a pass through its pipeline per row.
        JSAMPROW rows[RowsPerRead];
        while (job.Info.output_scanline < job.Info.output_height) {
            const JDIMENSION first = job.Info.output_scanline;
            const JDIMENSION count
                = std::min<JDIMENSION>(RowsPerRead, job.Info.output_height - first);
            for (JDIMENSION i = 0; i < count; ++i)
                rows[i] = job.Rows + job.Stride * (first + i);
            jpeg_read_scanlines(&job.Info, rows, count);
        }
    }
    jpeg_finish_decompress(&job.Info);
    return true;
}

// Frees libjpeg's memory on every path; harmless on a record that was never created.
class TDecompressGuard {
public:
    explicit TDecompressGuard(jpeg_decompress_struct& info)
        : info_(info)
    {
    }
    ~TDecompressGuard() { jpeg_destroy_decompress(&info_); }
    TDecompressGuard(const TDecompressGuard&) = delete;
    TDecompressGuard& operator=(const TDecompressGuard&) = delete;

private:
    jpeg_decompress_struct& info_;
};

J_COLOR_SPACE ColourSpaceOf(TJpegPixelLayout layout)
{
    switch (layout) {
    case TJpegPixelLayout::Bgra:
        return JCS_EXT_BGRA;
    case TJpegPixelLayout::Argb:
        return JCS_EXT_ARGB;
    case TJpegPixelLayout::Rgb:
        break;
    }
    return JCS_RGB;
}

struct ENCODE_JOB {
    jpeg_compress_struct Info;
    ERROR_TRAP Trap;
    const unsigned char* Pixels;
    std::size_t Stride;
    unsigned Width;
    unsigned Height;
    int Quality;
    unsigned char* Out; // malloc'ed by libjpeg; the caller frees it on every path
    unsigned long OutSize;
};

bool RunEncode(ENCODE_JOB& job)
{
    job.Info.err = &job.Trap.Manager;
    InstallTrap(job.Trap);
    if (setjmp(job.Trap.Jump)) {
        jpeg_destroy_compress(&job.Info);
        return false;
    }
    jpeg_create_compress(&job.Info);
    jpeg_mem_dest(&job.Info, &job.Out, &job.OutSize);
    job.Info.image_width = job.Width;
    job.Info.image_height = job.Height;
    job.Info.input_components = 3;
    job.Info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&job.Info);
    jpeg_set_quality(&job.Info, job.Quality, TRUE);
    job.Info.dct_method = JDCT_ISLOW;
    jpeg_start_compress(&job.Info, TRUE);
    while (job.Info.next_scanline < job.Info.image_height) {
        // libjpeg does not write through the row pointer; its API just lacks const.
        JSAMPROW row = const_cast<unsigned char*>(job.Pixels + job.Stride * job.Info.next_scanline);
        jpeg_write_scanlines(&job.Info, &row, 1);
    }
    jpeg_finish_compress(&job.Info);
    jpeg_destroy_compress(&job.Info);
    return true;
}

} // namespace

JPEG_HEADER ReadJpegHeader(std::span<const std::uint8_t> jpeg)
{
    JPEG_HEADER header;
    if (jpeg.empty())
        return header;
    DECODE_JOB job {};
    job.Data = jpeg.data();
    job.Size = static_cast<unsigned long>(jpeg.size());
    TDecompressGuard guard(job.Info);
    if (!ReadSizeOnly(job) || job.DeclaredWidth == 0 || job.DeclaredHeight == 0
        || job.DeclaredWidth > unsigned(JpegMaxSide) || job.DeclaredHeight > unsigned(JpegMaxSide))
        return header;
    header.Ok = true;
    header.Width = int(job.DeclaredWidth);
    header.Height = int(job.DeclaredHeight);
    return header;
}

JPEG_ENCODE_RESULT EncodeJpeg(
    std::span<const std::uint8_t> rgb, int width, int height, std::size_t stride, int quality)
{
    JPEG_ENCODE_RESULT result;
    if (width <= 0 || height <= 0 || width > JpegMaxSide || height > JpegMaxSide) {
        result.Error = "picture size out of range";
        return result;
    }
    if (stride < std::size_t(width) * 3
        || rgb.size() < stride * std::size_t(height - 1) + std::size_t(width) * 3) {
        result.Error = "pixel buffer smaller than the picture";
        return result;
    }
    ENCODE_JOB job {};
    job.Pixels = rgb.data();
    job.Stride = stride;
    job.Width = static_cast<unsigned>(width);
    job.Height = static_cast<unsigned>(height);
    job.Quality = std::clamp(quality, 1, 100);
    const bool encoded = RunEncode(job);
    if (encoded) {
        try {
            result.Bytes.assign(job.Out, job.Out + job.OutSize);
            result.Ok = true;
        } catch (const std::bad_alloc&) {
            result.Error = "out of memory";
        }
    } else {
        result.Error = job.Trap.Message;
    }
    std::free(job.Out);
    return result;
}

JPEG_DECODE_STATUS DecodeJpegInto(std::span<const std::uint8_t> jpeg,
    const JPEG_DECODE_OPTIONS& options, TJpegPixelLayout layout, TJpegTarget& target)
{
    JPEG_DECODE_STATUS status;
    if (jpeg.empty()) {
        status.Error = "no JPEG data";
        return status;
    }
    if (options.ScaleNum <= 0 || options.ScaleDenom <= 0) {
        status.Error = "invalid scale";
        return status;
    }
    DECODE_JOB job {};
    job.Data = jpeg.data();
    job.Size = static_cast<unsigned long>(jpeg.size());
    job.ScaleNum = options.ScaleNum;
    job.ScaleDenom = options.ScaleDenom;
    job.FitWidth = options.FitWidth;
    job.FitHeight = options.FitHeight;
    job.FitAbovePixels = options.FitAbovePixels;
    job.OutSpace = ColourSpaceOf(layout);
    job.OutBytes = JpegPixelBytes(layout);
    job.Argb = layout == TJpegPixelLayout::Argb;
    TDecompressGuard guard(job.Info);
    if (!ReadHeader(job)) {
        if (job.TooLarge)
            status.Error = "picture of " + std::to_string(job.DeclaredWidth) + " x "
                + std::to_string(job.DeclaredHeight) + " pixels is too large (at most "
                + std::to_string(JpegMaxSide) + " x " + std::to_string(JpegMaxSide) + ")";
        else
            status.Error = job.Trap.Message;
        return status;
    }
    status.Width = static_cast<int>(job.Info.output_width);
    status.Height = static_cast<int>(job.Info.output_height);
    status.SourceWidth = static_cast<int>(job.DeclaredWidth);
    status.SourceHeight = static_cast<int>(job.DeclaredHeight);
    if (const std::uint64_t needed = DecodeBytes(job); needed > JpegMaxDecodeBytes) {
        status.Error = "picture of " + std::to_string(job.DeclaredWidth) + " x "
            + std::to_string(job.DeclaredHeight) + " pixels would take " + MiB(needed)
            + " to decode (at most " + MiB(JpegMaxDecodeBytes) + ")";
        return status;
    }
    JPEG_TARGET memory;
    std::vector<unsigned char> cmykRow;
    try {
        memory = target.Allocate(status.Width, status.Height);
        if (job.Cmyk)
            cmykRow.resize(std::size_t(status.Width) * 4);
    } catch (...) {
        memory = {};
    }
    if (!memory.Rows || memory.Stride < std::size_t(status.Width) * std::size_t(job.OutBytes)) {
        status.Error = "no memory for a picture of " + std::to_string(status.Width) + " x "
            + std::to_string(status.Height) + " pixels";
        return status;
    }
    job.Rows = memory.Rows;
    job.Stride = memory.Stride;
    job.CmykRow = cmykRow.data();
    if (!ReadScan(job)) {
        status.Error = job.Trap.Message;
        return status;
    }
    status.Warning = job.Trap.Warnings > 0;
    status.DataLost = job.Trap.DataLost > 0;
    status.WarningText = job.Trap.FirstWarning;
    status.Ok = true;
    return status;
}

JPEG_DECODE_RESULT DecodeJpeg(
    std::span<const std::uint8_t> jpeg, const JPEG_DECODE_OPTIONS& options)
{
    class TVectorTarget : public TJpegTarget {
    public:
        explicit TVectorTarget(std::vector<std::uint8_t>& pixels)
            : pixels_(pixels)
        {
        }
        JPEG_TARGET Allocate(int width, int height) override
        {
            const std::size_t stride = std::size_t(width) * 3;
            pixels_.assign(stride * std::size_t(height), 0);
            return { pixels_.data(), stride };
        }

    private:
        std::vector<std::uint8_t>& pixels_;
    };

    JPEG_DECODE_RESULT result;
    TVectorTarget target(result.Picture.Pixels);
    JPEG_DECODE_STATUS status = DecodeJpegInto(jpeg, options, TJpegPixelLayout::Rgb, target);
    if (!status.Ok) {
        result.Error = std::move(status.Error);
        result.Picture = {};
        return result;
    }
    result.Ok = true;
    result.Warning = status.Warning;
    result.DataLost = status.DataLost;
    result.WarningText = std::move(status.WarningText);
    result.Picture.Width = status.Width;
    result.Picture.Height = status.Height;
    return result;
}
