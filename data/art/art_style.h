// SPDX-License-Identifier: GPL-3.0-or-later
// The house style every drawn picture shares: palette, font, backdrop and the recurring motifs.
#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>

class QPainter;

namespace art {

inline const QColor Ink(0x1b, 0x2a, 0x3a);
inline const QColor Steel(0xc9, 0xd3, 0xdc);
inline const QColor SteelShade(0x8a, 0x98, 0xa6);
inline const QColor Glow(0x7f, 0xe3, 0xff);
inline const QColor DeepBlue(0x0d, 0x2b, 0x4f);
inline const QColor Teal(0x11, 0x6b, 0x7d);
// Brighter than the backdrop's teal, so it reads on a light button.
inline const QColor BrightTeal(0x1a, 0x94, 0xab);
inline const QColor Paper(0xf6, 0xfa, 0xfc);
inline const QColor Alert(0xd6, 0x3a, 0x2c);
// The usual face of a push button; pictures that cannot be transparent are laid on it.
inline const QColor ButtonFace(0xf0, 0xf0, 0xf0);

QColor WithAlpha(const QColor& color, int alpha);
QFont SansFont(int pixelSize, QFont::Weight weight);

// The deep blue to teal gradient behind every large picture.
void FillBackdrop(QPainter& painter, QRectF area, qreal cornerRadius);
// Faint concentric rings, as seen around an eyepiece's field.
void DrawEyepieceRings(QPainter& painter, QPointF centre, qreal innerRadius, int count);
// A side view of an upright microscope in `box` (drawn on a 100 by 100 grid).
void DrawMicroscope(QPainter& painter, QRectF box);
// The same, bolder and plainer, for sizes where the details would blur.
void DrawMicroscopeMark(QPainter& painter, QRectF box);
// A loupe: a glass disc in a ring with a short handle, in `box` (drawn on a 100 by 100 grid).
void DrawLens(QPainter& painter, QRectF box);
// A round field of view with a few cells in it, lit from below.
void DrawSpecimenField(QPainter& painter, QPointF centre, qreal radius);
// "Loupex" over "Digital Microscope", left-aligned at `topLeft`; `scale` 1 is the large title.
void DrawTitle(QPainter& painter, QPointF topLeft, qreal scale);

} // namespace art
