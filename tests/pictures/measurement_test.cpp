// SPDX-License-Identifier: GPL-3.0-or-later
// The measuring tools' values: each tool on known shapes at a known scale, every value and its
// uncertainty worked out by hand from the rule in measurement.h, and as the user reads them.
#include <cmath>
#include <numbers>

#include <QLocale>

#include <gtest/gtest.h>

#include "pictures/locale_scope.h"
#include "pictures/measurement.h"

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double Sqrt2 = std::numbers::sqrt2;
// 10 µm per pixel: a scale whose millimetres are easy to check by eye.
constexpr PICTURE_SCALE TenMicrometres { 0.01 };

struct EXPECTED {
    TQuantity Quantity;
    double Value; // mm, mm², degrees, a count, or pixels where the scale is unknown
    double Uncertainty;
    const char* Text;
};

struct SHAPE_CASE {
    const char* Name;
    MEASUREMENT Measurement;
    PICTURE_SCALE Scale;
    std::vector<EXPECTED> Values;
};

// The three points of a circle of radius 50 around (160, 120), 120 degrees apart.
std::vector<QPointF> EvenlyOnCircle()
{
    std::vector<QPointF> points;
    for (const double degrees : { 90.0, 210.0, 330.0 }) {
        const double a = degrees * Pi / 180;
        points.emplace_back(160 + 50 * std::cos(a), 120 - 50 * std::sin(a));
    }
    return points;
}

