// SPDX-License-Identifier: GPL-3.0-or-later
// Reading picture files: the program's own (working files, start-up picture, logo, glyphs) and
// the bitmaps a user picks.
#pragma once

#include <QImage>
#include <QString>

// Reads path in format (nullptr: whatever Qt recognises). Throws std::runtime_error naming what
// the picture is, its path in the platform's form and the reader's reason.
QImage LoadPictureFile(const QString& path, const char* format, const char* what);

// Bitmap files larger than this are refused without being read.
inline constexpr qint64 BitmapFileMaxBytes = 64 * 1024 * 1024;

// A Windows bitmap the user picked. Its header's promises (size, rows, run-length data) are
// checked against the file before Qt's reader sees it, which would fill a short file up with
// anything. Throws std::runtime_error "Cannot load <path>: <why>".
QImage BitmapFileToImage(const QString& path);
