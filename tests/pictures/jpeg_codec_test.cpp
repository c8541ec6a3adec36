// SPDX-License-Identifier: GPL-3.0-or-later
#include "pictures/jpeg_codec.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>
#include <jpeglib.h>

#include "address_space_limit.h"
#include "declared_size.h"
#include "hostile_jpeg.h"

namespace {

// Channels are held as int rather than uint8_t, so EXPECT_NEAR does its arithmetic on numbers and
// a failure prints numbers, not characters.
struct RGB {
    int R, G, B;
};

// Four flat quadrants, so colours can be checked away from the block edges.
constexpr RGB Quadrants[4]
    = { { 220, 30, 30 }, { 30, 200, 40 }, { 40, 50, 210 }, { 240, 240, 230 } };

// Fills a buffer of stride × height bytes, in packed RGB rows, with one flat colour per quadrant.
// The quadrant index is (lower half) × 2 + (right half): 0 top left, 1 top right, 2 bottom left, 3
// bottom right. ExpectQuadrants and the layout tests read the Quadrants table with this same
// numbering.
std::vector<std::uint8_t> QuadrantPixels(int width, int height, std::size_t stride)
{
    // Every byte starts as 0x55, so the bytes past width × 3 in each row keep that value. An
    // encoder that read a padded row from the wrong offset would take them in and change the
    // colours.
    std::vector<std::uint8_t> pixels(stride * height, 0x55);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Example at 64 × 48: the pixel at x 40, y 10 gives 0 × 2 + 1 = 1, the green quadrant;
            // at x 10, y 30 it gives 2, blue.
            const RGB& c = Quadrants[(y >= height / 2) * 2 + (x >= width / 2)];
            std::uint8_t* p = &pixels[y * stride + x * 3];
            p[0] = std::uint8_t(c.R);
            p[1] = std::uint8_t(c.G);
            p[2] = std::uint8_t(c.B);
        }
    return pixels;
}

// Takes the pixels as packed RGB, three bytes per pixel with rows exactly Width × 3 long. The
// decode tests check Pixels.size() against that figure. The row offset is computed in size_t, so
// large pictures do not overflow int.
RGB PixelAt(const RGB_PICTURE& picture, int x, int y)
{
    const std::uint8_t* p = &picture.Pixels[(std::size_t(y) * picture.Width + x) * 3];
    return { p[0], p[1], p[2] };
}

// Samples the centre of each quadrant, at the quarter and three-quarter points, well away from the
// halfway lines where the lossy blocks blur two colours together. It allows 12 per channel for
// compression loss. q % 2 picks the column and q / 2 the row, the same numbering QuadrantPixels
// uses. At 64 × 48 the points are (16, 12), (48, 12), (16, 36) and (48, 36).
void ExpectQuadrants(const RGB_PICTURE& picture)
{
    const int w = picture.Width, h = picture.Height;
    const int xs[2] = { w / 4, 3 * w / 4 }, ys[2] = { h / 4, 3 * h / 4 };
    for (int q = 0; q < 4; ++q) {
        const RGB got = PixelAt(picture, xs[q % 2], ys[q / 2]);
        SCOPED_TRACE(testing::Message() << "quadrant " << q);
        EXPECT_NEAR(got.R, Quadrants[q].R, 12);
        EXPECT_NEAR(got.G, Quadrants[q].G, 12);
        EXPECT_NEAR(got.B, Quadrants[q].B, 12);
    }
}

// Encodes quadrants with a packed stride. A failed encode is only recorded by EXPECT, and Bytes is
// still returned, so the caller goes on and its decode reports the failure as well.
std::vector<std::uint8_t> EncodedQuadrants(int width = 64, int height = 48, int quality = 90)
{
    const auto pixels = QuadrantPixels(width, height, std::size_t(width) * 3);
    auto encoded = EncodeJpeg(pixels, width, height, std::size_t(width) * 3, quality);
    EXPECT_TRUE(encoded.Ok) << encoded.Error;
    return encoded.Bytes;
}

