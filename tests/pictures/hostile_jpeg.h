// SPDX-License-Identifier: GPL-3.0-or-later
// A picture made to cost memory: an 8192 x 8192 four-channel progressive JPEG of a few tens of
// kilobytes. A progressive picture is decoded by keeping every coefficient of every scan until
// the last, so taken as it declares itself it needs 512 MiB of coefficients before the first
// pixel, and its pixels as many again. Made here, never kept as a file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

inline constexpr int HostileJpegSide = 8192;

// A small CMYK picture of noise, encoded progressively by libjpeg, then declared 8192 x 8192 in
// its frame header: its scans end long before the picture does, as a damaged file's would.
inline std::vector<std::uint8_t> HostileProgressiveJpeg()
{
    constexpr int side = 112;
    std::vector<std::uint8_t> pixels(std::size_t(side) * side * 4);
    unsigned seed = 7;
    for (std::uint8_t& byte : pixels)
        byte = std::uint8_t((seed = seed * 1103515245 + 12345) >> 16);
    jpeg_compress_struct info {};
    jpeg_error_mgr errors {};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = side;
    info.image_height = side;
    info.input_components = 4;
    info.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = &pixels[std::size_t(info.next_scanline) * side * 4];
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<std::uint8_t> jpeg(out, out + size);
    std::free(out);
    // The progressive frame header FF C2: length (2), precision (1), height (2), width (2).
    for (std::size_t i = 0; i + 8 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC2) {
            for (const std::size_t at : { i + 5, i + 7 }) {
                jpeg[at] = std::uint8_t(HostileJpegSide >> 8);
                jpeg[at + 1] = std::uint8_t(HostileJpegSide & 0xFF);
            }
            return jpeg;
        }
    return {};
}
