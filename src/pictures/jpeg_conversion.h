// SPDX-License-Identifier: GPL-3.0-or-later
// Conversions between JPEG bytes and QImage, over the libjpeg codec. Bad input throws
// std::runtime_error with a message fit for the user; the callers on the receive thread and the
// UI thread catch it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <QImage>
#include <QString>

#include "pictures/jpeg_codec.h"

// Where no quality is named, pictures are encoded at this one.
inline constexpr int DefaultJpegQuality = 90;
// JPEG files larger than this are refused without being read.
inline constexpr qint64 JpegFileMaxBytes = 64 * 1024 * 1024;

// Accurate integer DCT, fancy upsampling, full colour. The image is Format_RGB32: 24-bit colour
// in the 32-bit layout that the frame ring and the views paint fastest. Damaged data (a
// truncated file included) is an error, not a grey-padded picture.
QImage JpegStreamToBitmap(std::span<const std::uint8_t> jpeg);
// The file is read as JPEG whatever its extension; options may ask for it reduced.
QImage JpegFileToBitmap(const QString& path, const JPEG_DECODE_OPTIONS& options = {});
// Baseline colour JPEG; quality is clamped to 1..100.
std::vector<std::uint8_t> BitmapToJpegStream(
    const QImage& bitmap, int quality = DefaultJpegQuality);

// Decodes into an image of Format_RGB32, keeping its memory when it already has the size.
class TImageTarget : public TJpegTarget {
public:
    explicit TImageTarget(QImage& image)
        : image_(image)
    {
    }
    JPEG_TARGET Allocate(int width, int height) override;

private:
    QImage& image_;
};

// Drops an image a target keeps from one picture to the next once it is larger than the usual
// pictures: only for those is the kept memory worth holding.
void ReleaseIfLarge(QImage& kept);

// The decoding behind JpegStreamToBitmap, into memory the caller provides; the result is the
// picture's own size, before any reduction the options ask for. Throws as it does; the target
// may then hold part of a picture.
QSize DecodeJpegOrThrow(
    std::span<const std::uint8_t> jpeg, const JPEG_DECODE_OPTIONS& options, TJpegTarget& target);