// Writes a JPEG in a colour space or a mode our encoder does not produce, straight through
// libjpeg.
std::vector<std::uint8_t> EncodeRaw(J_COLOR_SPACE space, int components,
    const std::vector<std::uint8_t>& pixels, int width, int height, bool progressive = false)
{
    // A zero-initialised libjpeg compressor with the standard error manager. Output goes to a
    // buffer that jpeg_mem_dest allocates; it is copied into the vector and released with
    // std::free once compression is finished.
    jpeg_compress_struct info {};
    jpeg_error_mgr errors {};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = unsigned(width);
    info.image_height = unsigned(height);
    info.input_components = components;
    info.in_color_space = space;
    // jpeg_set_defaults picks its component and table settings from in_color_space, so the colour
    // space has to be set before this call, not after it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    // Simple progression splits the picture into several scans instead of one sequential scan;
    // ProgressiveWithScans depends on there being more than one.
    if (progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // JSAMPROW is a non-const pointer, hence the const_cast; jpeg_write_scanlines only reads
        // the row. Rows are packed, width × components bytes each, one row per call.
        JSAMPROW row = const_cast<std::uint8_t*>(&pixels[info.next_scanline * width * components]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<std::uint8_t> bytes(out, out + size);
    std::free(out);
    return bytes;
}

// A progressive picture of the given number of scans: the encoder's own, then its first scan
// over and over, as a damaged or hostile file may repeat it.
std::vector<std::uint8_t> ProgressiveWithScans(std::size_t scans)
{
    // Builds on the encoder's own progressive output of a 64 × 48 RGB picture and counts its
    // start-of-scan markers.
    const int width = 64, height = 48;
    const auto jpeg = EncodeRaw(
        JCS_RGB, 3, QuadrantPixels(width, height, width * 3), width, height, /*progressive=*/true);
    std::vector<std::size_t> starts; // of the start-of-scan markers FF DA
    for (std::size_t i = 0; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA)
            starts.push_back(i);
    // Needs at least two scans, and no more than asked for, so the first scan can be copied to
    // make up the number. Otherwise the unchanged file goes back and the EXPECTs mark the test
    // failed.
    EXPECT_GT(starts.size(), 1u);
    EXPECT_LE(starts.size(), scans);
    if (starts.empty() || starts.size() > scans)
        return jpeg;
    // The first scan's data runs to the next marker: FF, then neither a stuffed 00 nor a restart.
    std::size_t end = starts[0] + 2 + ((jpeg[starts[0] + 2] << 8) | jpeg[starts[0] + 3]);
    // Walks the entropy-coded data up to the next real marker. Inside scan data an FF is followed
    // either by a stuffed 00 or by a restart marker D0 to D7, and neither of those ends the scan.
    while (end + 1 < jpeg.size()
        && !(jpeg[end] == 0xFF && jpeg[end + 1] != 0x00
            && (jpeg[end + 1] < 0xD0 || jpeg[end + 1] > 0xD7)))
        ++end;
    // The headers plus the whole first scan, marker included.
    std::vector<std::uint8_t> repeated(jpeg.begin(), jpeg.begin() + end);
    // With k scans from the encoder, scans − k copies of the first scan are inserted after it, so
    // the file holds exactly the number asked for.
    for (std::size_t i = starts.size(); i < scans; ++i)
        repeated.insert(repeated.end(), jpeg.begin() + starts[0], jpeg.begin() + end);
    // Then the encoder's remaining scans and its end-of-image marker follow unchanged.
    repeated.insert(repeated.end(), jpeg.begin() + end, jpeg.end());
    return repeated;
}

TEST(JpegCodec, RoundTripKeepsSizeAndColours)
{
    // A padded stride as well as a packed one: rows must be taken from the right place.
    for (std::size_t padding : { 0, 7 }) {
        SCOPED_TRACE(testing::Message() << "padding " << padding);
        const int width = 64, height = 48;
        const std::size_t stride = width * 3 + padding;
        const auto pixels = QuadrantPixels(width, height, stride);
        const auto encoded = EncodeJpeg(pixels, width, height, stride, 90);
        ASSERT_TRUE(encoded.Ok) << encoded.Error;
        ASSERT_GE(encoded.Bytes.size(), 4u);
        // A JPEG stream must open with the start-of-image marker FF D8.
        EXPECT_EQ(encoded.Bytes[0], 0xFF);
        EXPECT_EQ(encoded.Bytes[1], 0xD8);

        const auto decoded = DecodeJpeg(encoded.Bytes);
        ASSERT_TRUE(decoded.Ok) << decoded.Error;
        // A clean round trip must decode without any warning.
        EXPECT_FALSE(decoded.Warning) << decoded.WarningText;
        EXPECT_EQ(decoded.Picture.Width, width);
        EXPECT_EQ(decoded.Picture.Height, height);
        EXPECT_EQ(decoded.Picture.Pixels.size(), std::size_t(width * height * 3));
        ExpectQuadrants(decoded.Picture);
    }
}

TEST(JpegCodec, QualityChangesTheSize)
{
    // Pseudo-random noise barely compresses, so quantisation alone decides the size. Quality 10
    // has to give fewer bytes than 95. The generator is a linear congruential one, and each byte
    // comes from its bits 16 to 23.
    std::vector<std::uint8_t> noise(96 * 64 * 3);
    unsigned seed = 1;
    for (auto& byte : noise)
        byte = std::uint8_t((seed = seed * 1103515245 + 12345) >> 16);
    const auto low = EncodeJpeg(noise, 96, 64, 96 * 3, 10);
    const auto high = EncodeJpeg(noise, 96, 64, 96 * 3, 95);
    ASSERT_TRUE(low.Ok && high.Ok);
    EXPECT_LT(low.Bytes.size(), high.Bytes.size());
}

TEST(JpegCodec, ScaledDecode)
{
    // Each case gives a scale fraction and the size it must yield from 64 × 48. At 3/8, 64 × 3 / 8
    // = 24 and 48 × 3 / 8 = 18.
    const auto jpeg = EncodedQuadrants(64, 48);
    struct Case {
        int Num, Denom, Width, Height;
    } const cases[] = { { 1, 2, 32, 24 }, { 1, 4, 16, 12 }, { 1, 8, 8, 6 }, { 3, 8, 24, 18 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Num << "/" << c.Denom);
        const auto decoded = DecodeJpeg(jpeg, { c.Num, c.Denom });
        ASSERT_TRUE(decoded.Ok) << decoded.Error;
        EXPECT_EQ(decoded.Picture.Width, c.Width);
        EXPECT_EQ(decoded.Picture.Height, c.Height);
        EXPECT_EQ(decoded.Picture.Pixels.size(), std::size_t(c.Width * c.Height * 3));
        ExpectQuadrants(decoded.Picture);
    }
}

TEST(JpegCodec, GreyAndCmykComeOutAsRgb)
{
    const int width = 32, height = 16;
    // Grey: left half dark, right half light.
    std::vector<std::uint8_t> grey(width * height);
    for (int i = 0; i < width * height; ++i)
        grey[i] = (i % width) < width / 2 ? 40 : 200;
    // CMYK as Adobe writes it (inverted): left half pure cyan ink, right half no ink.
    std::vector<std::uint8_t> cmyk(width * height * 4);
    for (int i = 0; i < width * height; ++i) {
        const bool cyan = (i % width) < width / 2;
        cmyk[i * 4 + 0] = cyan ? 0 : 255;
        cmyk[i * 4 + 1] = 255;
        cmyk[i * 4 + 2] = 255;
        cmyk[i * 4 + 3] = 255;
    }
    struct Case {
        const char* Name;
        std::vector<std::uint8_t> Jpeg;
        RGB Left, Right;
    } const cases[] = {
        { "grey", EncodeRaw(JCS_GRAYSCALE, 1, grey, width, height), { 40, 40, 40 },
            { 200, 200, 200 } },
        { "cmyk", EncodeRaw(JCS_CMYK, 4, cmyk, width, height), { 0, 255, 255 }, { 255, 255, 255 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto decoded = DecodeJpeg(c.Jpeg);
        ASSERT_TRUE(decoded.Ok) << decoded.Error;
        ASSERT_EQ(decoded.Picture.Width, width);
        ASSERT_EQ(decoded.Picture.Pixels.size(), std::size_t(width * height * 3));
        // The samples at x 4 and x 28 sit well inside each half of the 32-wide picture, away from
        // the edge at x 16 where block artefacts mix the two halves.
        const RGB left = PixelAt(decoded.Picture, 4, 8), right = PixelAt(decoded.Picture, 28, 8);
        EXPECT_NEAR(left.R, c.Left.R, 10);
        EXPECT_NEAR(left.G, c.Left.G, 10);
        EXPECT_NEAR(left.B, c.Left.B, 10);
        EXPECT_NEAR(right.R, c.Right.R, 10);
        EXPECT_NEAR(right.G, c.Right.G, 10);
        EXPECT_NEAR(right.B, c.Right.B, 10);
    }
}

TEST(JpegCodec, BadInputIsAnErrorThatPrintsNothing)
{
    const auto good = EncodedQuadrants();
    // Byte i is (i × 37 + 11) mod 256, so the first byte is 11 rather than FF and the
    // start-of-image marker is missing.
    std::vector<std::uint8_t> garbage(300);
    for (std::size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = std::uint8_t(i * 37 + 11);
    // Cut inside the headers, before the first scan: no picture can come out.
    const std::vector<std::uint8_t> headerOnly(good.begin(), good.begin() + 30);
    std::vector<std::uint8_t> corruptTables = good;
    // XOR with 0x5A scrambles bytes 4 to 199, where the headers and tables lie, and leaves the FF
    // D8 marker and the first marker byte alone.
    for (std::size_t i = 4; i < 200 && i < corruptTables.size(); ++i)
        corruptTables[i] ^= 0x5A;

    struct Case {
        const char* Name;
        std::vector<std::uint8_t> Bytes;
        // An empty string is found in any message (find returns 0), so such a case only requires
        // the non-empty error that is checked separately.
        const char* ErrorHas; // part of the message
    } const cases[] = {
        { "empty", {}, "no JPEG data" },
        { "garbage", garbage, "JPEG" },
        { "cut in the header", headerOnly, "" },
        { "corrupt tables", corruptTables, "" },
        { "9000 x 48 declared", WithDeclaredSize(good, 9000, 48), "too large" },
        { "20000 x 20000 declared", WithDeclaredSize(good, 20000, 20000), "too large" },
        { "64 x 8193 declared", WithDeclaredSize(good, 64, 8193), "too large" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // stderr is captured around the decode because libjpeg's default message routine writes
        // there. Every bad input must come back only as Error, with nothing printed.
        testing::internal::CaptureStderr();
        const auto decoded = DecodeJpeg(c.Bytes);
        const std::string printed = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(decoded.Ok);
        EXPECT_FALSE(decoded.Error.empty());
        EXPECT_NE(decoded.Error.find(c.ErrorHas), std::string::npos) << decoded.Error;
        EXPECT_TRUE(decoded.Picture.Pixels.empty());
        EXPECT_EQ(printed, "");
    }
}

// Each scan is a pass over every block: without a limit, a few kilobytes of repeated scans that
// declare 8192 x 8192 pixels kept a decode busy for seconds, a file of megabytes for hours.
TEST(JpegCodec, PicturesOfMoreScansThanTheLimitAreRefused)
{
    struct Case {
        std::size_t Scans;
        bool Refused;
    } const cases[] = {
        { JpegMaxScans, false },
        { JpegMaxScans + 1, true },
        { 4000, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Scans << " scans");
        const auto jpeg = ProgressiveWithScans(c.Scans);
        // The refusal has to hold for a reduced decode too, because reducing a picture does not
        // reduce the number of scans to be read.
        for (bool fit : { false, true }) {
            SCOPED_TRACE(fit ? "reduced to fit 16 x 12" : "full size");
            JPEG_DECODE_OPTIONS options;
            // A fit of 0 leaves the picture at full size, as the expected 64 × 48 in the accepted
            // case shows.
            options.FitWidth = fit ? 16 : 0;
            options.FitHeight = fit ? 12 : 0;
            testing::internal::CaptureStderr();
            const auto decoded = DecodeJpeg(jpeg, options);
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
            EXPECT_EQ(decoded.Ok, !c.Refused) << decoded.Error;
            if (c.Refused) {
                // The refusal must name the limit, in the form "more than N scans".
                const std::string limit = "more than " + std::to_string(JpegMaxScans) + " scans";
                EXPECT_NE(decoded.Error.find(limit), std::string::npos) << decoded.Error;
                EXPECT_TRUE(decoded.Picture.Pixels.empty());
            } else {
                EXPECT_EQ(decoded.Picture.Width, fit ? 16 : 64);
                EXPECT_EQ(decoded.Picture.Height, fit ? 12 : 48);
            }
        }
    }
}

TEST(JpegCodec, TruncatedScanGivesAPictureWithAWarning)
{
    // At 256 × 192 there is enough scan data for a cut half way through it to leave whole rows at
    // the top.
    const auto good = EncodedQuadrants(256, 192);
    // Cut half way through the scan data, after the start-of-scan marker FF DA.
    std::size_t scan = 0;
    // The search starts at offset 2, past the start-of-image marker; scan stays 0 until the first
    // FF DA is found.
    for (std::size_t i = 2; i + 1 < good.size() && !scan; ++i)
        if (good[i] == 0xFF && good[i + 1] == 0xDA)
            scan = i;
    ASSERT_NE(scan, 0u);
    // Cuts midway between the scan marker and the end of the file; with the marker at 600 in a
    // 4000-byte file, 2300 bytes are kept.
    const std::vector<std::uint8_t> cut(good.begin(), good.begin() + (scan + good.size()) / 2);
    testing::internal::CaptureStderr();
    const auto decoded = DecodeJpeg(cut);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(decoded.Ok) << decoded.Error;
    EXPECT_TRUE(decoded.Warning);
    EXPECT_FALSE(decoded.WarningText.empty());
    EXPECT_EQ(decoded.Picture.Width, 256);
    EXPECT_EQ(decoded.Picture.Height, 192);
    // The top rows were in the part that arrived.
    const RGB topLeft = PixelAt(decoded.Picture, 64, 8);
    EXPECT_NEAR(topLeft.R, Quadrants[0].R, 12);
}

TEST(JpegCodec, EncodeRefusesBadArguments)
{
    const std::vector<std::uint8_t> pixels(16 * 16 * 3);
    struct Case {
        const char* Name;
        std::size_t Bytes;
        int Width, Height;
        std::size_t Stride;
    } const cases[] = {
        { "zero width", pixels.size(), 0, 16, 48 },
        { "zero height", pixels.size(), 16, 0, 48 },
        { "stride below a row", pixels.size(), 16, 16, 40 },
        { "buffer too short", pixels.size() - 1, 16, 16, 48 },
        { "wider than the limit", pixels.size(), JpegMaxSide + 1, 1, 48 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto encoded
            = EncodeJpeg(std::span(pixels).first(c.Bytes), c.Width, c.Height, c.Stride, 80);
        EXPECT_FALSE(encoded.Ok);
        EXPECT_FALSE(encoded.Error.empty());
        EXPECT_TRUE(encoded.Bytes.empty());
    }
}

// Hands out a buffer with a padded stride, filled with a marker so untouched bytes show.
class TBufferTarget : public TJpegTarget {
public:
    // pixelBytes is the size of one pixel in the layout under test, and padding is the number of
    // extra bytes at the end of each row.
    TBufferTarget(int pixelBytes, std::size_t padding)
        : pixelBytes_(pixelBytes)
        , padding_(padding)
    {
    }
    // Counts each call and records the size asked for. It sets stride to width × pixelBytes +
    // padding and fills the whole buffer with 0xEE before handing out its pointer and stride.
    // Bytes owns the memory, so the target must outlive the decode; a second call would reallocate
    // and leave the first pointer dangling.
    JPEG_TARGET Allocate(int width, int height) override
    {
        ++Calls;
        Width = width;
        Height = height;
        Stride = std::size_t(width) * pixelBytes_ + padding_;
        Bytes.assign(Stride * height, 0xEE);
        return { Bytes.data(), Stride };
    }
    // Addresses a pixel by the recorded stride, so padded rows are read correctly.
    const std::uint8_t* Pixel(int x, int y) const { return &Bytes[y * Stride + x * pixelBytes_]; }

    int Calls = 0;
    int Width = 0, Height = 0;
    std::size_t Stride = 0;
    std::vector<std::uint8_t> Bytes;

private:
    int pixelBytes_;
    std::size_t padding_;
};

TEST(JpegCodecInto, LayoutsPutTheBytesInTheirOrderWithOpaqueAlpha)
{
    const auto jpeg = EncodedQuadrants(64, 48);
    // Where R, G, B and the 255 byte sit in each layout (-1: no such byte).
    struct Case {
        const char* Name;
        TJpegPixelLayout Layout;
        int R, G, B, Alpha;
    } const cases[] = {
        { "rgb", TJpegPixelLayout::Rgb, 0, 1, 2, -1 },
        { "bgra", TJpegPixelLayout::Bgra, 2, 1, 0, 3 },
        { "argb", TJpegPixelLayout::Argb, 1, 2, 3, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The padding of 12 leaves bytes after every row that the decode must not write;
        // JpegPixelBytes gives 3 for Rgb and 4 for the layouts with alpha.
        TBufferTarget target(JpegPixelBytes(c.Layout), 12);
        const auto status = DecodeJpegInto(jpeg, {}, c.Layout, target);
        ASSERT_TRUE(status.Ok) << status.Error;
        // The target is asked for memory exactly once per decode.
        EXPECT_EQ(target.Calls, 1);
        EXPECT_EQ(status.Width, 64);
        EXPECT_EQ(status.Height, 48);
        for (int q = 0; q < 4; ++q) {
            SCOPED_TRACE(testing::Message() << "quadrant " << q);
            // Samples quadrant centres of the 64 × 48 picture, (16 or 48, 12 or 36), away from the
            // halfway edges.
            const std::uint8_t* p = target.Pixel(q % 2 ? 48 : 16, q / 2 ? 36 : 12);
            EXPECT_NEAR(p[c.R], Quadrants[q].R, 12);
            EXPECT_NEAR(p[c.G], Quadrants[q].G, 12);
            EXPECT_NEAR(p[c.B], Quadrants[q].B, 12);
            if (c.Alpha >= 0) {
                EXPECT_EQ(p[c.Alpha], 255);
            }
        }
        // The padding after each row is left alone.
        EXPECT_EQ(target.Bytes[target.Stride - 1], 0xEE);
        EXPECT_EQ(target.Bytes.back(), 0xEE);
    }
}

TEST(JpegCodecInto, CmykComesOutInTheLayout)
{
    const int width = 16, height = 16;
    std::vector<std::uint8_t> cmyk(width * height * 4, 255); // Adobe-inverted: no ink, white
    for (int i = 0; i < width * height; ++i)
        cmyk[i * 4] = (i % width) < width / 2 ? 0 : 255; // cyan on the left
    const auto jpeg = EncodeRaw(JCS_CMYK, 4, cmyk, width, height);
    TBufferTarget target(4, 0);
    const auto status = DecodeJpegInto(jpeg, {}, TJpegPixelLayout::Bgra, target);
    ASSERT_TRUE(status.Ok) << status.Error;
    // (3, 8) lies in the cyan half. In Bgra, index 2 is R, 1 is G, 0 is B and 3 is alpha.
    const std::uint8_t* left = target.Pixel(3, 8);
    EXPECT_NEAR(left[2], 0, 10); // R
    EXPECT_NEAR(left[1], 255, 10); // G
    EXPECT_NEAR(left[0], 255, 10); // B
    EXPECT_EQ(left[3], 255);
}

TEST(JpegCodecInto, FitReducesInTheDctAsFarAsTheSizeAllows)
{
    struct Case {
        int Width, Height, FitWidth, FitHeight, OutWidth, OutHeight;
        // A FitAbovePixels of 0 places no pixel threshold on reducing, as the first six cases
        // show.
        std::uint64_t FitAbovePixels = 0;
    } const cases[] = {
        { 640, 480, 320, 240, 320, 240 }, // exactly one half
        { 1280, 960, 320, 240, 320, 240 }, // one quarter
        { 320, 240, 320, 240, 320, 240 }, // already the size
        { 160, 120, 320, 240, 160, 120 }, // smaller: never enlarged
        { 800, 600, 320, 240, 400, 300 }, // 3/8 gives 300 x 225, too small
        { 2560, 240, 320, 240, 2560, 240 }, // the short side decides
        { 1280, 960, 320, 240, 1280, 960, 1280 * 960 }, // not above the pixels named: whole
        { 1280, 960, 320, 240, 320, 240, 1280 * 960 - 1 }, // above them: reduced
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
            << c.Width << " x " << c.Height << ", reduced above " << c.FitAbovePixels);
        // Each case is encoded at quality 50 from its own quadrant picture, at the size the case
        // gives.
        const auto jpeg = EncodedQuadrants(c.Width, c.Height, 50);
        TBufferTarget target(3, 0);
        JPEG_DECODE_OPTIONS options;
        options.FitWidth = c.FitWidth;
        options.FitHeight = c.FitHeight;
        options.FitAbovePixels = c.FitAbovePixels;
        const auto status = DecodeJpegInto(jpeg, options, TJpegPixelLayout::Rgb, target);
        ASSERT_TRUE(status.Ok) << status.Error;
        // The size asked of the target must match the size the status reports, so the buffer is
        // laid out for the reduced picture.
        EXPECT_EQ(target.Width, c.OutWidth);
        EXPECT_EQ(target.Height, c.OutHeight);
        EXPECT_EQ(status.Width, c.OutWidth);
        EXPECT_EQ(status.Height, c.OutHeight);
    }
}

TEST(JpegCodecInto, ATargetThatRefusesOrThrowsIsAnError)
{
    // Refuses in one of two ways: by returning an empty JPEG_TARGET, or by throwing
    // std::bad_alloc. Both must come back as an error that mentions "no memory". The throw must
    // not escape DecodeJpegInto, because the EXPECTs after the call still have to run.
    class TRefusingTarget : public TJpegTarget {
    public:
        explicit TRefusingTarget(bool throws)
            : throws_(throws)
        {
        }
        JPEG_TARGET Allocate(int, int) override
        {
            if (throws_)
                throw std::bad_alloc();
            return {};
        }

    private:
        bool throws_;
    };
    for (bool throws : { false, true }) {
        SCOPED_TRACE(throws ? "throws" : "returns no memory");
        TRefusingTarget target(throws);
        const auto status = DecodeJpegInto(EncodedQuadrants(), {}, TJpegPixelLayout::Bgra, target);
        EXPECT_FALSE(status.Ok);
        EXPECT_NE(status.Error.find("no memory"), std::string::npos) << status.Error;
    }
}

TEST(JpegCodecInto, OversizeIsRefusedBeforeTheTargetIsAsked)
{
    TBufferTarget target(4, 0);
    const auto status = DecodeJpegInto(
        WithDeclaredSize(EncodedQuadrants(), 8193, 8193), {}, TJpegPixelLayout::Bgra, target);
    EXPECT_FALSE(status.Ok);
    EXPECT_NE(status.Error.find("too large"), std::string::npos) << status.Error;
    // A call count of 0 shows the declared size is checked before Allocate, so an oversize picture
    // takes no memory from the target.
    EXPECT_EQ(target.Calls, 0);
}

} // namespace

// The memory a picture may take is capped before any is taken: a hostile progressive picture is
// refused, in a process whose address space could not hold it anyway (so a decode that tried
// would fail there, with another message), while a large picture within the cap still decodes.
TEST(JpegCodecMemory, APictureNeedingMoreThanTheCapIsRefusedBeforeItTakesAny)
{
    const std::vector<std::uint8_t> hostile = HostileProgressiveJpeg();
    ASSERT_FALSE(hostile.empty());
    // The hostile picture stays under 64 KiB while declaring 8192 × 8192.
    EXPECT_LT(hostile.size(), 64u * 1024);
    // Declared 4096 x 2048, its scan cut short: 24 MiB of pixels, grey below the data.
    const std::vector<std::uint8_t> large = WithDeclaredSize(EncodedQuadrants(64, 48), 4096, 2048);
    // JpegMaxDecodeBytes >> 20 turns bytes into whole MiB for the expected "at most N MiB" text.
    const std::string refusal = "at most " + std::to_string(JpegMaxDecodeBytes >> 20) + " MiB";
    // The lambda's return value names the check that failed: 1 or 3 if the hostile picture decoded
    // or gave pixels (whole, then reduced), 2 or 4 if its error lacked the refusal, 5 if the large
    // picture did not decode at 4096 × 2048, and 0 when every check passes.
    EXPECT_TRUE(ExitsCleanlyWithin(JpegMaxDecodeBytes + (32u << 20), [&] {
        JPEG_DECODE_OPTIONS reduced;
        reduced.FitWidth = 320;
        reduced.FitHeight = 240;
        int check = 0;
        // Both the whole decode and one reduced to fit 320 × 240 must be refused, since a
        // progressive picture keeps all its coefficients even when it is reduced.
        for (const JPEG_DECODE_OPTIONS& options : { JPEG_DECODE_OPTIONS {}, reduced }) {
            const JPEG_DECODE_RESULT decoded = DecodeJpeg(hostile, options);
            if (decoded.Ok || !decoded.Picture.Pixels.empty())
                return check + 1;
            if (decoded.Error.find(refusal) == std::string::npos)
                return check + 2;
            check += 2;
        }
        const JPEG_DECODE_RESULT decoded = DecodeJpeg(large);
        if (!decoded.Ok || decoded.Picture.Width != 4096 || decoded.Picture.Height != 2048)
            return 5;
        return 0;
    }));
}
