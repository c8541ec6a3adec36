// SPDX-License-Identifier: GPL-3.0-or-later
// Writing the 24-bit BMP working files: the encoder and the file writer.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// A bottom-up 24-bit BMP (BITMAPINFOHEADER, no compression, 96 dots per inch) of a Format_RGB32
// picture, into bytes (resized; its memory is reused from one picture to the next).
void EncodeBmp24(const QImage& picture, QByteArray& bytes);

// Writes bytes as a new file at path; an old file there is removed first. Throws
// platform::TFileWriteError naming the file and the system's reason when it cannot be written;
// nothing cut off is left behind.
void WritePictureFile(const QByteArray& bytes, const QString& path);
