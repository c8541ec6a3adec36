// SPDX-License-Identifier: GPL-3.0-or-later
// Lengths measured on a picture at its scale (PictureScale), as the user reads them.
#pragma once

#include <cstdint>
#include <optional>

#include <QPointF>
#include <QString>

#include "pictures/picture_scale.h"

// Millimetres between two points given in the picture's pixels; none when the scale is unknown.
std::optional<double> MeasuredLength(QPointF from, QPointF to, PICTURE_SCALE scale);

// "1.25 mm"; below 1 mm three decimals and the micrometres: "0.450 mm (450 µm)". The decimal
// separator of QLocale(), the digits 0 to 9.
QString LengthText(double millimetres);
