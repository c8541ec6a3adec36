// SPDX-License-Identifier: GPL-3.0-or-later
// The reference picture: read back with the scale its file records, laid out to the live view's
// scale, and drawn with the live picture.
#include "pictures/reference_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

#include <QFile>
#include <QPainter>
#include <QStringList>

// libexiv2 0.27 hands its images out in std::auto_ptr, deprecated since C++11.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

#include "pictures/upload_picture.h"

namespace {

constexpr double MillimetresPerInch = 25.4;
// EXIF and TIFF resolution units.
constexpr long ResolutionUnitNone = 1;
constexpr long ResolutionUnitInch = 2;
constexpr long ResolutionUnitCentimetre = 3;

// What cameras and editors write when nothing told them the size of a pixel: the screen's.
bool ScreenDefaultResolution(double dotsPerInch)
{
    return std::abs(dotsPerInch - 72) < 0.05 || std::abs(dotsPerInch - 96) < 0.05;
}

PICTURE_SCALE ScaleOf(double millimetresPerPixel)
{
    PICTURE_SCALE scale;
    if (std::isfinite(millimetresPerPixel) && millimetresPerPixel > 0)
        scale.MillimetresPerPixel = millimetresPerPixel;
    return scale;
}

// The millimetres of ImageJ's "unit=" line in a TIFF's description; none for a unit it does not
// name or a description without one.
std::optional<double> ImageJUnitMillimetres(const std::string& description)
{
    for (const QString& line : QString::fromStdString(description).split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1String("unit=")))
            continue;
        const QString unit = line.mid(5).trimmed();
        if (unit == QLatin1String("mm"))
            return 1.0;
        if (unit == QLatin1String("cm"))
            return 10.0;
        if (unit == QLatin1String("micron") || unit == QLatin1String("um")
            || unit == QStringLiteral("µm") || unit == QLatin1String("\\u00B5m"))
            return 0.001;
        if (unit == QLatin1String("nm"))
            return 1e-6;
        if (unit == QLatin1String("inch"))
            return MillimetresPerInch;
        return std::nullopt;
    }
    return std::nullopt;
}

struct RECORDED_RESOLUTION {
    PICTURE_SCALE Scale; // of the file's own pixels
    int Width = 0; // the file's own width in pixels; 0 where the metadata does not tell
};

// The resolution in a JPEG's or TIFF's tags. A file libexiv2 cannot read has no known scale:
// its pixels were read already, and a scale is not needed to show them.
RECORDED_RESOLUTION ResolutionTags(const QByteArray& bytes)
{
    RECORDED_RESOLUTION recorded;
    try {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(
            reinterpret_cast<const Exiv2::byte*>(bytes.constData()), long(bytes.size()));
        if (!image.get())
            return recorded;
        image->readMetadata();
        recorded.Width = image->pixelWidth();
        const Exiv2::ExifData& exif = image->exifData();
        const auto resolution = exif.findKey(Exiv2::ExifKey("Exif.Image.XResolution"));
        if (resolution == exif.end() || resolution->count() == 0)
            return recorded;
        const double perUnit = resolution->toFloat();
        if (!std::isfinite(perUnit) || perUnit <= 0)
            return recorded;
        const auto unitTag = exif.findKey(Exiv2::ExifKey("Exif.Image.ResolutionUnit"));
        // Inches where the tag is missing, as both formats define.
        const long unit = unitTag == exif.end() || unitTag->count() == 0 ? ResolutionUnitInch
                                                                       : unitTag->toLong();
        if (unit == ResolutionUnitInch && !ScreenDefaultResolution(perUnit))
            recorded.Scale = ScaleOf(MillimetresPerInch / perUnit);
        else if (unit == ResolutionUnitCentimetre && !ScreenDefaultResolution(perUnit * 2.54))
            recorded.Scale = ScaleOf(10.0 / perUnit);
        else if (unit == ResolutionUnitNone) {
            const auto description = exif.findKey(Exiv2::ExifKey("Exif.Image.ImageDescription"));
            if (description != exif.end())
                if (const std::optional<double> millimetres
                    = ImageJUnitMillimetres(description->toString()))
                    recorded.Scale = ScaleOf(*millimetres / perUnit);
        }
    } catch (const Exiv2::AnyError&) {
        return {};
    } catch (const std::exception&) {
        return {};
    }
    return recorded;
}

// Qt reads a PNG's physical pixel size into the image; one without it gets the same default as
// any new image, which is no scale.
PICTURE_SCALE PngPhysicalScale(const QImage& picture)
{
    const QImage fresh(1, 1, QImage::Format_RGB32);
    const int perMetre = picture.dotsPerMeterX();
    if (perMetre <= 0 || perMetre == fresh.dotsPerMeterX()
        || ScreenDefaultResolution(perMetre * MillimetresPerInch / 1000))
        return {};
    return ScaleOf(1000.0 / perMetre);
}

QByteArray ReadFileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            "Cannot load " + path.toStdString() + ": " + file.errorString().toStdString());
    // The picture was read under the same limit already.
    QByteArray bytes = file.read(UploadFileMaxBytes);
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error(
            "Cannot load " + path.toStdString() + ": " + file.errorString().toStdString());
    return bytes;
}