const std::vector<SHAPE_CASE>& ShapeCases()
{
    static const std::vector<SHAPE_CASE> cases = {
        // A line: one pixel's length, whatever its direction.
        { "line across", { TMeasureTool::Line, { { 10, 50 }, { 290, 50 } } }, TenMicrometres,
            { { TQuantity::Length, 2.8, 0.01, "2.80 ± 0.01 mm" } } },
        { "line 3-4-5", { TMeasureTool::Line, { { 0, 0 }, { 300, 400 } } }, TenMicrometres,
            { { TQuantity::Length, 5.0, 0.01, "5.00 ± 0.01 mm" } } },
        { "short line in micrometres", { TMeasureTool::Line, { { 100, 100 }, { 100, 145 } } },
            TenMicrometres, { { TQuantity::Length, 0.45, 0.01, "450 ± 10 µm" } } },
        // Straight, a polyline is a line; a right-angled turn adds |(1, 0) - (0, 1)| / 2.
        { "straight polyline", { TMeasureTool::Polyline, { { 0, 10 }, { 100, 10 }, { 200, 10 } } },
            TenMicrometres, { { TQuantity::Length, 2.0, 0.01, "2.00 ± 0.01 mm" } } },
        { "polyline with a right angle",
            { TMeasureTool::Polyline, { { 0, 10 }, { 100, 10 }, { 100, 110 } } }, TenMicrometres,
            { { TQuantity::Length, 2.0, (1 + Sqrt2 / 2) * 0.01, "2.00 ± 0.02 mm" } } },
        // Equal arms a: (1 + sin(angle / 2)) / a radians.
        { "right angle", { TMeasureTool::Angle, { { 200, 100 }, { 100, 100 }, { 100, 0 } } },
            TenMicrometres,
            { { TQuantity::Angle, 90, (1 + Sqrt2 / 2) / 100 * 180 / Pi, "90 ± 1°" } } },
        // Arms of 200 and 100 pixels at 60 degrees: 1/2 (1/200 + 1/100 + sqrt(1/200² + 1/100² -
        // 2 cos 60° / (200 x 100))) radians; no scale is needed for an angle.
        { "sixty degrees, unequal arms",
            { TMeasureTool::Angle,
                { { 300, 100 }, { 100, 100 }, { 100 + 50, 100 - 50 * std::sqrt(3.0) } } },
            {},
            { { TQuantity::Angle, 60, (1.0 / 200 + 1.0 / 100 + std::sqrt(0.000075)) / 2 * 180 / Pi,
                "60.0 ± 0.7°" } } },
        // Radius 50: diameter 2 pixels, area the circumference x one pixel.
        { "circle from centre and radius",
            { TMeasureTool::CircleCentreRadius, { { 160, 120 }, { 190, 160 } } }, TenMicrometres,
            { { TQuantity::Diameter, 1.0, 0.02, "1.00 ± 0.02 mm" },
                { TQuantity::Area, Pi * 0.25, 2 * Pi * 50 * 1e-4, "0.79 ± 0.03 mm²" } } },
        // Evenly spread: diameter one pixel, area half the circumference x one pixel.
        { "circle through three points", { TMeasureTool::CircleThreePoints, EvenlyOnCircle() },
            TenMicrometres,
            { { TQuantity::Diameter, 1.0, 0.01, "1.00 ± 0.01 mm" },
                { TQuantity::Area, Pi * 0.25, Pi * 50 * 1e-4, "0.79 ± 0.02 mm²" } } },
        // 100 x 60 pixels: area its diagonal x one pixel, perimeter 2 sqrt(2) pixels.
        { "rectangle", { TMeasureTool::Rectangle, { { 210, 160 }, { 110, 100 } } }, TenMicrometres,
            { { TQuantity::Area, 0.6, std::hypot(100, 60) * 1e-4, "0.60 ± 0.01 mm²" },
                { TQuantity::Perimeter, 3.2, 2 * Sqrt2 * 0.01, "3.20 ± 0.03 mm" } } },
        { "small rectangle in square micrometres",
            { TMeasureTool::Rectangle, { { 10, 10 }, { 15, 15 } } }, TenMicrometres,
            { { TQuantity::Area, 0.0025, std::hypot(5, 5) * 1e-4, "2500 ± 700 µm²" },
                { TQuantity::Perimeter, 0.2, 2 * Sqrt2 * 0.01, "200 ± 30 µm" } } },
        // A right triangle of legs 100: each corner adds half the distance between its
        // neighbours / 2 to the area (141.4 + 100 + 100) / 4, and |arriving - leaving direction|
        // / 2 to the perimeter (sqrt(2) + 2 sqrt(2 + sqrt(2))) / 2.
        { "triangle", { TMeasureTool::Polygon, { { 0, 0 }, { 100, 0 }, { 0, 100 } } },
            TenMicrometres,
            { { TQuantity::Area, 0.5, (100 * Sqrt2 + 200) / 4 * 1e-4, "0.500 ± 0.009 mm²" },
                { TQuantity::Perimeter, 2 + Sqrt2, (Sqrt2 + 2 * std::sqrt(2 + Sqrt2)) / 2 * 0.01,
                    "3.41 ± 0.03 mm" } } },
        { "counter",
            { TMeasureTool::Counter, { { 1, 1 }, { 5, 5 }, { 9, 9 }, { 2, 7 }, { 3, 3 } }, 2 },
            TenMicrometres, { { TQuantity::Count, 5, 0, "5" } } },
        // No scale: the same in pixels.
        { "line without a scale", { TMeasureTool::Line, { { 10, 50 }, { 290, 50 } } }, {},
            { { TQuantity::Length, 280, 1, "280 ± 1 px" } } },
        { "rectangle without a scale", { TMeasureTool::Rectangle, { { 210, 160 }, { 110, 100 } } },
            {},
            { { TQuantity::Area, 6000, std::hypot(100, 60), "6000 ± 100 px²" },
                { TQuantity::Perimeter, 320, 2 * Sqrt2, "320 ± 3 px" } } },
    };
    return cases;
}

TEST(MeasurementTest, EachToolOnKnownShapesGivesItsValuesAndTheirUncertainty)
{
    const TLocaleScope english { QLocale(QLocale::English) };
    for (const SHAPE_CASE& c : ShapeCases()) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(Complete(c.Measurement));
        const std::vector<MEASURED_VALUE> values = MeasuredValues(c.Measurement, c.Scale);
        ASSERT_EQ(values.size(), c.Values.size());
        for (std::size_t i = 0; i < values.size(); ++i) {
            SCOPED_TRACE(c.Values[i].Text);
            EXPECT_EQ(values[i].Quantity, c.Values[i].Quantity);
            EXPECT_NEAR(
                values[i].Value, c.Values[i].Value, 1e-9 * std::max(1.0, c.Values[i].Value));
            EXPECT_NEAR(values[i].Uncertainty, c.Values[i].Uncertainty,
                1e-5 * std::max(1e-3, c.Values[i].Uncertainty));
            EXPECT_EQ(ValueText(values[i]), QString::fromUtf8(c.Values[i].Text));
        }
    }
}

