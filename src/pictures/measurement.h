// SPDX-License-Identifier: GPL-3.0-or-later
// The measuring tools' measurements and their values: each measurement is its points in the
// picture's pixels (x to the right, y down, pixel (i, j) covering [i, i + 1) x [j, j + 1)), and its
// values come from those points and the picture's scale (PictureScale).
//
// The uncertainty of a value is what one pixel carries into it. Each point the user placed may
// lie anywhere within half a pixel of where it is: the uncertainty of a value V is the largest
// change those half pixels make to it, to first order:
//
//     U(V) = 1/2 pixel x sum over the points p of |dV/dp|
//
// For the shapes that gives:
// - a line's length: exactly one pixel's length (each end adds half a pixel along the line);
//   a polyline's: one pixel for a straight one, more where it turns (a vertex adds up to a pixel);
// - an angle of arms a and c pixels (degrees): 1/2 (1/a + 1/c + sqrt(1/a^2 + 1/c^2 -
//   2 cos(angle) / (a c))) radians; with equal arms (1 + sin(angle / 2)) / a, between one and two
//   times the angle one pixel subtends at the end of an arm;
// - a circle from its centre and a point on its edge: diameter 2 pixels, area its circumference x
//   one pixel; from three points spread evenly around its edge: diameter one pixel, area half its
//   circumference x one pixel, and far more where the points bunch together, as it should be;
// - a rectangle from two opposite corners: area its diagonal x one pixel, perimeter 2 sqrt(2)
//   pixels; a polygon from its corners likewise (a square's area its diagonal x one pixel).
// A count has none.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <QPointF>
#include <QString>

#include "pictures/picture_scale.h"

enum class TMeasureTool : std::uint8_t {
    Line, // two points
    Polyline, // two or more
    Angle, // three: an arm's end, the vertex, the other arm's end
    CircleThreePoints, // three points on the edge
    CircleCentreRadius, // the centre, then a point on the edge
    Rectangle, // two opposite corners, its sides along the picture's
    Polygon, // three or more corners
    Counter, // one point or more, of one colour
};
inline constexpr int MeasureToolCount = 8;
// The point counter's colours: one counter per colour on a picture.
inline constexpr int CounterColourCount = 4;

struct MEASUREMENT {
    TMeasureTool Tool = TMeasureTool::Line;
    std::vector<QPointF> Points;
    int Colour = 0; // the counter's, 0 to CounterColourCount - 1; 0 for other tools

    bool operator==(const MEASUREMENT&) const = default;
};

// The fewest points the tool needs, and the most (0: no limit).
int FewestPoints(TMeasureTool tool);
int MostPoints(TMeasureTool tool);
// The measurement has the points its tool needs, all finite, and a colour in range.
bool Complete(const MEASUREMENT& measurement);

enum class TQuantity : std::uint8_t { Length, Angle, Diameter, Area, Perimeter, Count };
inline constexpr int QuantityCount = 6;

// What a tool measures, in this order: line and polyline a length; angle an angle; circles a
// diameter and an area; rectangle and polygon an area and a perimeter; counter a count.
std::vector<TQuantity> ToolQuantities(TMeasureTool tool);

struct MEASURED_VALUE {
    TQuantity Quantity = TQuantity::Length;
    // Millimetres, square millimetres, degrees or a count; pixels and square pixels where the
    // scale is unknown.
    double Value = 0;
    double Uncertainty = 0;
    bool InPixels = false;

    bool operator==(const MEASURED_VALUE&) const = default;
};

// The values of a measurement at the scale of the picture its points are in, as ToolQuantities
// lists them. Empty for a measurement that is not Complete or a circle whose three points lie on
// one line.
std::vector<MEASURED_VALUE> MeasuredValues(const MEASUREMENT& measurement, PICTURE_SCALE scale);

// The unit a value is written in.
enum class TUnit : std::uint8_t {
    Millimetre,
    Micrometre,
    SquareMillimetre,
    SquareMicrometre,
    Pixel,
    SquarePixel,
    Degree,
    None, // a count
};

// "mm", "µm", "mm²", "µm²", "px", "px²", "°", "".
QString UnitSymbol(TUnit unit);

// A value as it is written: in the unit its size suggests (below 1 mm in µm, below 0.01 mm² in
// µm²), the uncertainty rounded to one significant digit and the value to the same decimal place.
struct WRITTEN_VALUE {
    double Value = 0;
    double Uncertainty = 0;
    TUnit Unit = TUnit::None;
    int Decimals = 0;
};
WRITTEN_VALUE WrittenValue(const MEASURED_VALUE& value);

// A number with decimals places and this decimal separator; digits 0 to 9, no group separators.
QString NumberText(double number, int decimals, QChar decimalPoint = QLatin1Char('.'));

// "2.80 ± 0.02 mm", "450 ± 20 µm", "90 ± 1°", "12": the separator of QLocale().
QString ValueText(const MEASURED_VALUE& value);

// The label drawn beside a measurement: its number and its values, "3: ⌀ 1.20 ± 0.04 mm;
// 1.13 ± 0.06 mm²" (a diameter marked ⌀). Only the number for one without values.
QString MeasurementLabel(int number, const MEASUREMENT& measurement, PICTURE_SCALE scale);

// The circle through three points: its centre and radius; none when they lie on one line.
struct CIRCLE {
    QPointF Centre;
    double Radius = 0;
};
std::optional<CIRCLE> CircleThrough(QPointF a, QPointF b, QPointF c);
// The circle a circle measurement describes; none for other tools or without one.
std::optional<CIRCLE> MeasuredCircle(const MEASUREMENT& measurement);
