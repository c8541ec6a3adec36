// SPDX-License-Identifier: GPL-3.0-or-later
// The magnification label and the millimetre scale bar derived from a picture's zoom code, and
// the picture view that shows a working picture file with them.
//
// Zoom code: bits 4 to 7 the zoom mode, bits 0 to 3 the zoom step. Modes 0 and 2 have tables,
// modes 3 and 15 a fixed magnification and no ruler length. Every other mode has neither, and
// nothing made up is shown for it: Magnification gives 0 ("unknown"), DrawMagnification draws
// nothing for 0, and DrawRuler draws neither bar nor label where the length is unknown.
#pragma once

#include <cstdint>

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include "pictures/picture_scale.h"
#include "pictures/zoom_tables.h"

class QPainter;

// Which overlays are drawn: the check boxes below the picture panel.
struct OVERLAY_CHOICE {
    bool Magnification = false; // CheckBox2 "Show Magnification"
    bool Ruler = false; // CheckBox1 "Show Ruler"
};

// A label drawn once, with its opaque background box, and blitted for every frame until its text
// changes (with the zoom code). Whoever draws frame after frame keeps one per label kind.
struct RENDERED_LABEL {
    QString Text;
    int PixelSize = 0;
    QRgb Colour = 0;
    QRgb Background = 0;
    QRect Cell; // the box the text takes, relative to its top-left corner
    QImage Image;
};
struct OVERLAY_LABELS {
    RENDERED_LABEL Magnification;
    RENDERED_LABEL Ruler;
};

// 0 when the zoom mode has no defined magnification (modes 1 and 4 to 14).
std::uint8_t Magnification(std::uint8_t zoomCode);
// Millimetres across the scale bar; 0 when undefined (every mode but 0 and 2).
float RulerLength(std::uint8_t zoomCode);
// "25X"; empty for the unknown magnification 0.
QString MagnificationLabel(std::uint8_t magnification);

// Where a label's box lies on a picture of pictureSize: its top-left at the designed corner,
// (260, 0) for the magnification, (250, 220) for the ruler's length, moved left and up just as
// far as keeps the whole box, ink included, inside the picture.
QRect MagnificationLabelBox(const QString& text, QSize pictureSize);
QRect RulerLabelBox(const QString& text, QSize pictureSize);

// Drawing, on a painter in its default state whose device is the picture. textBackground is the
// target's brush colour, the opaque box behind each text: black in a frame ring slot, white on a
// stored picture.
//
// Each label is drawn anew, or taken from kept when kept holds it already (and kept then holds
// the label drawn).
//
// Magnification label: 18 pt bold blue, in its MagnificationLabelBox.
void DrawMagnification(QPainter& painter, QColor textBackground, std::uint8_t magnification,
    RENDERED_LABEL* kept = nullptr);
// Label 12 pt bold green in its RulerLabelBox, the length the bar spans at this scale
// (RulerLabel); then, in red, the bar from (40, 230) to (225, 230), 11 minor ticks 10 pixels high
// and 3 major ticks 15 high at x from 40 to 225. Nothing where the scale is unknown.
void DrawRuler(
    QPainter& painter, QColor textBackground, PICTURE_SCALE scale, RENDERED_LABEL* kept = nullptr);
// A 1-pixel horizontal or vertical line that paints its start point but not its end point, like
// the line primitive the scale bar was laid out with.
void DrawLine(QPainter& painter, QPoint from, QPoint to, QColor colour);

// The overlays chosen, magnification first: the magnification of zoomCode, the bar for the
// picture's scale; their labels from kept where it holds them.
void DrawCheckedOverlays(QImage& target, QColor textBackground, std::uint8_t zoomCode,
    PICTURE_SCALE scale, OVERLAY_CHOICE choice, OVERLAY_LABELS* kept = nullptr);

// The picture view: loads a working picture file and draws the overlays chosen, for the
// picture's zoom code and scale, magnification first. The file itself keeps no overlay. Throws
// std::runtime_error when the file cannot be read.
QImage ShowPictureFile(
    const QString& path, std::uint8_t zoomCode, PICTURE_SCALE scale, OVERLAY_CHOICE choice);
