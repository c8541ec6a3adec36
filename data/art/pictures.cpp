// SPDX-License-Identifier: GPL-3.0-or-later
#include "pictures.h"

#include "art_style.h"

#include <QPainter>

#include <cmath>

namespace art {

// Draws the larger pictures by layering helpers from art_style.h: the backdrop first, then the
// scene, then any title or text on top. The setup banner, startup and about pictures place their
// scene at fixed coordinates and pass size only to the backdrop. The icons and the logo scale
// their parts from size.
void DrawSetupIcon(QPainter& painter, QSize size)
{
    const QRectF area(QPointF(0, 0), size);
    // The backdrop is inset 1 pixel, and its last argument grows with width: 48 wide gives 8. The
    // lens is inset a twelfth on each side, which is 4 pixels at 48.
    FillBackdrop(painter, area.adjusted(1, 1, -1, -1), size.width() / 6.0);
    DrawLens(painter,
        area.adjusted(size.width() / 12.0, size.height() / 12.0, -size.width() / 12.0,
            -size.height() / 12.0));
}

void DrawSetupStartup(QPainter& painter, QSize size)
{
    FillBackdrop(painter, QRectF(QPointF(0, 0), size), 0);
    DrawEyepieceRings(painter, QPointF(78, 122), 58, 3);
    DrawMicroscope(painter, QRectF(14, 46, 130, 130));
    DrawTitle(painter, QPointF(150, 70), 1);
    // An alpha of 200 out of 255 dims the white label slightly.
    painter.setPen(WithAlpha(Qt::white, 200));
    painter.setFont(SansFont(12, QFont::Normal));
    painter.drawText(QRectF(152, 154, 160, 20), Qt::AlignLeft | Qt::AlignVCenter,
        QStringLiteral("Installation"));
}

void DrawAppIcon(QPainter& painter, QSize size)
{
    const QRectF area(QPointF(0, 0), size);
    const qreal side = size.width();
    // The inset and the last argument both come from width alone: at 256 the inset is 4 and the
    // argument is about 42.7.
    FillBackdrop(painter, area.adjusted(side / 64, side / 64, -side / 64, -side / 64), side / 6);
    // Small icons get a plainer microscope that fills them.
    if (side <= 32) {
        // At 32 the mark is inset 2 pixels. Above 32 the full microscope gets a twelfth instead, 4
        // pixels at 48.
        DrawMicroscopeMark(painter, area.adjusted(side / 16, side / 16, -side / 16, -side / 16));
        return;
    }
    const qreal margin = side / 12;
    DrawMicroscope(painter, area.adjusted(margin, margin, -margin, -margin));
}

void DrawStartup(QPainter& painter, QSize size)
{
    FillBackdrop(painter, QRectF(QPointF(0, 0), size), 0);
    const QPointF fieldCentre(84, 120);
    DrawEyepieceRings(painter, fieldCentre, 82, 3);
    DrawSpecimenField(painter, fieldCentre, 62);
    DrawTitle(painter, QPointF(168, 84), 0.85);
}

void DrawLogo(QPainter& painter, QSize size)
{
    const qreal width = size.width();
    const qreal height = size.height();
    FillBackdrop(painter, QRectF(QPointF(0, 0), size), 4);
    // With height 50 the mark is 32 square, centred across and 1 pixel from the top. The name's
    // box starts at y 30, 2 pixels above the mark's bottom, and runs to y 49. Its font size is
    // round(12.5) = 13.
    const qreal markSide = std::round(height * 0.64);
    DrawMicroscope(painter, QRectF((width - markSide) / 2, 1, markSide, markSide));
    painter.setPen(Qt::white);
    painter.setFont(SansFont(static_cast<int>(std::round(height * 0.25)), QFont::Bold));
    painter.drawText(QRectF(0, markSide - 2, width, height - markSide + 1), Qt::AlignCenter,
        QStringLiteral("Loupex"));
}

void DrawAboutPicture(QPainter& painter, QSize size)
{
    FillBackdrop(painter, QRectF(QPointF(0, 0), size), 0);
    // The dialog shows only the rows below the top 56.
    constexpr qreal VisibleTop = 56;
    // Every y here is offset by VisibleTop, so the whole scene moves together when that value
    // changes.
    DrawEyepieceRings(painter, QPointF(76, VisibleTop + 72), 50, 3);
    DrawMicroscope(painter, QRectF(16, VisibleTop + 10, 116, 116));
    DrawTitle(painter, QPointF(150, VisibleTop + 26), 0.9);
}

} // namespace art
