// SPDX-License-Identifier: GPL-3.0-or-later
// JPEG encoding and decoding over libjpeg, with no Qt, so the virtual microscope can use it too.
// Errors come back as values; nothing throws and nothing prints.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Pictures with a larger side are refused before any pixel memory is allocated.
inline constexpr int JpegMaxSide = 8192;
// Pictures that need more memory than this to decode are refused before any of it is taken:
// their pixels as the caller keeps them, and for a picture of more than one scan (progressive)
// the coefficients the decoder holds until the last scan, which reducing the output does not
// shrink. A device picture needs under 1 MiB; 8192 x 8192 in four channels, progressive, would
// take 768 MiB.
inline constexpr std::uint64_t JpegMaxDecodeBytes = 64 * 1024 * 1024;
// Pictures with more scans are refused. Encoders write about ten; each scan is a pass over every
// block of the picture, so a few kilobytes of repeated scans could keep a decode busy for minutes.
inline constexpr int JpegMaxScans = 100;

// Packed 24-bit RGB, Width * 3 bytes per row, rows top to bottom.
struct RGB_PICTURE {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Pixels;
};

struct JPEG_DECODE_OPTIONS {
    // Output scaled by ScaleNum / ScaleDenom in the DCT, which is far cheaper than scaling the
    // pixels afterwards. libjpeg rounds up to the nearest eighth it supports.
    int ScaleNum = 1;
    int ScaleDenom = 1;
    // When both are above 0 they replace the scale above: the picture is reduced in the DCT as
    // far as it stays at least FitWidth x FitHeight (never enlarged).
    int FitWidth = 0;
    int FitHeight = 0;
    // With FitWidth and FitHeight: only a picture of more pixels than this is reduced; one of
    // this many or fewer comes out whole (0: every picture is reduced).
    std::uint64_t FitAbovePixels = 0;
};

// Byte order of one decoded pixel.
enum class TJpegPixelLayout {
    Rgb, // 3 bytes: R, G, B
    Bgra, // 4 bytes: B, G, R, 255 (a 0xAARRGGBB word in little-endian memory)
    Argb, // 4 bytes: 255, R, G, B (the same word in big-endian memory)
};

constexpr int JpegPixelBytes(TJpegPixelLayout layout)
{
    return layout == TJpegPixelLayout::Rgb ? 3 : 4;
}

// Memory for the decoded rows: the first row and the byte distance between rows.
struct JPEG_TARGET {
    std::uint8_t* Rows = nullptr; // null refuses the picture
    std::size_t Stride = 0; // at least width * JpegPixelBytes(layout)
};

// Chooses where a picture goes once its output size is known, before any pixel is decoded.
class TJpegTarget {
public:
    virtual ~TJpegTarget() = default;
    virtual JPEG_TARGET Allocate(int width, int height) = 0;
};

struct JPEG_DECODE_STATUS {
    bool Ok = false;
    std::string Error; // set when !Ok
    // The data was damaged but a picture came out (a truncated stream is padded with grey).
    bool Warning = false;
    // Among the warnings, one that means part of the picture was never in the data.
    bool DataLost = false;
    std::string WarningText; // the first warning, a data-lost one first
    int Width = 0; // output size, once the header was read
    int Height = 0;
    int SourceWidth = 0; // the picture's own size, before any reduction
    int SourceHeight = 0;
};

struct JPEG_DECODE_RESULT {
    bool Ok = false;
    std::string Error; // set when !Ok
    // The data was damaged but a picture came out (a truncated stream is padded with grey).
    bool Warning = false;
    // Among the warnings, one that means part of the picture was never in the data.
    bool DataLost = false;
    std::string WarningText; // the first warning, a data-lost one first
    RGB_PICTURE Picture;
};

struct JPEG_ENCODE_RESULT {
    bool Ok = false;
    std::string Error;
    std::vector<std::uint8_t> Bytes;
};

struct JPEG_HEADER {
    bool Ok = false;
    int Width = 0; // the picture's own size, as its header declares it
    int Height = 0;
};

// Reads only the header: the picture's size without decoding a pixel. Not Ok when the bytes do
// not start as a JPEG with a readable frame header.
[[nodiscard]] JPEG_HEADER ReadJpegHeader(std::span<const std::uint8_t> jpeg);

// Baseline colour JPEG with the accurate integer DCT. quality is clamped to 1..100; stride is
// the byte distance between rows (at least width * 3).
[[nodiscard]] JPEG_ENCODE_RESULT EncodeJpeg(
    std::span<const std::uint8_t> rgb, int width, int height, std::size_t stride, int quality);

// Any baseline or progressive JPEG (grey, colour, CMYK) to RGB, accurate integer DCT, fancy
// upsampling.
[[nodiscard]] JPEG_DECODE_RESULT DecodeJpeg(
    std::span<const std::uint8_t> jpeg, const JPEG_DECODE_OPTIONS& options = {});

// The same decoding straight into memory that target provides, in the given layout. An
// exception from target.Allocate is reported as an error. On an error the target may hold part
// of the picture.
[[nodiscard]] JPEG_DECODE_STATUS DecodeJpegInto(std::span<const std::uint8_t> jpeg,
    const JPEG_DECODE_OPTIONS& options, TJpegPixelLayout layout, TJpegTarget& target);
