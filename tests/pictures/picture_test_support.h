// Small helpers shared by the picture tests.
#pragma once

#include <cstdint>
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
