// SPDX-License-Identifier: GPL-3.0-or-later
// The magnification label and the scale bar laid out for a 320 x 240 picture shown at any size:
// the layout of the picture's own overlays, scaled with the picture, so the bar spans the same part
// of the picture and its label tells the same length. Drawn on the target's own pixels, the text
// stays sharp however large the picture is shown.
#pragma once

#include <cstdint>
#include <vector>

#include <QColor>
#include <QLineF>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include "pictures/measuring.h"

class QPainter;

// A picture of pictureSize fitted into area with its proportions kept, centred.
QRectF FitPicture(QSizeF pictureSize, const QRectF& area);

struct SCALED_OVERLAYS {
    QRectF Picture; // where the 320 x 240 picture lies in the target
    double Scale = 0; // target pixels per picture pixel
    double MagnificationPixelSize = 0;
    QPointF MagnificationAt; // designed top-left corner of the label
    double RulerPixelSize = 0;
    QPointF RulerLabelAt;
    QLineF Bar;
    std::vector<QLineF> Ticks; // the minor ticks, then the major ones
    double LineWidth = 1;
};

// The overlays of a picture shown fitted into area.
SCALED_OVERLAYS LayOutOverlays(const QRectF& area);

// The box of a label of this pixel size whose designed corner is at, moved left and up just as far
// as keeps it inside picture, as the picture's own labels are placed.
QRectF ScaledLabelBox(const QString& text, double pixelSize, QPointF at, const QRectF& picture);

// Draws the overlays asked for onto a painter in the target's logical pixels, magnification first,
// each label on an opaque box of textBackground as on the picture's own overlays. Nothing is drawn
// for an unknown magnification (0) or an empty ruler label.
void DrawScaledOverlays(QPainter& painter, const SCALED_OVERLAYS& layout, QColor textBackground,
    bool magnification, std::uint8_t magnificationValue, bool ruler, const QString& rulerLabel);
