#include "pictures/picture_scale.h"

#include <QLocale>
#include <QRect>

#include "link/protocol.h"
#include "pictures/jpeg_codec.h"
#include "pictures/main_view.h"
#include "pictures/overlays.h"
#include "pictures/stored_picture.h"

namespace {

// Millimetres across the field the microscope sees at this zoom code; 0 when unknown.
double FieldWidth(std::uint8_t zoomCode)
{
    return double(RulerLength(zoomCode)) * PICTURE_WIDTH / RulerPixels;
}

} // namespace

PICTURE_SCALE PictureScale(std::uint8_t zoomCode, QSize devicePictureSize, TPictureShown shown)
{
    const double field = FieldWidth(zoomCode);
    if (field <= 0 || devicePictureSize.isEmpty())
        return {};
    if (shown == TPictureShown::Original)
        return { field / devicePictureSize.width() };
    // The width the picture takes in the view, as the view lays it out in whole pixels.
    const double fittedWidth = FittedInView(devicePictureSize).width();
    if (shown == TPictureShown::Live)
        return { field / fittedWidth };
    // The view enlarged, as the main view was laid out: whole pixels again.
    const double enlargement
        = double(StoredPictureGeometry(zoomCode & 0x0F).width()) / PICTURE_WIDTH;
    return { field / (fittedWidth * enlargement) };
}

PICTURE_SCALE PictureScale(
    std::uint8_t zoomCode, std::span<const std::uint8_t> jpeg, TPictureShown shown)
{
    const JPEG_HEADER header = ReadJpegHeader(jpeg);
    if (!header.Ok)
        return {};
    return PictureScale(zoomCode, QSize(header.Width, header.Height), shown);
}

QString RulerLabel(PICTURE_SCALE scale)
{
    if (!scale.Known())
        return {};
    // Only the separator follows the locale; the digits stay 0 to 9.
    QString text = QString::number(scale.MillimetresPerPixel * RulerPixels, 'f', 2);
    text.replace(QLatin1Char('.'), QLocale().decimalPoint());
    return text + QStringLiteral("mm");
}
