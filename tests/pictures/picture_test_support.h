// SPDX-License-Identifier: GPL-3.0-or-later
// Small helpers shared by the picture tests.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <QColor>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QString>

#include "pictures/jpeg_conversion.h"
#include "pictures/picture_scale.h"

// The scale of a live frame of the usual 320 x 240 with this zoom code: the bar's 185 pixels
// span the ruler table's length.
inline PICTURE_SCALE LiveScale(std::uint8_t zoomCode)
{
    return PictureScale(zoomCode, QSize(320, 240), TPictureShown::Live);
}

// A picture split into four flat quadrants, so colours can be checked away from block edges.
inline QImage QuadrantPicture(int width, int height, QColor topLeft = QColor(220, 30, 30),
    QColor topRight = QColor(30, 200, 40), QColor bottomLeft = QColor(40, 50, 210),
    QColor bottomRight = QColor(240, 240, 230))
{
    QImage picture(width, height, QImage::Format_RGB32);
    QPainter painter(&picture);
    const int w = width / 2, h = height / 2;
    painter.fillRect(0, 0, w, h, topLeft);
    painter.fillRect(w, 0, width - w, h, topRight);
    painter.fillRect(0, h, w, height - h, bottomLeft);
    painter.fillRect(w, h, width - w, height - h, bottomRight);
    return picture;
}

inline QImage FilledPicture(int width, int height, QColor colour)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(colour);
    return picture;
}

inline std::vector<std::uint8_t> JpegOf(const QImage& picture, int quality = 95)
{
    return BitmapToJpegStream(picture, quality);
}

// A flat frame of the live stream's size.
inline std::vector<std::uint8_t> FlatJpeg(QColor colour)
{
    return JpegOf(FilledPicture(320, 240, colour));
}

// Within tolerance of a colour, channel by channel (JPEG moves colours a little).
// A JPEG file decoded with the program's own decoder; a null image when it cannot be read.
inline QImage JpegFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return JpegStreamToBitmap(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()), bytes.size()));
}

inline bool Near(QRgb pixel, QColor colour, int tolerance = 16)
{
    return std::abs(qRed(pixel) - colour.red()) <= tolerance
        && std::abs(qGreen(pixel) - colour.green()) <= tolerance
        && std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

// A file's bytes; none when it cannot be read.
inline std::vector<std::uint8_t> FileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    return { bytes.begin(), bytes.end() };
}

// What a JPEG holds besides its application and comment segments: its tables, frame header and
// entropy-coded data, byte for byte. Empty when it is no JPEG.
inline std::vector<std::uint8_t> PictureData(std::span<const std::uint8_t> jpeg)
{
    std::vector<std::uint8_t> data;
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        const std::uint8_t marker = jpeg[at + 1];
        const std::size_t length = std::size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
        if (marker == 0xDA) {
            data.insert(data.end(), jpeg.begin() + std::ptrdiff_t(at), jpeg.end());
            return data;
        }
        const bool metadata = (marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE;
        if (!metadata)
            data.insert(data.end(), jpeg.begin() + std::ptrdiff_t(at),
                jpeg.begin() + std::ptrdiff_t(at + 2 + length));
        at += 2 + length;
    }
    return {};
}