TEST(MeasurementTest, TheScaleOnlyMultipliesAndTheCalibrationChangesNoValueItself)
{
    const MEASUREMENT square { TMeasureTool::Polygon,
        { { 0, 0 }, { 50, 0 }, { 50, 50 }, { 0, 50 } } };
    const std::vector<MEASURED_VALUE> pixels = MeasuredValues(square, {});
    PICTURE_SCALE calibrated { 0.004, TScaleSource::Calibrated, 1797156000 };
    const std::vector<MEASURED_VALUE> millimetres = MeasuredValues(square, calibrated);
    ASSERT_EQ(pixels.size(), 2u);
    ASSERT_EQ(millimetres.size(), 2u);
    // A square from its corners: area its diagonal x one pixel, as the rectangle.
    EXPECT_NEAR(pixels[0].Uncertainty, 50 * Sqrt2, 1e-4);
    EXPECT_TRUE(pixels[0].InPixels);
    EXPECT_FALSE(millimetres[0].InPixels);
    EXPECT_NEAR(millimetres[0].Value, pixels[0].Value * 0.004 * 0.004, 1e-12);
    EXPECT_NEAR(millimetres[0].Uncertainty, pixels[0].Uncertainty * 0.004 * 0.004, 1e-12);
    EXPECT_NEAR(millimetres[1].Value, pixels[1].Value * 0.004, 1e-12);
    calibrated.Source = TScaleSource::Nominal;
    EXPECT_EQ(MeasuredValues(square, calibrated), millimetres);
}

TEST(MeasurementTest, WhatIsNotAShapeHasNoValues)
{
    const struct {
        const char* Name;
        MEASUREMENT Measurement;
    } cases[] = {
        { "a line of one point", { TMeasureTool::Line, { { 1, 1 } } } },
        { "a line of three points", { TMeasureTool::Line, { { 1, 1 }, { 2, 2 }, { 3, 3 } } } },
        { "an angle of two points", { TMeasureTool::Angle, { { 1, 1 }, { 2, 2 } } } },
        { "a polygon of two points", { TMeasureTool::Polygon, { { 1, 1 }, { 2, 2 } } } },
        { "an empty counter", { TMeasureTool::Counter, {} } },
        { "a counter of a colour there is not", { TMeasureTool::Counter, { { 1, 1 } }, 4 } },
        { "a point at infinity",
            { TMeasureTool::Line, { { 1, 1 }, { std::numeric_limits<double>::infinity(), 2 } } } },
        { "a circle through three points on a line",
            { TMeasureTool::CircleThreePoints, { { 0, 0 }, { 50, 50 }, { 100, 100 } } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_TRUE(MeasuredValues(c.Measurement, TenMicrometres).empty());
    }
}

TEST(MeasurementTest, TextFollowsTheLocaleAndRoundsTheUncertaintyToOneDigit)
{
    const TLocaleScope german { QLocale(QLocale::German) };
    const struct {
        MEASURED_VALUE Value;
        const char* Text;
    } cases[] = {
        { { TQuantity::Length, 2.8, 0.0173 }, "2,80 ± 0,02 mm" },
        // 0.0096 rounds up to the next decade: one digit still.
        { { TQuantity::Length, 12.346, 0.0096 }, "12,35 ± 0,01 mm" },
        { { TQuantity::Diameter, 0.99, 0.003 }, "990 ± 3 µm" },
        { { TQuantity::Length, 1234.5, 25, true }, "1230 ± 30 px" },
        { { TQuantity::Area, 0.123456, 0.00042 }, "0,1235 ± 0,0004 mm²" },
        { { TQuantity::Angle, 45.04, 0.25 }, "45,0 ± 0,3°" },
        { { TQuantity::Count, 12, 0 }, "12" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        EXPECT_EQ(ValueText(c.Value), QString::fromUtf8(c.Text));
    }
    EXPECT_EQ(
        MeasurementLabel(3, { TMeasureTool::CircleCentreRadius, { { 160, 120 }, { 190, 160 } } },
            TenMicrometres),
        QStringLiteral("3: ⌀ 1,00 ± 0,02 mm; 0,79 ± 0,03 mm²"));
    EXPECT_EQ(MeasurementLabel(4, { TMeasureTool::Angle, { { 1, 1 } } }, TenMicrometres),
        QStringLiteral("4"));
}

} // namespace
