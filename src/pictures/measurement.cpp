// SPDX-License-Identifier: GPL-3.0-or-later
#include "pictures/measurement.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QLineF>
#include <QLocale>
#include <QStringList>

namespace {

double Distance(QPointF a, QPointF b)
{
    return std::hypot(b.x() - a.x(), b.y() - a.y());
}

// The closing edge is added only for three or more points, so a closed two-point path is not
// counted twice.
double PathLength(std::span<const QPointF> points, bool closed)
{
    double length = 0;
    for (std::size_t i = 1; i < points.size(); ++i)
        length += Distance(points[i - 1], points[i]);
    if (closed && points.size() > 2)
        length += Distance(points.back(), points.front());
    return length;
}

// Each edge wraps from the last point to the first. The abs makes both windings give a positive
// area: for the square (0,0), (2,0), (2,2), (0,2), twice is 0 + 4 + 4 + 0 = 8, so the area is 4.
double ShoelaceArea(std::span<const QPointF> points)
{
    double twice = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const QPointF& a = points[i];
        const QPointF& b = points[(i + 1) % points.size()];
        twice += a.x() * b.y() - b.x() * a.y();
    }
    return std::abs(twice) / 2;
}

// The angle at points[1] between the arms to points[0] and points[2], in degrees from 0 to 180.
double AngleDegrees(std::span<const QPointF> points)
{
    const QPointF a = points[0] - points[1];
    const QPointF c = points[2] - points[1];
    const double cross = a.x() * c.y() - a.y() * c.x();
    const double dot = a.x() * c.x() + a.y() * c.y();
    // atan2 of |cross| and dot gives 0 to 180 whichever arm comes first: arms (1, 0) and (0, 1)
    // give cross 1 and dot 0, which is 90 degrees.
    return std::atan2(std::abs(cross), dot) * 180 / std::numbers::pi;
}

std::optional<CIRCLE> CircleOfPoints(TMeasureTool tool, std::span<const QPointF> points)
{
    // The radius is the distance from the centre point to the edge point. The three-point case is
    // empty when the points lie on one line.
    if (tool == TMeasureTool::CircleCentreRadius)
        return CIRCLE { points[0], Distance(points[0], points[1]) };
    return CircleThrough(points[0], points[1], points[2]);
}

// The quantity in pixels (square pixels, degrees, a count) from the points.
std::optional<double> PixelValue(
    TQuantity quantity, TMeasureTool tool, std::span<const QPointF> points)
{
    // The cases index points[1] and points[2], so callers must pass at least the tool's fewest
    // points; MeasuredValues checks Complete first.
    switch (tool) {
    case TMeasureTool::Line:
    case TMeasureTool::Polyline:
        return PathLength(points, false);
    case TMeasureTool::Angle:
        return AngleDegrees(points);
    case TMeasureTool::CircleThreePoints:
    case TMeasureTool::CircleCentreRadius: {
        const std::optional<CIRCLE> circle = CircleOfPoints(tool, points);
        if (!circle)
            return std::nullopt;
        // A radius of 5 gives a diameter of 10 and an area of about 78.54.
        return quantity == TQuantity::Diameter ? 2 * circle->Radius
                                               : std::numbers::pi * circle->Radius * circle->Radius;
    }
    case TMeasureTool::Rectangle: {
        // The abs lets the corners come in any order: (1, 1) and (4, 5) give 3 by 4, an area of 12
        // and a perimeter of 14.
        const double width = std::abs(points[1].x() - points[0].x());
        const double height = std::abs(points[1].y() - points[0].y());
        return quantity == TQuantity::Area ? width * height : 2 * (width + height);
    }
    case TMeasureTool::Polygon:
        return quantity == TQuantity::Area ? ShoelaceArea(points) : PathLength(points, true);
    case TMeasureTool::Counter:
        return double(points.size());
    }
    // Reached only for a tool value outside the enumeration.
    return std::nullopt;
}

