// SPDX-License-Identifier: GPL-3.0-or-later
#include "pictures/picture_scale.h"

#include <QLocale>
#include <QRect>

#include "link/protocol.h"
#include "pictures/calibration.h"
#include "pictures/jpeg_codec.h"
#include "pictures/main_view.h"
#include "pictures/overlays.h"
#include "pictures/stored_picture.h"

namespace {

// Millimetres across the field the microscope sees at this zoom code; 0 when unknown.
double FieldWidth(std::uint8_t zoomCode)
{
    // The ruler length spans RulerPixels of a PICTURE_WIDTH-wide frame, so scaling it up gives the
    // whole field. A ruler length of 0 yields 0, which ScaleOfField treats as unknown.
    return double(RulerLength(zoomCode)) * PICTURE_WIDTH / RulerPixels;
}

PICTURE_SCALE ScaleOfField(
    double fieldMillimetres, std::uint8_t zoomCode, QSize devicePictureSize, TPictureShown shown)
{
    const double pixels = ShownFieldPixels(zoomCode, devicePictureSize, shown);
    // An unknown field or an empty picture gives the default scale: 0 mm per pixel and Nominal.
    if (fieldMillimetres <= 0 || pixels <= 0)
        return {};
    // For example, a 3.2 mm field over 640 device pixels gives 0.005 mm per pixel.
    return { fieldMillimetres / pixels };
}

QSize JpegSize(std::span<const std::uint8_t> jpeg)
{
    const JPEG_HEADER header = ReadJpegHeader(jpeg);
    return header.Ok ? QSize(header.Width, header.Height) : QSize();
}

} // namespace

double ShownFieldPixels(std::uint8_t zoomCode, QSize devicePictureSize, TPictureShown shown)
{
    if (devicePictureSize.isEmpty())
        return 0;
    if (shown == TPictureShown::Original)
        return devicePictureSize.width();
    // The width the picture takes in the view, as the view lays it out in whole pixels.
    const double fittedWidth = FittedInView(devicePictureSize).width();
    if (shown == TPictureShown::Live)
        return fittedWidth;
    // The view enlarged, as the main view was laid out: whole pixels again.
    const double enlargement
        = double(StoredPictureGeometry(zoomCode & 0x0F).width()) / PICTURE_WIDTH;
    return fittedWidth * enlargement;
}

QTransform ShownFromDevice(std::uint8_t zoomCode, QSize devicePictureSize, TPictureShown shown)
{
    if (shown == TPictureShown::Original || devicePictureSize.isEmpty())
        return {};
    const QRect fitted = FittedInView(devicePictureSize);
    // Device pixels are scaled separately in x and y onto the fitted rectangle, then offset to its
    // position in the view.
    const QTransform live(double(fitted.width()) / devicePictureSize.width(), 0, 0,
        double(fitted.height()) / devicePictureSize.height(), fitted.x(), fitted.y());
    if (shown == TPictureShown::Live)
        return live;
    const QRect enlarged = StoredPictureGeometry(zoomCode & 0x0F);
    // In Qt's product, live is applied first, then the stored geometry's stretch and offset. The
    // inverse therefore undoes the enlargement before the fitting.
    return live
        * QTransform(double(enlarged.width()) / PICTURE_WIDTH, 0, 0,
            double(enlarged.height()) / PICTURE_HEIGHT, enlarged.x(), enlarged.y());
}

PICTURE_SCALE PictureScale(std::uint8_t zoomCode, QSize devicePictureSize, TPictureShown shown)
{
    return ScaleOfField(FieldWidth(zoomCode), zoomCode, devicePictureSize, shown);
}

PICTURE_SCALE PictureScale(
    std::uint8_t zoomCode, std::span<const std::uint8_t> jpeg, TPictureShown shown)
{
    return PictureScale(zoomCode, JpegSize(jpeg), shown);
}

PICTURE_SCALE PictureScale(std::uint8_t zoomCode, QSize devicePictureSize, TPictureShown shown,
    const TCalibrations& calibrations, const QString& device)
{
    const std::optional<CALIBRATION> calibration = calibrations.Find(zoomCode, device);
    // Without a calibration for this zoom code, the nominal ruler-table scale is used.
    if (!calibration)
        return PictureScale(zoomCode, devicePictureSize, shown);
    PICTURE_SCALE scale
        = ScaleOfField(CalibratedFieldWidth(*calibration), zoomCode, devicePictureSize, shown);
    // The Calibrated source and its time are stamped only on a known scale; an unknown one stays
    // Nominal with time 0.
    if (scale.Known()) {
        scale.Source = TScaleSource::Calibrated;
        scale.CalibratedAt = calibration->When.toSecsSinceEpoch();
    }
    return scale;
}

PICTURE_SCALE PictureScale(std::uint8_t zoomCode, std::span<const std::uint8_t> jpeg,
    TPictureShown shown, const TCalibrations& calibrations, const QString& device)
{
    return PictureScale(zoomCode, JpegSize(jpeg), shown, calibrations, device);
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
