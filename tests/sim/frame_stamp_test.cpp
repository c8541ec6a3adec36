// SPDX-License-Identifier: GPL-3.0-or-later
// The frame number stamped into a camera picture comes back out of the JPEG the microscope sends,
// and a picture without a stamp reads as none.
#include "frame_stamp.h"

#include <gtest/gtest.h>

#include "microscope_model.h"
#include "specimen.h"

namespace {

const int LiveQuality = MICROSCOPE_SETTINGS {}.StreamQuality;

// Encodes as the microscope's stream does and decodes again.
RGB_PICTURE ThroughJpeg(const RGB_PICTURE& picture, int quality = LiveQuality)
{
    const JPEG_ENCODE_RESULT encoded = EncodeJpeg(
        picture.Pixels, picture.Width, picture.Height, std::size_t(picture.Width) * 3, quality);
    EXPECT_TRUE(encoded.Ok) << encoded.Error;
    JPEG_DECODE_RESULT decoded = DecodeJpeg(encoded.Bytes);
    EXPECT_TRUE(decoded.Ok) << decoded.Error;
    return std::move(decoded.Picture);
}

std::optional<std::uint16_t> Read(const RGB_PICTURE& picture)
{
    return ReadFrameStamp([&picture](int x, int y) {
        const std::uint8_t* pixel
            = picture.Pixels.data() + (std::size_t(y) * std::size_t(picture.Width) + x) * 3;
        return (pixel[0] + pixel[1] + pixel[2]) / 3;
    });
}

TEST(FrameStamp, SurvivesTheStreamsJpegOnTheSpecimen)
{
    const std::uint16_t numbers[] = { 0, 1, 2, 0x8000, 0x5A5A, 0xA5A5, 12345, 0xFFFF };
    for (const std::uint16_t number : numbers) {
        SCOPED_TRACE(number);
        // Busy and pale parts of the slide around the corner, at two zooms.
        for (const std::uint8_t zoomCode : { std::uint8_t(0x00), std::uint8_t(0x2F) }) {
            RGB_PICTURE picture = RenderSpecimen({ 0.3, -0.2, zoomCode, number });
            StampFrameNumber(picture, number);
            EXPECT_EQ(Read(ThroughJpeg(picture)), number);
            EXPECT_EQ(Read(ThroughJpeg(picture, 20)), number) << "a coarse JPEG too";
        }
    }
}

TEST(FrameStamp, APictureWithoutOneReadsAsNone)
{
    for (const std::uint32_t seed : { 1u, 2u, 3u }) {
        SCOPED_TRACE(seed);
        EXPECT_FALSE(Read(ThroughJpeg(RenderSpecimen({ 0.5 * seed, 0.1, 0x00, seed }))));
    }
    RGB_PICTURE white { PICTURE_WIDTH, PICTURE_HEIGHT,
        std::vector<std::uint8_t>(std::size_t(PICTURE_WIDTH) * PICTURE_HEIGHT * 3, 255) };
    EXPECT_FALSE(Read(white));
}

TEST(FrameStamp, APictureSmallerThanTheStampIsLeftAlone)
{
    RGB_PICTURE small { FrameStampWidth - 1, FrameStampHeight,
        std::vector<std::uint8_t>(std::size_t(FrameStampWidth - 1) * FrameStampHeight * 3, 99) };
    const std::vector<std::uint8_t> before = small.Pixels;
    StampFrameNumber(small, 0xFFFF);
    EXPECT_EQ(small.Pixels, before);
}

} // namespace
