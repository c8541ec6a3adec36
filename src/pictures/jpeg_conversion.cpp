// SPDX-License-Identifier: GPL-3.0-or-later
#include "pictures/jpeg_conversion.h"

#include <bit>
#include <stdexcept>
#include <string>

#include <QFile>

namespace {

// Format_RGB32 is the word 0xFFRRGGBB, so its byte order follows the machine's.
constexpr TJpegPixelLayout Rgb32Layout
    = std::endian::native == std::endian::little ? TJpegPixelLayout::Bgra : TJpegPixelLayout::Argb;

} // namespace

// The image is replaced when its size or format differs. If allocation fails, the image is null
// and null Rows come back, which DecodeJpegInto reports as "no memory". The stride is taken from
// bytesPerLine, which for Format_RGB32 is width * 4 and so meets the decoder's minimum.
JPEG_TARGET TImageTarget::Allocate(int width, int height)
{
    if (image_.size() != QSize(width, height) || image_.format() != QImage::Format_RGB32)
        image_ = QImage(width, height, QImage::Format_RGB32);
    if (image_.isNull())
        return {};
    return { image_.bits(), std::size_t(image_.bytesPerLine()) };
}

void ReleaseIfLarge(QImage& kept)
{
    // For example, 1024 x 1024 in RGB32 is exactly 4 MiB and is kept; one more pixel column and it
    // is dropped.
    constexpr qsizetype KeptBytesAtMost = 4 * 1024 * 1024;
    if (kept.sizeInBytes() > KeptBytesAtMost)
        kept = QImage();
}

QSize DecodeJpegOrThrow(
    std::span<const std::uint8_t> jpeg, const JPEG_DECODE_OPTIONS& options, TJpegTarget& target)
{
    // Only warnings that mean lost data are refused. Stray bytes and similar untidy data still
    // yield a picture.
    const JPEG_DECODE_STATUS status = DecodeJpegInto(jpeg, options, Rgb32Layout, target);
    if (!status.Ok)
        throw std::runtime_error("Cannot decode the picture: " + status.Error);
    if (status.DataLost)
        throw std::runtime_error("The picture is damaged: " + status.WarningText);
    // This is the declared size, not the output size, so a caller can tell how far the options
    // reduced the picture.
    return { status.SourceWidth, status.SourceHeight };
}

QImage JpegStreamToBitmap(std::span<const std::uint8_t> jpeg)
{
    QImage image;
    TImageTarget target(image);
    DecodeJpegOrThrow(jpeg, {}, target);
    return image;
}

QImage JpegFileToBitmap(const QString& path, const JPEG_DECODE_OPTIONS& options)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            "Cannot open " + path.toStdString() + ": " + file.errorString().toStdString());
    // The size is checked before readAll, so an oversized file costs no memory.
    if (file.size() > JpegFileMaxBytes)
        throw std::runtime_error("Cannot read " + path.toStdString() + ": the file is larger than "
            + std::to_string(JpegFileMaxBytes / (1024 * 1024)) + " MiB");
    const QByteArray bytes = file.readAll();
    // readAll gives back whatever it managed to read, so only the error state reveals a short
    // read.
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error(
            "Cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    try {
        QImage image;
        TImageTarget target(image);
        DecodeJpegOrThrow(std::span(data, std::size_t(bytes.size())), options, target);
        return image;
    } catch (const std::runtime_error& error) {
        throw std::runtime_error(path.toStdString() + ": " + error.what());
    }
}

std::vector<std::uint8_t> BitmapToJpegStream(const QImage& bitmap, int quality)
{
    if (bitmap.isNull())
        throw std::runtime_error("Cannot encode an empty picture");
    // Format_RGB888 gives R, G, B bytes, as EncodeJpeg expects. Qt pads each row to 4 bytes, so
    // bytesPerLine is passed as the stride: a width of 5 uses 15 bytes in a 16-byte line.
    const QImage rgb = bitmap.convertToFormat(QImage::Format_RGB888);
    if (rgb.isNull())
        throw std::runtime_error("Cannot encode the picture: out of memory");
    JPEG_ENCODE_RESULT encoded
        = EncodeJpeg(std::span(rgb.constBits(), std::size_t(rgb.sizeInBytes())), rgb.width(),
            rgb.height(), std::size_t(rgb.bytesPerLine()), quality);
    if (!encoded.Ok)
        throw std::runtime_error("Cannot encode the picture: " + encoded.Error);
    return std::move(encoded.Bytes);
}
