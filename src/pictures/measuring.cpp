#include "pictures/measuring.h"

#include <cmath>

#include <QLineF>
#include <QLocale>

#include "pictures/overlays.h"
#include "pictures/stored_picture.h"

namespace {

// Pixels of the scale bar as the tables were made for it.
constexpr double RulerPixels = 185.0;

QString Decimals(double value, int decimals)
{
    QString text = QString::number(value, 'f', decimals);
    text.replace(QLatin1Char('.'), QLocale().decimalPoint());
    return text;
}

} // namespace

PICTURE_SCALE LiveFrameScale(std::uint8_t zoomCode)
{
    return { double(RulerLength(zoomCode)) / RulerPixels };
}

PICTURE_SCALE StoredPictureScale(std::uint8_t zoomCode)
{
    // In single precision, as the view's enlargement is computed.
    const float kept = 1.0f - DigitalZoomTable[zoomCode & 0x0F];
    return { LiveFrameScale(zoomCode).MillimetresPerPixel * double(kept) };
}

std::optional<double> MeasuredLength(QPointF from, QPointF to, PICTURE_SCALE scale)
{
    if (!scale.Known())
        return std::nullopt;
    return QLineF(from, to).length() * scale.MillimetresPerPixel;
}

QString LengthText(double millimetres)
{
    const long micrometres = std::lround(millimetres * 1000.0);
    if (micrometres >= 1000)
        return Decimals(millimetres, 2) + QStringLiteral(" mm");
    // Three decimals, so the millimetres say what the micrometres say.
    return Decimals(millimetres, 3) + QStringLiteral(" mm (") + QString::number(micrometres)
        + QStringLiteral(" µm)");
}
