// SPDX-License-Identifier: GPL-3.0-or-later
#include "pictures/scaled_overlays.h"

#include <algorithm>

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include "link/protocol.h"
#include "pictures/overlays.h"

namespace {

// The picture's own layout, in its pixels.
constexpr double MagnificationPixels = 24;
constexpr double RulerLabelPixels = 16;
const QPointF MagnificationCorner(260, 0);
const QPointF RulerLabelCorner(250, 220);
constexpr double BarY = 230;
constexpr double BarStartX = 40;
constexpr double BarEndX = 225;
constexpr double MinorTickTopY = 220;
constexpr double MajorTickTopY = 215;

const QColor MagnificationColour(0, 0, 255);
const QColor RulerLabelColour(0, 128, 0);
const QColor RulerColour(255, 0, 0);

// Rounds to the nearest whole pixel, and to at least 1, so a font can still be made for a very
// small area.
QFont ScaledFont(double pixelSize)
{
    QFont font;
    // Whole pixels: fractional sizes are rounded by some font engines anyway.
    font.setPixelSize(std::max(1, int(pixelSize + 0.5)));
    font.setBold(true);
    return font;
}

void DrawLabel(QPainter& painter, const QString& text, double pixelSize, QPointF at,
    const QRectF& picture, QColor colour, QColor background)
{
    const QFont font = ScaledFont(pixelSize);
    const QRectF box = ScaledLabelBox(text, pixelSize, at, picture);
    // The background fills the same box ScaledLabelBox gives callers, so what they measure and
    // what is painted agree.
    painter.fillRect(box, background);
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(box, Qt::AlignLeft | Qt::AlignTop, text);
}

} // namespace

QRectF FitPicture(QSizeF pictureSize, const QRectF& area)
{
    // An empty size or area gives a zero-sized rectangle at the area's centre, which makes
    // LayOutOverlays' scale 0.
    if (pictureSize.isEmpty() || area.isEmpty())
        return { area.center(), QSizeF(0, 0) };
    // For example, a 4:3 size in an 800×400 area becomes 533.3×400, set 133.3 in from the left.
    const QSizeF fitted = pictureSize.scaled(area.size(), Qt::KeepAspectRatio);
    return { area.left() + (area.width() - fitted.width()) / 2,
        area.top() + (area.height() - fitted.height()) / 2, fitted.width(), fitted.height() };
}

SCALED_OVERLAYS LayOutOverlays(const QRectF& area)
{
    SCALED_OVERLAYS layout;
    layout.Picture = FitPicture(QSizeF(PICTURE_WIDTH, PICTURE_HEIGHT), area);
    // Because the fit keeps proportions, this one factor serves both axes.
    const double s = layout.Picture.width() / PICTURE_WIDTH;
    layout.Scale = s;
    const QPointF origin = layout.Picture.topLeft();
    const auto at = [&](double x, double y) { return origin + QPointF(x * s, y * s); };
    layout.MagnificationPixelSize = MagnificationPixels * s;
    layout.MagnificationAt = at(MagnificationCorner.x(), MagnificationCorner.y());
    layout.RulerPixelSize = RulerLabelPixels * s;
    layout.RulerLabelAt = at(RulerLabelCorner.x(), RulerLabelCorner.y());
    // Minor ticks step 18.5 from 40, giving 11 ticks up to 225; int truncates half-steps, so 58.5
    // lies at 58.
    layout.Bar = QLineF(at(BarStartX, BarY), at(BarEndX, BarY));
    // The tick places of the picture's own bar, from its single precision steps.
    for (float x = float(BarStartX); x <= 240.0f; x += 18.5f)
        layout.Ticks.emplace_back(at(int(x), BarY), at(int(x), MinorTickTopY));
    // Major ticks fall at 40, 132 (132.5 truncated) and 225, over minor ticks at the same places,
    // but reaching higher.
    for (float x = float(BarStartX); x <= 240.0f; x += 92.5f)
        layout.Ticks.emplace_back(at(int(x), BarY), at(int(x), MajorTickTopY));
    // At least 1, so the bar and ticks stay visible when the picture is shrunk.
    layout.LineWidth = std::max(1.0, s);
    return layout;
}

QRectF ScaledLabelBox(const QString& text, double pixelSize, QPointF at, const QRectF& picture)
{
    const QFontMetricsF metrics(ScaledFont(pixelSize));
    // boundingRect is measured from the baseline; moving it down by the ascent puts it in the same
    // frame as the advance box, whose top is the text's top.
    const QRectF ink = metrics.boundingRect(text).translated(0, metrics.ascent());
    QRectF box = QRectF(
        0, 0, std::max(1.0, metrics.horizontalAdvance(text)), std::max(1.0, metrics.height()))
                     .united(QRectF(0, 0, ink.right(), ink.bottom()))
                     .translated(at);
    // Moved left and up when past the right or bottom edge.
    box.translate(std::min(0.0, picture.right() - box.right()),
        std::min(0.0, picture.bottom() - box.bottom()));
    // Then moved right and down when past the left or top edge; applied last, it pins a box larger
    // than the picture to the top-left.
    box.translate(
        std::max(0.0, picture.left() - box.left()), std::max(0.0, picture.top() - box.top()));
    return box;
}

void DrawScaledOverlays(QPainter& painter, const SCALED_OVERLAYS& layout, QColor textBackground,
    bool magnification, std::uint8_t magnificationValue, bool ruler, const QString& rulerLabel)
{
    // Saved and restored so the hints, pen and font set here do not leak to the caller's painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QString magnificationLabel = MagnificationLabel(magnificationValue);
    if (magnification && !magnificationLabel.isEmpty())
        DrawLabel(painter, magnificationLabel, layout.MagnificationPixelSize,
            layout.MagnificationAt, layout.Picture, MagnificationColour, textBackground);
    if (ruler && !rulerLabel.isEmpty()) {
        DrawLabel(painter, rulerLabel, layout.RulerPixelSize, layout.RulerLabelAt, layout.Picture,
            RulerLabelColour, textBackground);
        QPen pen(RulerColour, layout.LineWidth);
        // Flat caps end the bar and ticks at their endpoints instead of half a pen width beyond
        // them.
        pen.setCapStyle(Qt::FlatCap);
        painter.setPen(pen);
        painter.drawLine(layout.Bar);
        for (const QLineF& tick : layout.Ticks)
            painter.drawLine(tick);
    }
    painter.restore();
}
