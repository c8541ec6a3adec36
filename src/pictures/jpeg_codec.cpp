#include "jpeg_codec.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE
#include <cstdlib>
#include <new>

#include <jpeglib.h>

namespace {

// libjpeg reports a fatal error by calling error_exit, which must not return. Ours longjmps back
// to the setjmp in RunDecode or RunEncode. Those functions, and the job records they work on,
// hold only trivial C objects, so the jump skips no destructor; the C++ side only ever sees the
// copied message.
struct ERROR_TRAP {
    jpeg_error_mgr Manager; // first, so the error manager pointer is also the trap's
    std::jmp_buf Jump;
    char Message[JMSG_LENGTH_MAX];
    char FirstWarning[JMSG_LENGTH_MAX];
    int Warnings;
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
    if (trap.Warnings++ == 0)
        (*info->err->format_message)(info, trap.FirstWarning);
}

// Corrupt data must print nothing.
void PrintNothing(j_common_ptr) { }

void InstallTrap(ERROR_TRAP& trap)
{
    jpeg_std_error(&trap.Manager);
    trap.Manager.error_exit = ExitWithError;
    trap.Manager.emit_message = NoteMessage;
    trap.Manager.output_message = PrintNothing;
    trap.Message[0] = '\0';
    trap.FirstWarning[0] = '\0';
    trap.Warnings = 0;
}

struct DECODE_JOB {
    jpeg_decompress_struct Info;
    ERROR_TRAP Trap;
    const unsigned char* Data;
    unsigned long Size;
    int ScaleNum;
    int ScaleDenom;
    // Called once the output size is known; null when the memory cannot be had.
    unsigned char* (*Allocate)(void* owner, std::size_t bytes);
    void* Owner;
    unsigned DeclaredWidth;
    unsigned DeclaredHeight;
    unsigned Width;
    unsigned Height;
    bool Cmyk; // rows came out as 4-byte CMYK, still to be turned into RGB
    bool AdobeInverted;
    bool TooLarge;
    bool OutOfMemory;
};

bool RunDecode(DECODE_JOB& job)
{
    job.Info.err = &job.Trap.Manager;
    InstallTrap(job.Trap);
    if (setjmp(job.Trap.Jump)) {
        jpeg_destroy_decompress(&job.Info);
        return false;
    }
    jpeg_create_decompress(&job.Info);
    jpeg_mem_src(&job.Info, job.Data, job.Size);
    jpeg_read_header(&job.Info, TRUE);
    job.DeclaredWidth = job.Info.image_width;
    job.DeclaredHeight = job.Info.image_height;
    if (job.DeclaredWidth > unsigned(JpegMaxSide) || job.DeclaredHeight > unsigned(JpegMaxSide)) {
        job.TooLarge = true;
        jpeg_destroy_decompress(&job.Info);
        return false;
    }
    job.Cmyk = job.Info.jpeg_color_space == JCS_CMYK || job.Info.jpeg_color_space == JCS_YCCK;
    job.AdobeInverted = job.Info.saw_Adobe_marker;
    job.Info.out_color_space = job.Cmyk ? JCS_CMYK : JCS_RGB;
    job.Info.dct_method = JDCT_ISLOW;
    job.Info.do_fancy_upsampling = TRUE;
    job.Info.scale_num = static_cast<unsigned>(job.ScaleNum);
    job.Info.scale_denom = static_cast<unsigned>(job.ScaleDenom);
    jpeg_calc_output_dimensions(&job.Info);
    job.Width = job.Info.output_width;
    job.Height = job.Info.output_height;
    const std::size_t rowBytes = std::size_t(job.Width) * (job.Cmyk ? 4 : 3);
    unsigned char* pixels = job.Allocate(job.Owner, rowBytes * job.Height);
    if (!pixels) {
        job.OutOfMemory = true;
        jpeg_destroy_decompress(&job.Info);
        return false;
    }
    jpeg_start_decompress(&job.Info);
    while (job.Info.output_scanline < job.Info.output_height) {
        JSAMPROW row = pixels + rowBytes * job.Info.output_scanline;
        jpeg_read_scanlines(&job.Info, &row, 1);
    }
    jpeg_finish_decompress(&job.Info);
    jpeg_destroy_decompress(&job.Info);
    return true;
}

// Packs 4-byte CMYK pixels into 3-byte RGB in place (the write position never passes the read).
void CmykToRgb(std::vector<std::uint8_t>& pixels, std::size_t count, bool adobeInverted)
{
    for (std::size_t i = 0; i < count; ++i) {
        unsigned c = pixels[4 * i], m = pixels[4 * i + 1], y = pixels[4 * i + 2],
                 k = pixels[4 * i + 3];
        // Adobe writes the inks inverted: 0 is full ink.
        if (!adobeInverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        pixels[3 * i] = static_cast<std::uint8_t>(c * k / 255);
        pixels[3 * i + 1] = static_cast<std::uint8_t>(m * k / 255);
        pixels[3 * i + 2] = static_cast<std::uint8_t>(y * k / 255);
    }
    pixels.resize(count * 3);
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

JPEG_DECODE_RESULT DecodeJpeg(
    std::span<const std::uint8_t> jpeg, const JPEG_DECODE_OPTIONS& options)
{
    JPEG_DECODE_RESULT result;
    if (jpeg.empty()) {
        result.Error = "no JPEG data";
        return result;
    }
    if (options.ScaleNum <= 0 || options.ScaleDenom <= 0) {
        result.Error = "invalid scale";
        return result;
    }
    DECODE_JOB job {};
    job.Data = jpeg.data();
    job.Size = static_cast<unsigned long>(jpeg.size());
    job.ScaleNum = options.ScaleNum;
    job.ScaleDenom = options.ScaleDenom;
    job.Owner = &result.Picture.Pixels;
    job.Allocate = [](void* owner, std::size_t bytes) noexcept -> unsigned char* {
        auto& pixels = *static_cast<std::vector<std::uint8_t>*>(owner);
        try {
            pixels.assign(bytes, 0);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        return pixels.data();
    };
    if (!RunDecode(job)) {
        if (job.TooLarge)
            result.Error = "picture of " + std::to_string(job.DeclaredWidth) + " x "
                + std::to_string(job.DeclaredHeight) + " pixels is too large (at most "
                + std::to_string(JpegMaxSide) + " x " + std::to_string(JpegMaxSide) + ")";
        else if (job.OutOfMemory)
            result.Error = "out of memory";
        else
            result.Error = job.Trap.Message;
        result.Picture = {};
        return result;
    }
    if (job.Cmyk)
        CmykToRgb(result.Picture.Pixels, std::size_t(job.Width) * job.Height, job.AdobeInverted);
    result.Picture.Width = static_cast<int>(job.Width);
    result.Picture.Height = static_cast<int>(job.Height);
    result.Warning = job.Trap.Warnings > 0;
    result.WarningText = job.Trap.FirstWarning;
    result.Ok = true;
    return result;
}
