// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/measure_tool_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

namespace {

// Drawn on a 24 x 24 grid.
constexpr int Grid = 24;

// save and restore keep the filled brush from reaching later shapes. Otherwise the circle,
// rectangle and polygon drawn afterwards would be filled.
void Dot(QPainter& painter, QPointF at)
{
    painter.save();
    painter.setBrush(painter.pen().color());
    painter.drawEllipse(at, 1.8, 1.8);
    painter.restore();
}

// A plus sign 6 units wide and 6 high, centred on at.
void Cross(QPainter& painter, QPointF at)
{
    painter.drawLine(at + QPointF(-3, 0), at + QPointF(3, 0));
    painter.drawLine(at + QPointF(0, -3), at + QPointF(0, 3));
}

void Draw(QPainter& painter, TMeasureTool tool)
{
    switch (tool) {
    case TMeasureTool::Line:
        painter.drawLine(QPointF(4, 19), QPointF(20, 5));
        Dot(painter, { 4, 19 });
        Dot(painter, { 20, 5 });
        return;
    case TMeasureTool::Polyline: {
        const QPolygonF points({ { 3, 19 }, { 9, 8 }, { 15, 15 }, { 21, 5 } });
        painter.drawPolyline(points);
        for (const QPointF& point : points)
            Dot(painter, point);
        return;
    }
    case TMeasureTool::Angle:
        painter.drawPolyline(QPolygonF({ { 19, 5 }, { 4, 19 }, { 21, 19 } }));
        // Angles are in sixteenths of a degree, so 45 × 16 spans 0° to 45° counter-clockwise. The
        // rectangle's centre is (−5 + 9, 10 + 9) = (4, 19), the vertex, so the arc has radius 9
        // between the flat leg and the rising leg.
        painter.drawArc(QRectF(-5, 10, 18, 18), 0, 45 * 16);
        return;
    case TMeasureTool::CircleThreePoints:
        painter.drawEllipse(QPointF(12, 12), 8, 8);
        for (const QPointF& point : { QPointF(4, 12), QPointF(12, 4), QPointF(20, 12) })
            Dot(painter, point);
        return;
    case TMeasureTool::CircleCentreRadius:
        painter.drawEllipse(QPointF(12, 12), 8, 8);
        painter.drawLine(QPointF(12, 12), QPointF(20, 12));
        Dot(painter, { 12, 12 });
        return;
    case TMeasureTool::Rectangle:
        painter.drawRect(QRectF(4, 6, 16, 12));
        return;
    case TMeasureTool::Polygon:
        painter.drawPolygon(QPolygonF({ { 5, 8 }, { 15, 4 }, { 20, 13 }, { 13, 20 }, { 4, 17 } }));
        return;
    case TMeasureTool::Counter:
        for (const QPointF& point : { QPointF(7, 7), QPointF(17, 9), QPointF(10, 17) })
            Cross(painter, point);
        return;
    }
}

} // namespace

// One icon holds a 24-pixel and a 48-pixel pixmap, and QIcon picks the one nearest the size asked.
// The painter's scale draws the same grid coordinates on both, so on the larger one the 1.6 pen
// covers 3.2 pixels.
QIcon MeasureToolIcon(TMeasureTool tool, const QColor& colour)
{
    QIcon icon;
    // The grid at twice its size too, for screens that scale.
    for (const int scale : { 1, 2 }) {
        QPixmap pixmap(Grid * scale, Grid * scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(scale, scale);
        painter.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        Draw(painter, tool);
        // Painting is ended before the pixmap is added to the icon, so the icon gets the finished
        // drawing.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}
