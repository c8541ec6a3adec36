// SPDX-License-Identifier: GPL-3.0-or-later
// The picture an upload sends: the chosen file loaded, fitted into 320 x 240 with its proportions
// kept, and painted centred on black.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include <QImage>
#include <QRect>
#include <QString>

#include "link/protocol.h"

// A JPEG of more pixels than this (16 MiB as 32-bit pixels) is loaded for an upload reduced in
// the decoder, as far as it stays at least 320 x 240.
inline constexpr std::uint64_t UploadWholeJpegMaxPixels = 2048 * 2048;
// PNG and TIFF files larger than this are refused without being read (JPEG and bitmap files
// have limits of the same size), and so are pictures whose pixels would take more memory than
// a JPEG may (JpegMaxDecodeBytes).
inline constexpr qint64 UploadFileMaxBytes = 64 * 1024 * 1024;

// What a picture file holds, told by its first bytes: its name may say otherwise.
enum class TUploadFileKind { Jpeg, Bitmap, Png, Tiff };

// The kind of picture that starts with these bytes (at least the first 8 of the file); none
// for anything else.
std::optional<TUploadFileKind> UploadFileKindOf(std::span<const std::uint8_t> start);

// Where a width x height picture goes inside 320 x 240 with its proportions kept, centred,
// computed in single precision: 1000 x 500 gives (0, 40) to (320, 200).
QRect FittedRectangle(int width, int height);

// The picture in the file, read as what its bytes are (JPEG, PNG, TIFF or a Windows bitmap)
// whatever its extension says; a TIFF's first picture. Throws std::runtime_error naming the file
// and the reason when it cannot be loaded: not a picture of these kinds, damaged, too large, or
// its header promises more than the file holds.
QImage LoadPictureToSend(const QString& path);

// The 320 x 240 picture that is sent: black, with picture stretched into its fitted rectangle.
QImage UploadBitmap(const QImage& picture);