// Half a pixel times the sum over the points of the gradient's length: the largest change, to
// first order, of points each anywhere within half a pixel of where they are. Each slope is the
// steeper of the two one-sided ones, so a value with a kink where it stands (the absolute value
// in an area, an angle of 0) still counts its slope there.
double PixelUncertainty(TQuantity quantity, TMeasureTool tool, std::span<const QPointF> points)
{
    if (quantity == TQuantity::Count)
        return 0;
    const std::optional<double> value = PixelValue(quantity, tool, points);
    // A circle whose points lie on one line has no value, so it gets no uncertainty.
    if (!value)
        return 0;
    // Each point is nudged Step pixels one way and then the other, and the change in value divided
    // by Step is the slope.
    constexpr double Step = 1e-4; // pixels
    std::vector<QPointF> moved(points.begin(), points.end());
    // The steeper direction counts, so a slope is not lost at a kink. A nudge that leaves the
    // value undefined is skipped.
    const auto slope = [&](std::size_t i, QPointF direction) {
        double steepest = 0;
        for (const double sign : { 1.0, -1.0 }) {
            moved[i] = points[i] + sign * Step * direction;
            const std::optional<double> changed = PixelValue(quantity, tool, moved);
            if (changed)
                steepest = std::max(steepest, std::abs(*changed - *value) / Step);
        }
        // The point is restored so the slopes of later points see all the others where they were.
        moved[i] = points[i];
        return steepest;
    };
    double sum = 0;
    for (std::size_t i = 0; i < points.size(); ++i)
        sum += std::hypot(slope(i, QPointF(1, 0)), slope(i, QPointF(0, 1)));
    return sum / 2;
}

// The power of the millimetres per pixel a quantity takes.
int ScalePower(TQuantity quantity)
{
    switch (quantity) {
    case TQuantity::Length:
    case TQuantity::Diameter:
    case TQuantity::Perimeter:
        return 1;
    case TQuantity::Area:
        return 2;
    case TQuantity::Angle:
    case TQuantity::Count:
        break;
    }
    return 0;
}

} // namespace

// A tool value outside the enumeration needs one point.
int FewestPoints(TMeasureTool tool)
{
    switch (tool) {
    case TMeasureTool::Line:
    case TMeasureTool::Polyline:
    case TMeasureTool::CircleCentreRadius:
    case TMeasureTool::Rectangle:
        return 2;
    case TMeasureTool::Angle:
    case TMeasureTool::CircleThreePoints:
    case TMeasureTool::Polygon:
        return 3;
    case TMeasureTool::Counter:
        return 1;
    }
    return 1;
}

// Polyline, polygon and counter take any number of points, which the 0 stands for.
int MostPoints(TMeasureTool tool)
{
    switch (tool) {
    case TMeasureTool::Line:
    case TMeasureTool::CircleCentreRadius:
    case TMeasureTool::Rectangle:
        return 2;
    case TMeasureTool::Angle:
    case TMeasureTool::CircleThreePoints:
        return 3;
    case TMeasureTool::Polyline:
    case TMeasureTool::Polygon:
    case TMeasureTool::Counter:
        break;
    }
    return 0;
}

bool Complete(const MEASUREMENT& measurement)
{
    const int count = int(measurement.Points.size());
    const int most = MostPoints(measurement.Tool);
    // An angle with four points fails on the most; a polyline with ten passes, since its most is
    // 0.
    if (count < FewestPoints(measurement.Tool) || (most > 0 && count > most))
        return false;
    // Only the counter has several colours, so every other tool must have colour 0.
    const int colours = measurement.Tool == TMeasureTool::Counter ? CounterColourCount : 1;
    if (measurement.Colour < 0 || measurement.Colour >= colours)
        return false;
    // NaN or infinite coordinates are rejected here, so the arithmetic that follows never sees
    // them.
    return std::all_of(measurement.Points.begin(), measurement.Points.end(),
        [](QPointF p) { return std::isfinite(p.x()) && std::isfinite(p.y()); });
}

