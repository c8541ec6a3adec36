// SPDX-License-Identifier: GPL-3.0-or-later
#include "pictures/measurement_drawing.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace {

const QColor ShapeColour(255, 230, 0);
// Opaque: a translucent wide stroke costs Qt's raster engine about three times as much to blend,
// on every repaint of every measurement.
const QColor Shadow(0, 0, 0);

// The shape in the picture's pixels; points alone for a counter (drawn as marks instead).
QPainterPath ShapePath(const MEASUREMENT& measurement)
{
    QPainterPath path;
    const std::vector<QPointF>& points = measurement.Points;
    if (points.empty() || measurement.Tool == TMeasureTool::Counter)
        return path;
    if (measurement.Tool == TMeasureTool::CircleCentreRadius
        || measurement.Tool == TMeasureTool::CircleThreePoints) {
        if (const std::optional<CIRCLE> circle = MeasuredCircle(measurement)) {
            path.addEllipse(circle->Centre, circle->Radius, circle->Radius);
            if (measurement.Tool == TMeasureTool::CircleCentreRadius) {
                path.moveTo(points[0]);
                path.lineTo(points[1]);
            }
            return path;
        }
    }
    const std::vector<QPointF> corners = MeasurementHandles(measurement);
    path.moveTo(corners[0]);
    for (std::size_t i = 1; i < corners.size(); ++i)
        path.lineTo(corners[i]);
    if ((measurement.Tool == TMeasureTool::Rectangle || measurement.Tool == TMeasureTool::Polygon)
        && corners.size() > 2)
        path.closeSubpath();
    return path;
}

// The angle's arc at its vertex, in the target's pixels: a quarter of the shorter arm, at most
// 30 pixels.
QPainterPath AngleArc(const MEASUREMENT& measurement, const QTransform& transform)
{
    QPainterPath arc;
    if (measurement.Tool != TMeasureTool::Angle || measurement.Points.size() != 3)
        return arc;
    const QPointF a = transform.map(measurement.Points[0]);
    const QPointF b = transform.map(measurement.Points[1]);
    const QPointF c = transform.map(measurement.Points[2]);
    const double radius = std::min({ QLineF(b, a).length(), QLineF(b, c).length() }) / 4;
    if (radius < 2)
        return arc;
    const double shown = std::min(radius, 30.0);
    // QLineF and QPainterPath both count degrees anticlockwise as seen on the screen.
    const double from = QLineF(b, a).angle();
    double sweep = QLineF(b, c).angle() - from;
    while (sweep > 180)
        sweep -= 360;
    while (sweep < -180)
        sweep += 360;
    const QRectF box(b.x() - shown, b.y() - shown, 2 * shown, 2 * shown);
    arc.arcMoveTo(box, from);
    arc.arcTo(box, from, sweep);
    return arc;
}

void StrokeTwice(QPainter& painter, const QPainterPath& path, QColor colour, double width)
{
    // Dark under light, so the shape shows on any picture.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Shadow, width + 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(path);
    painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(path);
}

void DrawCounterMarks(
    QPainter& painter, const MEASUREMENT& measurement, const QTransform& transform, double width)
{
    const QColor colour = CounterColour(measurement.Colour);
    const double arm = 3 + 2 * width;
    QPainterPath marks;
    for (const QPointF& point : measurement.Points) {
        const QPointF at = transform.map(point);
        marks.moveTo(at - QPointF(arm, 0));
        marks.lineTo(at + QPointF(arm, 0));
        marks.moveTo(at - QPointF(0, arm));
        marks.lineTo(at + QPointF(0, arm));
    }
    StrokeTwice(painter, marks, colour, width);
}

void DrawHandles(
    QPainter& painter, const MEASUREMENT& measurement, const QTransform& transform, int selected)
{
    const std::vector<QPointF> handles = MeasurementHandles(measurement);
    for (int h = 0; h < int(handles.size()); ++h) {
        const QPointF at = transform.map(handles[std::size_t(h)]);
        const double half = h == selected ? 5 : 4;
        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(h == selected ? QColor(255, 80, 80) : QColor(Qt::white));
        painter.drawRect(QRectF(at.x() - half, at.y() - half, 2 * half, 2 * half));
    }
}

// Where the label goes: above and right of the measurement's last point, its circle's top or
// its counter's first point.
QPointF LabelAnchor(const MEASUREMENT& measurement, const QTransform& transform)
{
    if (const std::optional<CIRCLE> circle = MeasuredCircle(measurement)) {
        const QPointF top = circle->Centre
            + QPointF(circle->Radius * std::numbers::sqrt2 / 2,
                -circle->Radius * std::numbers::sqrt2 / 2);
        return transform.map(top);
    }
    if (measurement.Tool == TMeasureTool::Counter || measurement.Tool == TMeasureTool::Angle)
        return transform.map(measurement.Points[measurement.Tool == TMeasureTool::Angle ? 1 : 0]);
    // The corner of the shape furthest right and up.
    const std::vector<QPointF> corners = MeasurementHandles(measurement);
    QPointF best = transform.map(corners[0]);
    for (const QPointF& corner : corners) {
        const QPointF at = transform.map(corner);
        if (at.x() - at.y() > best.x() - best.y())
            best = at;
    }
    return best;
}

