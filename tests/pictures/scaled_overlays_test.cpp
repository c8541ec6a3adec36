// SPDX-License-Identifier: GPL-3.0-or-later
// The overlays of a picture shown at any size: where the picture, the bar, its ticks and the labels
// lie for windows of two shapes, the bar's label agreeing with the picture's own, and the drawing
// landing on device pixels.
#include <QImage>
#include <QLocale>
#include <QPainter>

#include <gtest/gtest.h>

#include "pictures/overlays.h"
#include "pictures/scaled_overlays.h"

namespace {

struct LAYOUT_CASE {
    const char* Name;
    QRectF Area;
    QRectF Picture;
    double Scale;
};

// A wide window leaves bars left and right, a tall one above and below.
const LAYOUT_CASE LayoutCases[] = {
    { "640 x 480, twice the picture", { 0, 0, 640, 480 }, { 0, 0, 640, 480 }, 2.0 },
    { "1000 x 500, wide", { 0, 0, 1000, 500 }, { 500 - 1000.0 / 3, 0, 2000.0 / 3, 500 },
        500.0 / 240 },
    { "300 x 900 at (10, 20), tall", { 10, 20, 300, 900 }, { 10, 20 + 337.5, 300, 225 },
        300.0 / 320 },
};

TEST(ScaledOverlaysTest, PictureBarTicksAndLabelsScaleWithTheWindow)
{
    for (const LAYOUT_CASE& c : LayoutCases) {
        SCOPED_TRACE(c.Name);
        const SCALED_OVERLAYS layout = LayOutOverlays(c.Area);
        const double s = c.Scale;
        EXPECT_NEAR(layout.Scale, s, 1e-9);
        EXPECT_NEAR(layout.Picture.left(), c.Picture.left(), 1e-9);
        EXPECT_NEAR(layout.Picture.top(), c.Picture.top(), 1e-9);
        EXPECT_NEAR(layout.Picture.width(), c.Picture.width(), 1e-9);
        EXPECT_NEAR(layout.Picture.height(), c.Picture.height(), 1e-9);

        const QPointF o = layout.Picture.topLeft();
        // The bar spans picture pixels 40 to 225 at height 230: 185 of them, whatever the size.
        EXPECT_NEAR(layout.Bar.p1().x(), o.x() + 40 * s, 1e-9);
        EXPECT_NEAR(layout.Bar.p2().x(), o.x() + 225 * s, 1e-9);
        EXPECT_NEAR(layout.Bar.p1().y(), o.y() + 230 * s, 1e-9);
        EXPECT_NEAR(layout.Bar.length(), 185 * s, 1e-9);

        // Eleven minor ticks 10 picture pixels high, then three major ones 15 high.
        const int minorAt[] = { 40, 58, 77, 95, 114, 132, 151, 169, 188, 206, 225 };
        const int majorAt[] = { 40, 132, 225 };
        ASSERT_EQ(layout.Ticks.size(), std::size(minorAt) + std::size(majorAt));
        for (std::size_t i = 0; i < layout.Ticks.size(); ++i) {
            SCOPED_TRACE(i);
            const bool minor = i < std::size(minorAt);
            const QLineF& tick = layout.Ticks[i];
            const int x = minor ? minorAt[i] : majorAt[i - std::size(minorAt)];
            EXPECT_NEAR(tick.p1().x(), o.x() + x * s, 1e-9);
            EXPECT_NEAR(tick.p2().x(), tick.p1().x(), 1e-9);
            EXPECT_NEAR(tick.p1().y(), o.y() + 230 * s, 1e-9);
            EXPECT_NEAR(tick.length(), (minor ? 10 : 15) * s, 1e-9);
        }

        EXPECT_NEAR(layout.MagnificationPixelSize, 24 * s, 1e-9);
        EXPECT_NEAR(layout.RulerPixelSize, 16 * s, 1e-9);
        EXPECT_EQ(layout.MagnificationAt, o + QPointF(260 * s, 0));
        EXPECT_EQ(layout.RulerLabelAt, o + QPointF(250 * s, 220 * s));
        // The widest labels stay whole inside the picture, moved in from their corner if need be.
        const QRectF magnification = ScaledLabelBox(QStringLiteral("255X"),
            layout.MagnificationPixelSize, layout.MagnificationAt, layout.Picture);
        const QRectF ruler = ScaledLabelBox(
            QStringLiteral("3.20mm"), layout.RulerPixelSize, layout.RulerLabelAt, layout.Picture);
        for (const QRectF& box : { magnification, ruler }) {
            EXPECT_TRUE(layout.Picture.contains(box))
                << box.x() << "," << box.y() << " " << box.width() << "x" << box.height();
        }
        EXPECT_LE(magnification.left(), layout.MagnificationAt.x());
        EXPECT_NEAR(magnification.top(), layout.Picture.top(), 1e-9);
    }
}

TEST(ScaledOverlaysTest, AnEmptyWindowHasNoPicture)
{
    EXPECT_TRUE(LayOutOverlays(QRectF(0, 0, 0, 300)).Picture.isEmpty());
    EXPECT_TRUE(FitPicture(QSizeF(0, 0), QRectF(0, 0, 640, 480)).isEmpty());
}

// Drawn on a target of twice the device pixels, the bar lies at the device pixels of its place:
// nothing is drawn small and stretched.
TEST(ScaledOverlaysTest, TheBarIsDrawnOnDevicePixels)
{
    for (const qreal ratio : { 1.0, 2.0 }) {
        SCOPED_TRACE(ratio);
        QImage target(QSize(640, 480) * ratio, QImage::Format_RGB32);
        target.setDevicePixelRatio(ratio);
        target.fill(Qt::white);
        const SCALED_OVERLAYS layout = LayOutOverlays(QRectF(0, 0, 640, 480));
        {
            QPainter painter(&target);
            DrawScaledOverlays(
                painter, layout, Qt::black, false, 7, true, QStringLiteral("3.20mm"));
        }
        // The bar is 2 logical pixels thick at logical y 460, from x 80 to 450.
        const auto device
            = [&](double x, double y) { return target.pixel(int(x * ratio), int(y * ratio)); };
        EXPECT_EQ(device(265, 460), qRgb(255, 0, 0));
        EXPECT_EQ(device(100, 459.5), qRgb(255, 0, 0));
        EXPECT_EQ(device(265, 463), qRgb(255, 255, 255));
        EXPECT_EQ(device(60, 460), qRgb(255, 255, 255)) << "nothing left of the bar";
        EXPECT_EQ(device(470, 460), qRgb(255, 255, 255)) << "nothing right of the bar";
        // A major tick rises 30 logical pixels at x 264 (picture pixel 132).
        EXPECT_EQ(device(264, 435), qRgb(255, 0, 0));
        // No magnification asked for: its corner stays white.
        EXPECT_EQ(device(600, 10), qRgb(255, 255, 255));
    }
}

} // namespace