std::vector<TQuantity> ToolQuantities(TMeasureTool tool)
{
    switch (tool) {
    case TMeasureTool::Line:
    case TMeasureTool::Polyline:
        return { TQuantity::Length };
    case TMeasureTool::Angle:
        return { TQuantity::Angle };
    case TMeasureTool::CircleThreePoints:
    case TMeasureTool::CircleCentreRadius:
        return { TQuantity::Diameter, TQuantity::Area };
    case TMeasureTool::Rectangle:
    case TMeasureTool::Polygon:
        return { TQuantity::Area, TQuantity::Perimeter };
    case TMeasureTool::Counter:
        return { TQuantity::Count };
    }
    return {};
}

std::vector<MEASURED_VALUE> MeasuredValues(const MEASUREMENT& measurement, PICTURE_SCALE scale)
{
    if (!Complete(measurement))
        return {};
    std::vector<MEASURED_VALUE> values;
    for (const TQuantity quantity : ToolQuantities(measurement.Tool)) {
        const std::optional<double> pixels
            = PixelValue(quantity, measurement.Tool, measurement.Points);
        // One undefined quantity empties the whole result instead of leaving it partial.
        if (!pixels)
            return {};
        const double uncertainty = PixelUncertainty(quantity, measurement.Tool, measurement.Points);
        const int power = ScalePower(quantity);
        // A length or area with an unknown scale stays in pixels and is flagged. Angles and counts
        // have power 0, so the scale never touches them.
        const bool inPixels = power > 0 && !scale.Known();
        const double factor
            = power > 0 && !inPixels ? std::pow(scale.MillimetresPerPixel, power) : 1.0;
        values.push_back({ quantity, *pixels * factor, uncertainty * factor, inPixels });
    }
    return values;
}

QString UnitSymbol(TUnit unit)
{
    switch (unit) {
    case TUnit::Millimetre:
        return QStringLiteral("mm");
    case TUnit::Micrometre:
        return QStringLiteral("µm");
    case TUnit::SquareMillimetre:
        return QStringLiteral("mm²");
    case TUnit::SquareMicrometre:
        return QStringLiteral("µm²");
    case TUnit::Pixel:
        return QStringLiteral("px");
    case TUnit::SquarePixel:
        return QStringLiteral("px²");
    case TUnit::Degree:
        return QStringLiteral("°");
    case TUnit::None:
        break;
    }
    return {};
}

WRITTEN_VALUE WrittenValue(const MEASURED_VALUE& value)
{
    WRITTEN_VALUE written { value.Value, value.Uncertainty, TUnit::None, 0 };
    switch (ScalePower(value.Quantity)) {
    case 1:
        // The choice rests on the value, not the uncertainty: 0.45 mm becomes 450 µm.
        if (value.InPixels) {
            written.Unit = TUnit::Pixel;
        } else if (value.Value < 1) {
            written.Unit = TUnit::Micrometre;
            written.Value *= 1e3;
            written.Uncertainty *= 1e3;
        } else {
            written.Unit = TUnit::Millimetre;
        }
        break;
    case 2:
        if (value.InPixels) {
            written.Unit = TUnit::SquarePixel;
        } else if (value.Value < 0.01) {
            written.Unit = TUnit::SquareMicrometre;
            written.Value *= 1e6;
            written.Uncertainty *= 1e6;
        } else {
            written.Unit = TUnit::SquareMillimetre;
        }
        break;
    default:
        written.Unit = value.Quantity == TQuantity::Angle ? TUnit::Degree : TUnit::None;
        break;
    }
    // The negated test also catches NaN. Such values, like counts, keep their unrounded value,
    // with 2 decimals or none for a count.
    if (value.Quantity == TQuantity::Count || !(written.Uncertainty > 0)
        || !std::isfinite(written.Uncertainty)) {
        written.Decimals = value.Quantity == TQuantity::Count ? 0 : 2;
        return written;
    }
    // One significant digit, and the value to the same place.
    int exponent = int(std::floor(std::log10(written.Uncertainty)));
    // For an uncertainty of 0.0234, the exponent is -2 and the digit round(2.34) = 2, giving 0.02
    // with 2 decimals.
    double digit = std::round(written.Uncertainty / std::pow(10.0, exponent));
    // Rounding can reach 10: 0.0096 has exponent -3 and digit round(9.6) = 10, so it becomes 1 at
    // exponent -2, that is 0.01.
    if (digit >= 10) {
        digit = 1;
        ++exponent;
    }
    // Very small uncertainties are held at nine decimals.
    exponent = std::max(exponent, -9);
    const double place = std::pow(10.0, exponent);
    written.Uncertainty = digit * place;
    written.Decimals = std::max(0, -exponent);
    // With decimals above zero, NumberText does the rounding. Above that the value is rounded to
    // tens or hundreds: 1234 ± 23 becomes 1230 ± 20.
    if (exponent > 0)
        written.Value = std::round(written.Value / place) * place;
    return written;
}