QFont LabelFont(const QPainter& painter, const MEASUREMENT_STYLE& style)
{
    QFont font = painter.font();
    font.setPixelSize(std::max(1, int(std::lround(style.LabelPixelSize))));
    font.setBold(true);
    return font;
}

// A label beside its shape, placed clear of the labels drawn before it (placed grows by it). Drawn
// right after its shape, as before, so a later shape (a counter's marks) is not hidden by it.
void DrawLabel(QPainter& painter, const QString& text, QPointF anchor, QColor colour,
    const MEASUREMENT_STYLE& style, std::vector<QRectF>& placed)
{
    const QFont font = LabelFont(painter, style);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    QRectF box(0, 0, metrics.horizontalAdvance(text) + 8, metrics.height() + 4);
    box.moveBottomLeft(anchor + QPointF(8, -6));
    box = PlaceLabel(box, placed, style.LabelBounds);
    placed.push_back(box);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 200));
    painter.drawRoundedRect(box, 3, 3);
    painter.setPen(colour);
    painter.drawText(box, Qt::AlignCenter, text);
}

QColor MeasurementColour(const MEASUREMENT& measurement)
{
    return measurement.Tool == TMeasureTool::Counter ? CounterColour(measurement.Colour)
                                                     : ShapeColour;
}

void DrawShape(QPainter& painter, const MEASUREMENT& measurement, const QTransform& transform,
    const MEASUREMENT_STYLE& style)
{
    if (measurement.Tool == TMeasureTool::Counter) {
        DrawCounterMarks(painter, measurement, transform, style.LineWidth);
        return;
    }
    QPainterPath path = transform.map(ShapePath(measurement));
    path.addPath(AngleArc(measurement, transform));
    StrokeTwice(painter, path, MeasurementColour(measurement), style.LineWidth);
}

} // namespace

QColor CounterColour(int colour)
{
    static const std::array<QColor, CounterColourCount> colours
        = { QColor(255, 60, 60), QColor(60, 220, 60), QColor(60, 170, 255), QColor(255, 80, 255) };
    return colours[std::size_t(std::clamp(colour, 0, CounterColourCount - 1))];
}

QRectF PlaceLabel(QRectF wanted, std::span<const QRectF> placed, const QRectF& bounds)
{
    const auto inside = [&bounds](QRectF box) {
        if (bounds.isEmpty())
            return box;
        box.moveLeft(std::clamp(
            box.left(), bounds.left(), std::max(bounds.left(), bounds.right() - box.width())));
        box.moveTop(std::clamp(
            box.top(), bounds.top(), std::max(bounds.top(), bounds.bottom() - box.height())));
        return box;
    };
    const auto clear = [&placed](const QRectF& box) {
        return std::none_of(placed.begin(), placed.end(),
            [&box](const QRectF& other) { return box.intersects(other); });
    };
    // Slid up and down a line at a time, nearest first; where every place is taken (more labels
    // than fit), where it wanted to be.
    const double step = wanted.height() + 1;
    const int steps = placed.empty() ? 0 : int(placed.size()) + 1;
    // A direction that has reached the edge of bounds gives the same place at every further
    // step: it is given up, so a crowd of labels costs what it must and no more.
    std::optional<QRectF> last[2];
    bool open[2] = { true, true };
    for (int k = 0; k <= steps && (open[0] || open[1]); ++k) {
        for (const int direction : { 0, 1 }) {
            if (!open[direction])
                continue;
            const QRectF box = inside(wanted.translated(0, (direction == 0 ? k : -k) * step));
            if (last[direction] == box) {
                open[direction] = false;
                continue;
            }
            last[direction] = box;
            if (clear(box))
                return box;
            if (k == 0)
                break;
        }
    }
    return inside(wanted);
}

void DrawMeasurements(QPainter& painter, std::span<const MEASUREMENT> measurements,
    PICTURE_SCALE scale, const QTransform& pictureToTarget, const MEASUREMENT_STYLE& style,
    const std::optional<MEASUREMENT>& drawing)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    std::vector<QRectF> placed;
    const auto draw = [&](const MEASUREMENT& measurement, const QString& label) {
        if (measurement.Points.empty())
            return;
        DrawShape(painter, measurement, pictureToTarget, style);
        if (!label.isEmpty())
            DrawLabel(painter, label, LabelAnchor(measurement, pictureToTarget),
                MeasurementColour(measurement), style, placed);
    };
    for (int i = 0; i < int(measurements.size()); ++i) {
        const MEASUREMENT& measurement = measurements[std::size_t(i)];
        draw(measurement, MeasurementLabel(i + 1, measurement, scale));
    }
    if (drawing) {
        // Its values while it grows, where it has them already.
        draw(*drawing, MeasurementLabel(0, *drawing, scale).section(QStringLiteral(": "), 1));
    }
    // Last, so no label hides a handle the user may want to grab.
    const int selected = style.Selection.Measurement;
    if (selected >= 0 && selected < int(measurements.size()))
        DrawHandles(
            painter, measurements[std::size_t(selected)], pictureToTarget, style.Selection.Handle);
    painter.restore();
}
