// Reading the program's picture files (working files, start-up picture, logo, glyphs).
#pragma once

#include <QImage>
#include <QString>

// Reads path in format (nullptr: whatever Qt recognises). Throws std::runtime_error naming what
// the picture is, its path in the platform's form and the reader's reason.
QImage LoadPictureFile(const QString& path, const char* format, const char* what);
