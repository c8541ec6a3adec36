// The picture an upload sends: the chosen file loaded, fitted into 320 x 240 with its proportions
// kept, and painted centred on black.
#pragma once

#include <cstdint>

#include <QImage>
#include <QRect>
#include <QString>

#include "link/protocol.h"

// A JPEG of more pixels than this (16 MiB as 32-bit pixels) is loaded for an upload reduced in
// the decoder, as far as it stays at least 320 x 240.
inline constexpr std::uint64_t UploadWholeJpegMaxPixels = 2048 * 2048;

// How the chosen file is read, whatever its extension.
enum class TUploadFileKind { Jpeg, Bitmap };

// Where a width x height picture goes inside 320 x 240 with its proportions kept, centred,
// computed in single precision: 1000 x 500 gives (0, 40) to (320, 200).
QRect FittedRectangle(int width, int height);

// The file read as kind. Throws std::runtime_error when it cannot be loaded, also when it is too
// large or its header promises more than the file holds.
QImage LoadPictureToSend(const QString& path, TUploadFileKind kind);

// The 320 x 240 picture that is sent: black, with picture stretched into its fitted rectangle.
QImage UploadBitmap(const QImage& picture);
