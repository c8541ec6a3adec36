// SPDX-License-Identifier: GPL-3.0-or-later
#include "art_style.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QRadialGradient>

#include <array>

namespace art {

QColor WithAlpha(const QColor& color, int alpha)
{
    // A copy is changed, so the shared palette constants stay as they are.
    QColor result(color);
    result.setAlpha(alpha);
    return result;
}

QFont SansFont(int pixelSize, QFont::Weight weight)
{
    // DejaVu Sans is asked for by name; the SansSerif hint lets Qt pick another sans face where it
    // is missing.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setStyleHint(QFont::SansSerif);
    // A pixel size, not points, keeps the text the same size in the picture whatever the screen's
    // resolution.
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

void FillBackdrop(QPainter& painter, QRectF area, qreal cornerRadius)
{
    QLinearGradient gradient(area.topLeft(), area.bottomRight());
    gradient.setColorAt(0, DeepBlue);
    gradient.setColorAt(1, Teal);
    // No pen, so the rounded rectangle has no outline.
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(area, cornerRadius, cornerRadius);
}

void DrawEyepieceRings(QPainter& painter, QPointF centre, qreal innerRadius, int count)
{
    painter.save();
    painter.setBrush(Qt::NoBrush);
    for (int ring = 0; ring < count; ++ring) {
        // Each outer ring is fainter and 22 wider: with innerRadius 40, the radii are 40, 62 and
        // 84, at alpha 28, 20 and 12.
        painter.setPen(QPen(WithAlpha(Qt::white, 28 - ring * 8), 2));
        painter.drawEllipse(centre, innerRadius + ring * 22, innerRadius + ring * 22);
    }
    painter.restore();
}

void DrawMicroscope(QPainter& painter, QRectF box)
{
    painter.save();
    painter.translate(box.topLeft());
    // Everything below is drawn on a 100 by 100 grid mapped onto box; a box 200 wide doubles every
    // x.
    painter.scale(box.width() / 100, box.height() / 100);
    painter.setPen(Qt::NoPen);

    // Light from the stage, under everything else.
    QRadialGradient light(QPointF(60, 66), 22);
    // The gradient fades to transparent at radius 22, the ellipse's own radius, so the glow has no
    // visible edge.
    light.setColorAt(0, WithAlpha(Glow, 170));
    light.setColorAt(1, WithAlpha(Glow, 0));
    painter.setBrush(light);
    painter.drawEllipse(QPointF(60, 66), 22, 22);

    // Base.
    QLinearGradient metal(QPointF(0, 0), QPointF(0, 100));
    // One vertical gradient is shared by the base, the arm and the tube, so they shade as one
    // piece of metal.
    metal.setColorAt(0, Steel);
    metal.setColorAt(1, SteelShade);
    painter.setBrush(metal);
    painter.drawRoundedRect(QRectF(14, 86, 72, 10), 4, 4);

    // Arm: a curved column from the base up to the head.
    QPainterPath arm;
    arm.moveTo(26, 88);
    arm.lineTo(26, 52);
    arm.cubicTo(26, 34, 34, 22, 48, 18);
    // Filled as an outline rather than stroked with a gradient pen, which SVG output loses.
    QPainterPathStroker armOutline;
    armOutline.setWidth(10);
    armOutline.setCapStyle(Qt::RoundCap);
    armOutline.setJoinStyle(Qt::RoundJoin);
    // createStroke turns the path into the outline of a 10-wide line, which is then filled like
    // any shape.
    painter.fillPath(armOutline.createStroke(arm), metal);

    // Stage with its clip.
    painter.setBrush(Ink);
    painter.drawRoundedRect(QRectF(30, 66, 52, 5), 2, 2);
    painter.setBrush(SteelShade);
    painter.drawRect(QRectF(68, 63, 10, 3));

    // Focus knob on the arm.
    painter.setBrush(Ink);
    painter.drawEllipse(QPointF(26, 58), 7, 7);
    painter.setBrush(Steel);
    painter.drawEllipse(QPointF(26, 58), 3, 3);

    // Body tube, tilted towards the viewer's right, with eyepiece and objective.
    painter.save();
    // The tube is drawn around its own origin at (56, 36) and turned by -18 degrees; the inner
    // save and restore undo only this turn.
    painter.translate(56, 36);
    painter.rotate(-18);
    painter.setBrush(metal);
    painter.drawRoundedRect(QRectF(-7, -22, 14, 36), 3, 3);
    painter.setBrush(Ink);
    painter.drawRoundedRect(QRectF(-9, -30, 18, 9), 2, 2); // eyepiece
    painter.drawRect(QRectF(-5, 14, 10, 8)); // objective
    painter.setBrush(Glow);
    painter.drawRect(QRectF(-4, 21, 8, 2)); // front lens
    painter.restore();

    painter.restore();
}

void DrawMicroscopeMark(QPainter& painter, QRectF box)
{
    painter.save();
    painter.translate(box.topLeft());
    painter.scale(box.width() / 100, box.height() / 100);
    painter.setPen(Qt::NoPen);

    QRadialGradient light(QPointF(62, 66), 24);
    light.setColorAt(0, Glow);
    light.setColorAt(1, WithAlpha(Glow, 0));
    painter.setBrush(light);
    painter.drawEllipse(QPointF(62, 66), 24, 24);

    painter.setBrush(Steel);
    painter.drawRoundedRect(QRectF(12, 84, 76, 12), 5, 5);
    QPainterPath arm;
    arm.moveTo(24, 86);
    arm.lineTo(24, 52);
    arm.cubicTo(24, 36, 30, 26, 42, 22);
    // Flat caps leave the arm's foot square where it meets the base.
    painter.strokePath(arm, QPen(Steel, 12, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));

    // Stage and tube are edged in the backdrop's colour, so they stand apart from the arm.
    painter.setPen(QPen(DeepBlue, 6));
    painter.drawRoundedRect(QRectF(30, 62, 58, 10), 3, 3);
    // Without an inner save, this turn is undone by the final restore.
    painter.translate(62, 32);
    painter.rotate(-20);
    painter.drawRoundedRect(QRectF(-10, -28, 20, 48), 4, 4);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Glow);
    painter.drawRect(QRectF(-7, 22, 14, 6));
    painter.restore();
}

void DrawLens(QPainter& painter, QRectF box)
{
    painter.save();
    painter.translate(box.topLeft());
    painter.scale(box.width() / 100, box.height() / 100);

    QPainterPath handle;
    handle.moveTo(62, 62);
    handle.lineTo(86, 86);
    painter.strokePath(handle, QPen(Ink, 14, Qt::SolidLine, Qt::RoundCap));
    // The narrower steel stroke over the wider ink one leaves a 3-unit dark edge on each side, (14
    // - 8) / 2.
    painter.strokePath(handle, QPen(SteelShade, 8, Qt::SolidLine, Qt::RoundCap));

    // The gradient is centred at (34, 34), up and left of the disc's centre, so the glass is
    // brightest at its upper left.
    QRadialGradient glass(QPointF(34, 34), 40);
    glass.setColorAt(0, QColor(0xe8, 0xfb, 0xff));
    glass.setColorAt(0.6, Glow);
    glass.setColorAt(1, QColor(0x2c, 0x9c, 0xc4));
    painter.setBrush(glass);
    painter.setPen(QPen(Steel, 7));
    // Drawn after the handle: its inner end at (62, 62) lies about 28 from the centre, inside the
    // 30 radius, so the glass hides it.
    painter.drawEllipse(QPointF(42, 42), 30, 30);

    // Highlight on the glass.
    painter.setPen(QPen(WithAlpha(Qt::white, 200), 4, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    // Angles are in sixteenths of a degree: the arc starts at 100 degrees and sweeps 70 more, over
    // the upper left.
    painter.drawArc(QRectF(24, 24, 36, 36), 100 * 16, 70 * 16);
    painter.restore();
}

void DrawSpecimenField(QPainter& painter, QPointF centre, qreal radius)
{
    painter.save();
    painter.translate(centre);
    // Scaled so that a grid of plus or minus 100 fills radius; radius 50 halves every size.
    painter.scale(radius / 100, radius / 100);
    painter.setPen(Qt::NoPen);

    // Lit from the upper left; with radius 120, the darkest colour is only reached outside the
    // field's edge.
    QRadialGradient lit(QPointF(-20, -25), 120);
    lit.setColorAt(0, QColor(0xf2, 0xfd, 0xff));
    lit.setColorAt(0.55, QColor(0xbf, 0xef, 0xf7));
    lit.setColorAt(1, QColor(0x5f, 0xb9, 0xcc));
    painter.setBrush(lit);
    painter.drawEllipse(QPointF(0, 0), 100, 100);

    QPainterPath field;
    field.addEllipse(QPointF(0, 0), 100, 100);
    // Clipped to the disc, so cells near its edge, such as the one centred at (-80, -5), are cut
    // at the rim.
    painter.setClipPath(field);

    // A few cells, drawn like a stained sample: pale bodies, a darker rim and nucleus.
    struct TCell {
        QPointF centre;
        qreal width;
        qreal height;
        qreal angle;
    };
    constexpr std::array Cells {
        TCell { { -38, -30 }, 58, 42, -20 },
        TCell { { 30, -42 }, 44, 34, 25 },
        TCell { { 18, 22 }, 66, 48, 10 },
        TCell { { -48, 40 }, 40, 32, 40 },
        TCell { { 70, 30 }, 36, 50, -15 },
        TCell { { -80, -5 }, 30, 40, 0 },
    };
    for (const TCell& cell : Cells) {
        painter.save();
        painter.translate(cell.centre);
        painter.rotate(cell.angle);
        const QRectF body(-cell.width / 2, -cell.height / 2, cell.width, cell.height);
        painter.setBrush(WithAlpha(BrightTeal, 60));
        painter.setPen(QPen(WithAlpha(Teal, 170), 3));
        painter.drawEllipse(body);
        painter.setPen(Qt::NoPen);
        painter.setBrush(WithAlpha(DeepBlue, 150));
        // The nucleus sits 12% of the width right of the cell's centre, and both of its radii come
        // from the width.
        painter.drawEllipse(
            QPointF(cell.width * 0.12, -cell.height * 0.05), cell.width * 0.16, cell.width * 0.14);
        painter.restore();
    }
    // The clip is lifted so the rim can be drawn outside the field, at radii 102 and 104.
    painter.setClipping(false);

    // The eyepiece's rim.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Ink, 12));
    painter.drawEllipse(QPointF(0, 0), 102, 102);
    // The ink ring spans 96 to 108 and the steel one spans 101 to 107 over it, so ink shows just
    // inside and outside the steel.
    painter.setPen(QPen(Steel, 6));
    painter.drawEllipse(QPointF(0, 0), 104, 104);
    painter.restore();
}

void DrawTitle(QPainter& painter, QPointF topLeft, qreal scale)
{
    painter.save();
    painter.translate(topLeft);
    // Sizes are for scale 1; at 0.5, the 36-pixel title is drawn 18 pixels high.
    painter.scale(scale, scale);
    painter.setPen(Qt::white);
    painter.setFont(SansFont(36, QFont::Bold));
    painter.drawText(
        QRectF(0, 0, 170, 50), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Loupex"));
    painter.setPen(Glow);
    painter.setFont(SansFont(15, QFont::Normal));
    painter.drawText(QRectF(2, 48, 170, 24), Qt::AlignLeft | Qt::AlignVCenter,
        QStringLiteral("Digital Microscope"));
    painter.setPen(QPen(WithAlpha(Qt::white, 90), 1));
    // A thin rule under the subtitle, drawn at alpha 90 of white.
    painter.drawLine(QPointF(2, 78), QPointF(150, 78));
    painter.restore();
}

} // namespace art
