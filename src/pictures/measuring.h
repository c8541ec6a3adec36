// Lengths measured on a picture: its scale in millimetres per pixel, taken from the picture's own
// zoom code, and the length between two points of it as the user reads it.
#pragma once

#include <cstdint>
#include <optional>

#include <QPointF>
#include <QString>

// Millimetres per pixel of a 320 x 240 picture as it is shown; 0 where the zoom code gives no
// ruler length.
struct PICTURE_SCALE {
    double MillimetresPerPixel = 0;
    bool Known() const { return MillimetresPerPixel > 0; }
};

// A live frame: the scale bar's 185 pixels span the ruler length of its zoom code.
PICTURE_SCALE LiveFrameScale(std::uint8_t zoomCode);
// A stored picture as the picture view shows it: enlarged by the digital zoom of its step, so each
// pixel spans the live figure times the fraction kept.
PICTURE_SCALE StoredPictureScale(std::uint8_t zoomCode);

// Millimetres between two points given in the picture's pixels; none when the scale is unknown.
std::optional<double> MeasuredLength(QPointF from, QPointF to, PICTURE_SCALE scale);

// "1.25 mm"; below 1 mm three decimals and the micrometres: "0.450 mm (450 µm)". The decimal
// separator of QLocale(), the digits 0 to 9.
QString LengthText(double millimetres);