QRgb Blend(QRgb under, QRgb over, int weight, int scale)
{
    const auto channel = [&](int a, int b) { return (a * (scale - weight) + b * weight + scale / 2) / scale; };
    return qRgb(channel(qRed(under), qRed(over)), channel(qGreen(under), qGreen(over)),
        channel(qBlue(under), qBlue(over)));
}

QRgb Difference(QRgb a, QRgb b)
{
    return qRgb(std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
        std::abs(qBlue(a) - qBlue(b)));
}

} // namespace

REFERENCE_PICTURE ReadReferenceFile(const QString& path)
{
    REFERENCE_PICTURE reference;
    reference.Picture = LoadPictureToSend(path).convertToFormat(QImage::Format_RGB32);
    if (reference.Picture.isNull())
        throw std::runtime_error("Cannot load " + path.toStdString() + ": out of memory");
    const QByteArray bytes = ReadFileBytes(path);
    const std::optional<TUploadFileKind> kind = UploadFileKindOf(std::span(
        reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())));
    if (kind == TUploadFileKind::Png) {
        reference.Scale = PngPhysicalScale(reference.Picture);
    } else if (kind == TUploadFileKind::Jpeg || kind == TUploadFileKind::Tiff) {
        const RECORDED_RESOLUTION recorded = ResolutionTags(bytes);
        reference.Scale = recorded.Scale;
        // A large JPEG is decoded reduced: each pixel read spans several of the file's.
        if (reference.Scale.Known() && recorded.Width > 0)
            reference.Scale.MillimetresPerPixel
                *= double(recorded.Width) / reference.Picture.width();
    }
    return reference;
}

REFERENCE_FIT MatchReferenceScale(PICTURE_SCALE reference, PICTURE_SCALE live)
{
    if (!reference.Known() && !live.Known())
        return { TReferenceFit::BothScalesUnknown, 1 };
    if (!reference.Known())
        return { TReferenceFit::ReferenceScaleUnknown, 1 };
    if (!live.Known())
        return { TReferenceFit::LiveScaleUnknown, 1 };
    const double factor = reference.MillimetresPerPixel / live.MillimetresPerPixel;
    if (std::abs(factor - 1) < 1e-3)
        return { TReferenceFit::SameScale, 1 };
    return { TReferenceFit::Scaled, factor };
}

QImage LayOutReference(const QImage& reference, REFERENCE_FIT fit, QSize viewSize)
{
    QImage laidOut(viewSize, QImage::Format_ARGB32);
    if (laidOut.isNull())
        return laidOut;
    laidOut.fill(Qt::transparent);
    if (reference.isNull())
        return laidOut;
    QPainter painter(&laidOut);
    if (fit.Fit == TReferenceFit::SameScale) {
        // Pixel for pixel: no resampling to blur what is compared.
        painter.drawImage(QPoint((viewSize.width() - reference.width()) / 2,
                              (viewSize.height() - reference.height()) / 2),
            reference);
        return laidOut;
    }
    QSizeF size = QSizeF(reference.size()) * fit.Factor;
    if (!fit.ToScale())
        size = QSizeF(reference.size()).scaled(QSizeF(viewSize), Qt::KeepAspectRatio);
    const QRectF target((viewSize.width() - size.width()) / 2,
        (viewSize.height() - size.height()) / 2, size.width(), size.height());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, reference);
    return laidOut;
}

QImage ComposeWithReference(const QImage& live, const QImage& laidOut, REFERENCE_VIEW view)
{
    QImage composed = live.convertToFormat(QImage::Format_RGB32);
    if (laidOut.isNull() || composed.isNull())
        return composed;
    const QImage reference = laidOut.convertToFormat(QImage::Format_ARGB32);
    const int width = std::min(composed.width(), reference.width());
    const int height = std::min(composed.height(), reference.height());
    const int opacity = std::clamp(view.OpacityPercent, 0, 100);
    const int split
        = int(std::lround(composed.width() * std::clamp(view.SplitPercent, 0, 100) / 100.0));
    for (int y = 0; y < height; ++y) {
        auto* out = reinterpret_cast<QRgb*>(composed.scanLine(y));
        const auto* in = reinterpret_cast<const QRgb*>(reference.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            const int alpha = qAlpha(in[x]);
            if (alpha == 0)
                continue;
            switch (view.Mode) {
            case TReferenceMode::Ghost:
                out[x] = Blend(out[x], in[x], opacity * alpha, 100 * 255);
                break;
            case TReferenceMode::Difference:
                out[x] = Blend(out[x], Difference(out[x], in[x]), alpha, 255);
                break;
            case TReferenceMode::SideBySide:
                if (x >= split)
                    out[x] = Blend(out[x], in[x], alpha, 255);
                break;
            }
        }
    }
    if (view.Mode == TReferenceMode::SideBySide && split < composed.width())
        for (int y = 0; y < composed.height(); ++y)
            reinterpret_cast<QRgb*>(composed.scanLine(y))[split] = ReferenceSplitColour;
    return composed;
}

#pragma GCC diagnostic pop
