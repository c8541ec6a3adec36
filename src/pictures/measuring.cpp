// SPDX-License-Identifier: GPL-3.0-or-later
#include "pictures/measuring.h"

#include <cmath>

#include <QLineF>
#include <QLocale>

namespace {

// QString::number always writes '.', which is swapped for the locale's separator after fixing the
// number of decimals.
QString Decimals(double value, int decimals)
{
    QString text = QString::number(value, 'f', decimals);
    text.replace(QLatin1Char('.'), QLocale().decimalPoint());
    return text;
}

} // namespace

// The straight pixel distance times the scale; for example 200 pixels at 0.005 mm per pixel gives
// 1.0 mm.
std::optional<double> MeasuredLength(QPointF from, QPointF to, PICTURE_SCALE scale)
{
    if (!scale.Known())
        return std::nullopt;
    return QLineF(from, to).length() * scale.MillimetresPerPixel;
}

QString LengthText(double millimetres)
{
    // The choice goes by the rounded micrometres, so 0.9996 mm becomes 1000 µm and is written
    // "1.00 mm" rather than "1.000 mm (1000 µm)".
    const long micrometres = std::lround(millimetres * 1000.0);
    if (micrometres >= 1000)
        return Decimals(millimetres, 2) + QStringLiteral(" mm");
    // Three decimals, so the millimetres say what the micrometres say.
    return Decimals(millimetres, 3) + QStringLiteral(" mm (") + QString::number(micrometres)
        + QStringLiteral(" µm)");
}
