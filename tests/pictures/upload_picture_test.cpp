// SPDX-License-Identifier: GPL-3.0-or-later
// The picture an upload sends: where a picture goes inside 320 x 240, and the bitmap painted.
#include <gtest/gtest.h>

#include "pictures/upload_picture.h"

namespace {

TEST(FittedRectangle, ProportionsKeptInside320By240)
{
    struct FIT_CASE {
        int Width, Height;
        QRect Fitted;
    } const cases[] = {
        { 640, 480, { 0, 0, 320, 240 } },
        { 320, 240, { 0, 0, 320, 240 } },
        { 1000, 500, { 0, 40, 320, 160 } },
        { 300, 600, { 100, 0, 120, 240 } },
        { 321, 240, { 0, 0, 320, 239 } }, // 240 / 1.003125 = 239.25
        { 1, 1, { 40, 0, 240, 240 } },
        { 4000, 3, { 0, 120, 320, 0 } }, // thinner than a pixel
        { 2, 4000, { 160, 0, 0, 240 } },
        { 8192, 8192, { 40, 0, 240, 240 } },
    };
    for (const FIT_CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Width << " x " << c.Height);
        EXPECT_EQ(FittedRectangle(c.Width, c.Height), c.Fitted);
    }
}

// White inside the fitted rectangle, black around it; a picture thinner than a pixel leaves
// all black.
TEST(UploadBitmap, PictureStretchedIntoItsRectangleOnBlack)
{
    struct Case {
        int Width, Height;
        QRect Picture; // empty: nothing of the picture shows
    } const cases[] = {
        { 1000, 500, { 0, 40, 320, 160 } },
        { 300, 600, { 100, 0, 120, 240 } },
        { 64, 48, { 0, 0, 320, 240 } },
        { 4000, 3, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Width << " x " << c.Height);
        QImage picture(c.Width, c.Height, QImage::Format_RGB32);
        picture.fill(Qt::white);
        const QImage sent = UploadBitmap(picture);
        ASSERT_EQ(sent.size(), QSize(PICTURE_WIDTH, PICTURE_HEIGHT));
        // One pixel in from the rectangle's edges, clear of the smoothing across them.
        const QRect inside = c.Picture.adjusted(1, 1, -1, -1);
        const QRect outside = c.Picture.adjusted(-1, -1, 1, 1);
        for (int y = 0; y < PICTURE_HEIGHT; ++y) {
            for (int x = 0; x < PICTURE_WIDTH; ++x) {
                if (!c.Picture.isEmpty() && inside.contains(x, y)) {
                    ASSERT_EQ(sent.pixel(x, y), qRgb(255, 255, 255)) << x << ", " << y;
                } else if (c.Picture.isEmpty() || !outside.contains(x, y)) {
                    ASSERT_EQ(sent.pixel(x, y), qRgb(0, 0, 0)) << x << ", " << y;
                }
            }
        }
    }
}

} // namespace
