// SPDX-License-Identifier: GPL-3.0-or-later
// Measurements drawn through a picture-to-target transform, as the large view draws them at any
// size: the shapes land where the transform puts them, lines keep their width in the target's
// pixels, the selected measurement shows its handles and labels stay inside their bounds.
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "picture_test_support.h"
#include "pictures/measurement_drawing.h"

namespace {

const QColor Background(30, 30, 30);
const QColor Yellow(255, 230, 0);

// The picture's 320 x 240 pixels shown three times as large, 50 pixels from the target's left.
const QTransform LargeView = QTransform::fromTranslate(50, 0).scale(3, 3);

QImage Drawn(const std::vector<MEASUREMENT>& measurements, const MEASUREMENT_STYLE& style,
    const std::optional<MEASUREMENT>& drawing = std::nullopt)
{
    QImage target(1010, 720, QImage::Format_RGB32);
    target.fill(Background);
    QPainter painter(&target);
    DrawMeasurements(painter, measurements, { 0.01 }, LargeView, style, drawing);
    return target;
}

int CountNear(const QImage& image, const QRect& area, QColor colour, int tolerance = 30)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += Near(image.pixel(x, y), colour, tolerance);
    return count;
}

TEST(MeasurementDrawingTest, ShapesLandWhereTheTransformPutsThemAtTheTargetsOwnLineWidth)
{
    MEASUREMENT_STYLE style;
    style.LabelBounds = QRectF(50, 0, 960, 720);
    const QImage image
        = Drawn({ { TMeasureTool::Line, { { 20, 100 }, { 120, 100 } } },
                    { TMeasureTool::CircleCentreRadius, { { 200, 150 }, { 230, 150 } } } },
            style);
    // The line at y = 300 from x = 110 to 410, two target pixels wide however large the view.
    EXPECT_TRUE(Near(image.pixel(260, 300), Yellow));
    EXPECT_TRUE(Near(image.pixel(260, 299), Yellow));
    EXPECT_FALSE(Near(image.pixel(260, 305), Yellow));
    EXPECT_FALSE(Near(image.pixel(100, 300), Yellow));
    // The circle of radius 90 around (650, 450): on it, not inside it.
    EXPECT_TRUE(Near(image.pixel(650, 360), Yellow));
    EXPECT_TRUE(Near(image.pixel(560, 450), Yellow));
    EXPECT_TRUE(Near(image.pixel(620, 420), Background, 2));
    // Nothing selected: no handles.
    EXPECT_EQ(CountNear(image, QRect(106, 296, 9, 9), Qt::white, 10), 0);
}

TEST(MeasurementDrawingTest, TheSelectedMeasurementShowsItsHandlesAndTheLabelStaysInside)
{
    MEASUREMENT_STYLE style;
    style.Selection = { 0, 1 };
    style.LabelBounds = QRectF(50, 0, 960, 720);
    // A rectangle in the picture's top-right corner: its label would leave the target.
    const QImage image = Drawn({ { TMeasureTool::Rectangle, { { 250, 5 }, { 318, 40 } } } }, style);
    // Its four corners: the picked one red, the others white.
    EXPECT_GT(CountNear(image, QRect(1000, 11, 9, 9), QColor(255, 80, 80)), 20);
    for (const QPoint corner : { QPoint(800, 15), QPoint(1004, 120), QPoint(800, 120) })
        EXPECT_GT(CountNear(image, QRect(corner - QPoint(3, 3), QSize(7, 7)), Qt::white, 10), 20)
            << corner.x() << ", " << corner.y();
    // The label, beside the top-right corner, would start right of the target and above it:
    // moved in, its dark box reaches the target's right edge and its text is above the
    // rectangle's top edge.
    EXPECT_TRUE(Near(image.pixel(1007, 8), QColor(6, 6, 6), 8));
    EXPECT_GT(CountNear(image, QRect(610, 0, 400, 12), Yellow, 60), 10);
}

TEST(MeasurementDrawingTest, WhatIsBeingDrawnShowsWithItsValueAndNoNumber)
{
    const MEASUREMENT growing { TMeasureTool::Line, { { 20, 200 }, { 120, 200 } } };
    const QImage withLabel = Drawn({}, {}, growing);
    EXPECT_TRUE(Near(withLabel.pixel(260, 600), Yellow));
    // An angle of two points so far: its arm, no label yet.
    const QImage arm
        = Drawn({}, {}, MEASUREMENT { TMeasureTool::Angle, { { 20, 20 }, { 120, 20 } } });
    EXPECT_TRUE(Near(arm.pixel(260, 60), Yellow));
    EXPECT_EQ(CountNear(arm, QRect(380, 0, 300, 58), Yellow, 60), 0);
    EXPECT_GT(CountNear(withLabel, QRect(380, 540, 300, 58), Yellow, 60), 10);
}

// Labels of measurements close together do not cover each other: each slides a line up or down
// from where it wanted to be, as little as it can, and stays inside the bounds.
TEST(MeasurementDrawingTest, ALabelIsPlacedClearOfThoseBeforeItAndInsideItsBounds)
{
    const QRectF bounds(0, 0, 320, 240);
    const QRectF wanted(100, 100, 80, 16);
    struct Case {
        const char* What;
        QRectF Wanted;
        std::vector<QRectF> Placed;
        QRectF Expected;
    } const cases[] = {
        { "nothing in the way", wanted, {}, wanted },
        { "a label elsewhere", wanted, { { 200, 10, 80, 16 } }, wanted },
        { "one in the way: a line down", wanted, { wanted }, wanted.translated(0, 17) },
        { "below taken too: a line up", wanted, { wanted, wanted.translated(0, 17) },
            wanted.translated(0, -17) },
        { "overlapping by a little: the nearer way, up", wanted, { wanted.translated(30, 5) },
            wanted.translated(0, -17) },
        { "at the bottom: up", QRectF(100, 224, 80, 16), { QRectF(100, 224, 80, 16) },
            QRectF(100, 207, 80, 16) },
        { "past the right edge: moved in first", QRectF(280, 100, 80, 16),
            { QRectF(240, 100, 80, 16) }, QRectF(240, 117, 80, 16) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        EXPECT_EQ(PlaceLabel(c.Wanted, c.Placed, bounds), c.Expected);
    }
    // More labels than fit one above the other: each still inside.
    std::vector<QRectF> placed;
    for (int i = 0; i < 20; ++i) {
        const QRectF box = PlaceLabel(wanted, placed, bounds);
        EXPECT_TRUE(bounds.contains(box)) << i;
        placed.push_back(box);
    }
    // Lines of 17 pixels from y = 100: 8 down to 219 and 5 up to 15 fit; those 13 are clear of
    // each other.
    for (std::size_t i = 0; i < 13; ++i)
        for (std::size_t j = i + 1; j < 13; ++j)
            EXPECT_FALSE(placed[i].intersects(placed[j])) << i << " and " << j;
}

} // namespace