QString NumberText(double number, int decimals, QChar decimalPoint)
{
    QString text = QString::number(number, 'f', decimals);
    // No "-0.00" for a value that rounds to nothing.
    if (text.startsWith(QLatin1Char('-')) && text.toDouble() == 0)
        text.remove(0, 1);
    // QString::number always writes '.', so the separator passed in replaces it afterwards.
    text.replace(QLatin1Char('.'), decimalPoint);
    return text;
}

QString ValueText(const MEASURED_VALUE& value)
{
    const WRITTEN_VALUE written = WrittenValue(value);
    // The locale's decimal point is a string, and its first character is the separator.
    const QChar point = QLocale().decimalPoint().at(0);
    const QString number = NumberText(written.Value, written.Decimals, point);
    if (value.Quantity == TQuantity::Count)
        return number;
    const QString text
        = number + QStringLiteral(" ± ") + NumberText(written.Uncertainty, written.Decimals, point);
    // A degree sign follows the number directly, while other units follow a space.
    if (written.Unit == TUnit::Degree)
        return text + UnitSymbol(written.Unit);
    return text + QLatin1Char(' ') + UnitSymbol(written.Unit);
}

QString MeasurementLabel(int number, const MEASUREMENT& measurement, PICTURE_SCALE scale)
{
    QStringList parts;
    for (const MEASURED_VALUE& value : MeasuredValues(measurement, scale)) {
        const QString text = ValueText(value);
        parts << (value.Quantity == TQuantity::Diameter ? QStringLiteral("⌀ ") + text : text);
    }
    const QString prefix = QString::number(number);
    // A measurement without values is labelled with its number alone.
    return parts.isEmpty() ? prefix
                           : prefix + QStringLiteral(": ") + parts.join(QStringLiteral("; "));
}

std::optional<CIRCLE> CircleThrough(QPointF a, QPointF b, QPointF c)
{
    // Relative to a, so the arithmetic keeps its digits far from the origin.
    const QPointF ab = b - a;
    const QPointF ac = c - a;
    // d is twice the cross product of the two sides; it is zero when the three points lie on one
    // line.
    const double d = 2 * (ab.x() * ac.y() - ab.y() * ac.x());
    // The test is relative to the largest squared side, so the tolerance grows with the triangle.
    // Its negated form also rejects a NaN d.
    const double span = std::max({ QPointF::dotProduct(ab, ab), QPointF::dotProduct(ac, ac),
        QPointF::dotProduct(c - b, c - b) });
    // On one line, to the precision the points carry.
    if (!(std::abs(d) > 1e-12 * span))
        return std::nullopt;
    const double ab2 = QPointF::dotProduct(ab, ab);
    const double ac2 = QPointF::dotProduct(ac, ac);
    // The centre is solved relative to a, so the radius is its distance from the origin. For a =
    // (0, 0), b = (2, 0), c = (0, 2): d = 8, the centre is (1, 1) and the radius is √2.
    const QPointF centre((ac.y() * ab2 - ab.y() * ac2) / d, (ab.x() * ac2 - ac.x() * ab2) / d);
    return CIRCLE { a + centre, std::hypot(centre.x(), centre.y()) };
}

std::optional<CIRCLE> MeasuredCircle(const MEASUREMENT& measurement)
{
    // Complete ensures the points exist before CircleOfPoints indexes them.
    if ((measurement.Tool != TMeasureTool::CircleThreePoints
            && measurement.Tool != TMeasureTool::CircleCentreRadius)
        || !Complete(measurement))
        return std::nullopt;
    return CircleOfPoints(measurement.Tool, measurement.Points);
}
