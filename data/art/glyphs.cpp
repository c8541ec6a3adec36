// SPDX-License-Identifier: GPL-3.0-or-later
#include "glyphs.h"

#include "art_style.h"

#include <QPainter>
#include <QPainterPath>

#include <array>

namespace art {

namespace {

// Every outline is this wide. Shapes sit on whole pixels, so a 2-pixel line stays sharp.
constexpr qreal OutlineWidth = 2;

// Draws the main window's button glyphs with QPainter, mostly at fixed coordinates, as filled
// shapes edged by a 2-pixel ink outline. Each public Draw...Glyph calls a few private helpers in
// painting order, so later shapes cover the edges of earlier ones. Outlined and its wrappers leave
// the outline pen and their fill brush set on the painter, so any bare drawRect or drawEllipse
// that follows sets its own pen and brush first. Helpers that translate, rotate or clip wrap that
// in save and restore, which puts the caller's transform and clip back afterwards. Only the plug
// and socket, the off slash and the direction arrows read size.
QPen OutlinePen()
{
    return QPen(Ink, OutlineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Qt centres the pen on the path, so the 2-pixel outline lies 1 pixel outside and 1 pixel inside
// the shape. The pen and brush stay set on the painter afterwards.
void Outlined(QPainter& painter, const QPainterPath& path, const QColor& fill)
{
    painter.setPen(OutlinePen());
    painter.setBrush(fill);
    painter.drawPath(path);
}

void OutlinedRect(QPainter& painter, QRectF rect, qreal radius, const QColor& fill)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    Outlined(painter, path, fill);
}

void OutlinedCircle(QPainter& painter, QPointF centre, qreal radius, const QColor& fill)
{
    QPainterPath path;
    path.addEllipse(centre, radius, radius);
    Outlined(painter, path, fill);
}

// A bar of `color` along `path`, edged by the outline on both sides.
void OutlinedStroke(QPainter& painter, const QPainterPath& path, const QColor& color, qreal width)
{
    // Ink goes first and 2 × OutlineWidth wider, then the colour on top, leaving a 2-pixel ink
    // edge on each side: width 3 gives a 7-pixel ink stroke under a 3-pixel colour one. strokePath
    // takes its pen as an argument and leaves the painter's own pen alone.
    painter.strokePath(
        path, QPen(Ink, width + 2 * OutlineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.strokePath(path, QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

QPainterPath Polygon(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    path.addPolygon(QPolygonF(points));
    // Closing the subpath makes the outline stroke the last edge back to the first point; a fill
    // alone would close it anyway.
    path.closeSubpath();
    return path;
}

// A block arrow on a vertical axis at x = `centreX`: `direction` +1 points down, -1 up.
QPainterPath BlockArrow(qreal centreX, qreal tipY, qreal direction, qreal headLength,
    qreal headHalfWidth, qreal shaftLength, qreal shaftHalfWidth)
{
    // For download, BlockArrow(20, 26, 1, 11, 10, 11, 4) gives headBase = 26 - 11 = 15 and tail =
    // 15 - 11 = 4. The tip is at y 26, the head spans x 10 to 30 at y 15, and the 8-wide shaft
    // runs up to y 4. With direction -1 the same steps run downward from a tip at the top.
    const qreal headBase = tipY - direction * headLength;
    const qreal tail = headBase - direction * shaftLength;
    return Polygon({ { centreX, tipY }, { centreX + headHalfWidth, headBase },
        { centreX + shaftHalfWidth, headBase }, { centreX + shaftHalfWidth, tail },
        { centreX - shaftHalfWidth, tail }, { centreX - shaftHalfWidth, headBase },
        { centreX - headHalfWidth, headBase } });
}

// An open tray with a notch in its rim, the place pictures go into and come out of.
void DrawTray(QPainter& painter)
{
    // The rim at y 24 dips to y 28 between x 12 and 28, leaving a notch where an arrow tip can
    // sit.
    Outlined(painter,
        Polygon({ { 4, 24 }, { 12, 24 }, { 14, 28 }, { 26, 28 }, { 28, 24 }, { 36, 24 }, { 36, 35 },
            { 4, 35 } }),
        Steel);
}

void DrawFloppy(QPainter& painter, QRectF body)
{
    // A sixth of the width is cut off the top right corner: 5 pixels for the 30-pixel body in
    // DrawSaveGlyph.
    const qreal notch = body.width() / 6;
    Outlined(painter,
        Polygon({ body.topLeft(), { body.right() - notch, body.top() },
            { body.right(), body.top() + notch }, body.bottomRight(), body.bottomLeft() }),
        BrightTeal);
    // The shutter covers the middle half of the top edge. With width 30 it spans offsets 7.5 to
    // 22.5, clear of the cut corner that starts at 25.
    const QRectF shutter(
        body.left() + body.width() * 0.25, body.top(), body.width() * 0.5, body.height() * 0.32);
    OutlinedRect(painter, shutter, 0, Steel);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Ink);
    // The dark slot sits near the shutter's right side, inset 3 pixels top and bottom: a
    // 9.6-pixel-high shutter gives a 3.6-pixel slot.
    painter.drawRect(QRectF(shutter.right() - shutter.width() * 0.38, shutter.top() + 3,
        shutter.width() * 0.2, shutter.height() - 6));
    // The label fills the lower 48 percent, so its bottom lands on the body's bottom edge. It is
    // inset 4 pixels on each side.
    const QRectF label(
        body.left() + 4, body.top() + body.height() * 0.52, body.width() - 8, body.height() * 0.48);
    OutlinedRect(painter, label, 0, Paper);
}

// A picture: a card with hills and a sun on it.
void DrawPictureCard(QPainter& painter, QRectF card)
{
    OutlinedRect(painter, card, 2, Paper);
    painter.save();
    // Clipping one pixel in keeps the hills and sun off the outline's inner half, so the frame
    // stays whole. save and restore undo the clip and the pen change.
    painter.setClipRect(card.adjusted(1, 1, -1, -1));
    painter.setPen(Qt::NoPen);
    painter.setBrush(BrightTeal);
    const qreal w = card.width();
    const qreal h = card.height();
    // The hills start and end on the card's bottom corners. Their highest point is 40 percent of
    // the height down, 36 percent across.
    painter.drawPath(
        Polygon({ { card.left(), card.bottom() }, { card.left() + w * 0.36, card.top() + h * 0.40 },
            { card.left() + w * 0.56, card.top() + h * 0.66 },
            { card.left() + w * 0.72, card.top() + h * 0.50 }, { card.right(), card.bottom() } }));
    painter.setBrush(Teal);
    // The sun's radius comes from the width alone: 0.09 of a 30-wide card is 2.7 pixels.
    painter.drawEllipse(QPointF(card.left() + w * 0.74, card.top() + h * 0.26), w * 0.09, w * 0.09);
    painter.restore();
}

// A round red badge with a white cross: this removes something.
void DrawRemoveBadge(QPainter& painter, QPointF centre)
{
    OutlinedCircle(painter, centre, 7.5, Alert);
    painter.setPen(QPen(Paper, 2.5, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(centre + QPointF(-3, -3), centre + QPointF(3, 3));
    painter.drawLine(centre + QPointF(-3, 3), centre + QPointF(3, -3));
}

void DrawVideoCamera(QPainter& painter)
{
    // The lens trapezoid goes first, so the body drawn next covers its left edge at x 27.
    Outlined(painter, Polygon({ { 27, 17 }, { 37, 11 }, { 37, 31 }, { 27, 25 } }), Steel);
    OutlinedRect(painter, QRectF(3, 11, 24, 20), 3, BrightTeal);
}

// A slash of the alert colour across the whole glyph: this is switched off.
void DrawOffSlash(QPainter& painter, QSize size)
{
    QPainterPath slash;
    slash.moveTo(5, 5);
    // The slash is inset 5 pixels from opposite corners: in a 40 by 40 box it runs from (5,5) to
    // (35,35).
    slash.lineTo(size.width() - 5, size.height() - 5);
    OutlinedStroke(painter, slash, Alert, 3);
}

void DrawMagnifier(QPainter& painter)
{
    QPainterPath handle;
    handle.moveTo(18, 18);
    // The handle is drawn before the lens, so the lens circle at (12,12) covers its inner end.
    handle.lineTo(24, 24);
    OutlinedStroke(painter, handle, SteelShade, 3);
    OutlinedCircle(painter, QPointF(12, 12), 8, Paper);
    // This pen stays set: DrawZoomInGlyph draws its vertical bar with it after this call returns.
    painter.setPen(QPen(DeepBlue, 3, Qt::SolidLine, Qt::FlatCap));
    painter.drawLine(QPointF(8, 12), QPointF(16, 12));
}

// A triangle pointing up, centred in a box of `size` turned by `angle` degrees.
void DrawDirectionArrow(QPainter& painter, QSize size, qreal angle)
{
    // Before rotation the tip points to -y. The base uses the longer side and the height uses the
    // shorter. In a 24 by 24 box half is 12, which puts the tip at (0,-10) and the base corners at
    // (±9,9).
    const qreal longSide = std::max(size.width(), size.height());
    const qreal shortSide = std::min(size.width(), size.height());
    painter.save();
    painter.translate(size.width() / 2.0, size.height() / 2.0);
    // Positive degrees turn clockwise on screen, so 90 points right, 180 down and -90 left.
    painter.rotate(angle);
    const qreal half = shortSide / 2;
    Outlined(painter,
        Polygon(
            { { 0, -half + 2 }, { longSide / 2 - 3, half - 3 }, { -longSide / 2 + 3, half - 3 } }),
        BrightTeal);
    painter.restore();
}

// A plug and a socket on the axis from top left to bottom right; `gap` pulls them apart.
void DrawPlugAndSocket(QPainter& painter, QSize size, qreal gap)
{
    painter.save();
    painter.translate(size.width() / 2.0, size.height() / 2.0);
    // After the 45-degree turn the +x axis runs toward the bottom right, so the plug sits top left
    // and the socket bottom right.
    painter.rotate(45);
    // With gap 0 the plug face is at -1 and the socket face at 1. Gap 5 moves them to -6 and 6.
    const qreal plugEnd = -1 - gap;
    const qreal socketStart = 1 + gap;

    QPainterPath cables;
    cables.moveTo(-40, 0);
    // The cables stop 12 pixels into the 14-wide bodies, which are drawn afterwards and hide the
    // ends.
    cables.lineTo(plugEnd - 12, 0);
    cables.moveTo(socketStart + 12, 0);
    cables.lineTo(40, 0);
    painter.strokePath(cables, QPen(Ink, 4, Qt::SolidLine, Qt::FlatCap));

    painter.setPen(Qt::NoPen);
    painter.setBrush(Ink);
    // The prongs reach 7 toward the socket. With gap 0 they run from -1 to 6, and the socket drawn
    // next covers everything past 1, so they look plugged in. With gap 5 they end at 1, leaving 5
    // pixels of air before the socket at 6.
    painter.drawRect(QRectF(plugEnd, -5, 7, 2.5));
    painter.drawRect(QRectF(plugEnd, 2.5, 7, 2.5));
    OutlinedRect(painter, QRectF(plugEnd - 14, -8, 14, 16), 2, Steel);
    OutlinedRect(painter, QRectF(socketStart, -8, 14, 16), 2, BrightTeal);
    painter.restore();
}

} // namespace

void DrawConnectGlyph(QPainter& painter, QSize size)
{
    DrawPlugAndSocket(painter, size, 0);
}

void DrawDisconnectGlyph(QPainter& painter, QSize size)
{
    DrawPlugAndSocket(painter, size, 5);
    // Sparks across the gap, square to the axis.
    painter.save();
    // DrawPlugAndSocket restores the transform, so the same centred, 45-degree frame is set again
    // here.
    painter.translate(size.width() / 2.0, size.height() / 2.0);
    painter.rotate(45);
    painter.setPen(QPen(Alert, 2, Qt::SolidLine, Qt::RoundCap));
    // x 4 lies between the prong tips at 1 and the socket face at 6. The sparks start just past
    // the bodies' half-height of 8.
    painter.drawLine(QPointF(4, -9), QPointF(4, -13));
    painter.drawLine(QPointF(4, 9), QPointF(4, 13));
    painter.restore();
}

void DrawDownloadGlyph(QPainter& painter, QSize)
{
    // The tray goes first, so the arrow tip at y 26 lies over the notch that dips to 28.
    DrawTray(painter);
    Outlined(painter, BlockArrow(20, 26, 1, 11, 10, 11, 4), BrightTeal);
}

void DrawStopDownloadGlyph(QPainter& painter, QSize)
{
    DrawTray(painter);
    // The stop square sits above the tray, where the download arrow would be.
    OutlinedRect(painter, QRectF(12, 5, 16, 16), 2, Alert);
}

void DrawUploadGlyph(QPainter& painter, QSize)
{
    // Here the arrow goes first. Its tail reaches y 27, inside the tray, and the tray drawn after
    // it covers that end.
    Outlined(painter, BlockArrow(20, 3, -1, 11, 10, 13, 4), BrightTeal);
    DrawTray(painter);
}

void DrawSaveGlyph(QPainter& painter, QSize)
{
    DrawFloppy(painter, QRectF(5, 5, 30, 30));
}

void DrawSaveAllGlyph(QPainter& painter, QSize)
{
    // The back disk is drawn first, so the front one, lower and to the left, overlaps it.
    DrawFloppy(painter, QRectF(11, 2, 26, 26));
    DrawFloppy(painter, QRectF(3, 12, 26, 26));
}

void DrawDeleteGlyph(QPainter& painter, QSize)
{
    DrawPictureCard(painter, QRectF(3, 6, 30, 24));
    // The badge goes last, over the card's bottom right corner at (33,30).
    DrawRemoveBadge(painter, QPointF(30, 30));
}

void DrawDeleteAllGlyph(QPainter& painter, QSize)
{
    // Two bare frames, drawn back to front, suggest a stack. Only the front card gets hills and a
    // sun.
    OutlinedRect(painter, QRectF(11, 3, 25, 19), 2, Paper);
    OutlinedRect(painter, QRectF(7, 7, 25, 19), 2, Paper);
    DrawPictureCard(painter, QRectF(3, 11, 25, 19));
    DrawRemoveBadge(painter, QPointF(30, 31));
}

void DrawCameraGlyph(QPainter& painter, QSize)
{
    DrawVideoCamera(painter);
    // DrawVideoCamera leaves the outline pen set, so it is cleared before the plain triangle.
    painter.setPen(Qt::NoPen);
    painter.setBrush(Paper);
    painter.drawPath(Polygon({ { 11, 15 }, { 21, 21 }, { 11, 27 } }));
}

void DrawCameraOffGlyph(QPainter& painter, QSize size)
{
    DrawVideoCamera(painter);
    DrawOffSlash(painter, size);
}

void DrawSnapshotGlyph(QPainter& painter, QSize)
{
    // The top hump goes first. The body, whose top edge at y 12 is one pixel above the hump's
    // base, covers its lower edge.
    Outlined(painter, Polygon({ { 12, 13 }, { 15, 7 }, { 25, 7 }, { 28, 13 } }), Steel);
    OutlinedRect(painter, QRectF(3, 12, 34, 23), 4, BrightTeal);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Glow);
    painter.drawRect(QRectF(29, 15, 5, 3));
    OutlinedCircle(painter, QPointF(20, 23), 8, Steel);
    // OutlinedCircle set the outline pen again, so it is cleared before the plain lens and
    // highlight.
    painter.setPen(Qt::NoPen);
    painter.setBrush(DeepBlue);
    painter.drawEllipse(QPointF(20, 23), 4.5, 4.5);
    painter.setBrush(Glow);
    painter.drawEllipse(QPointF(18.5, 21.5), 1.5, 1.5);
}

// A recorder's red dot in a steel ring; stopping it, a square in its place.
void DrawRecordGlyph(QPainter& painter, QSize)
{
    OutlinedCircle(painter, QPointF(20, 20), 16, Steel);
    OutlinedCircle(painter, QPointF(20, 20), 10, Alert);
    painter.setPen(Qt::NoPen);
    // An alpha of 150 out of 255 lets the red show through the highlight.
    painter.setBrush(WithAlpha(Paper, 150));
    painter.drawEllipse(QPointF(17, 17), 3, 3);
}

void DrawRecordStopGlyph(QPainter& painter, QSize)
{
    OutlinedCircle(painter, QPointF(20, 20), 16, Steel);
    OutlinedRect(painter, QRectF(12, 12, 16, 16), 2, Alert);
}

void DrawExitGlyph(QPainter& painter, QSize)
{
    // The doorway goes first, then the open door leaf over its left side, then the arrow over
    // both.
    OutlinedRect(painter, QRectF(6, 4, 18, 32), 0, DeepBlue);
    Outlined(painter, Polygon({ { 6, 4 }, { 16, 8 }, { 16, 38 }, { 6, 36 } }), Steel);
    Outlined(painter,
        Polygon(
            { { 38, 20 }, { 29, 12 }, { 29, 17 }, { 19, 17 }, { 19, 23 }, { 29, 23 }, { 29, 28 } }),
        Alert);
}

void DrawLockGlyph(QPainter& painter, QSize)
{
    QPainterPath shackle;
    shackle.moveTo(9, 13);
    shackle.lineTo(9, 9);
    // Starting at 180 degrees, the left point (9,9), a -180 sweep runs clockwise over the top to
    // (19,9).
    shackle.arcTo(QRectF(9, 4, 10, 10), 180, -180);
    shackle.lineTo(19, 13);
    OutlinedStroke(painter, shackle, Steel, 3);
    // The body's top at y 12 covers the shackle's feet at y 13.
    OutlinedRect(painter, QRectF(5, 12, 18, 13), 2, BrightTeal);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Ink);
    // The keyhole is a round head with a narrow stem below it.
    painter.drawEllipse(QPointF(14, 17), 2, 2);
    painter.drawRect(QRectF(13, 17, 2, 5));
}

void DrawZoomOutGlyph(QPainter& painter, QSize)
{
    DrawMagnifier(painter);
}

void DrawZoomInGlyph(QPainter& painter, QSize)
{
    DrawMagnifier(painter);
    // This uses the 3-pixel DeepBlue pen left by DrawMagnifier to cross its bar into a plus.
    painter.drawLine(QPointF(12, 8), QPointF(12, 16));
}

void DrawUpGlyph(QPainter& painter, QSize size)
{
    DrawDirectionArrow(painter, size, 0);
}
void DrawDownGlyph(QPainter& painter, QSize size)
{
    DrawDirectionArrow(painter, size, 180);
}
void DrawLeftGlyph(QPainter& painter, QSize size)
{
    DrawDirectionArrow(painter, size, -90);
}
void DrawRightGlyph(QPainter& painter, QSize size)
{
    DrawDirectionArrow(painter, size, 90);
}

void DrawCentralGlyph(QPainter& painter, QSize)
{
    OutlinedCircle(painter, QPointF(14, 14), 10, BrightTeal);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Paper);
    painter.drawEllipse(QPointF(14, 14), 4, 4);
}

} // namespace art
