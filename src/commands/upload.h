// Sending a picture file to the microscope: fitted into 320 x 240 on black, encoded as JPEG and
// sent in 32-byte pieces.
#pragma once

#include <cstdint>
#include <vector>

#include <QImage>
#include <QRect>
#include <QString>

#include "texts/ui_bridge.h"

inline constexpr int UploadWidth = 320;
inline constexpr int UploadHeight = 240;
inline constexpr int UploadJpegQuality = 60;
// OpenPictureDialog1's filters: 1 "JPEG Image File (*.jpg)", 2 "Bitmaps (*.bmp)".
inline constexpr int JpegFilterIndex = 1;
// The pauses around the pieces are TProcedureTimings' UploadAnswer, UploadPiecePause and
// UploadEndPause.
inline constexpr std::size_t UploadPieceBytes = 32;

// Where a width x height picture goes inside 320 x 240 with its proportions kept, centred,
// computed in single precision: 1000 x 500 gives (0, 40) to (320, 200).
QRect FittedRectangle(int width, int height);

// A JPEG of more pixels than this (16 MiB as 32-bit pixels) is loaded for an upload reduced in
// the decoder, as far as it stays at least 320 x 240.
inline constexpr std::uint64_t UploadWholeJpegMaxPixels = 2048 * 2048;

// The chosen file as the filter names it: JPEG for filter 1, a Windows bitmap for any other,
// whatever the extension. Throws std::runtime_error when it cannot be loaded, also when it is too
// large or its header promises more than the file holds.
QImage LoadUploadPicture(const OPEN_PICTURE_CHOICE& choice);

// The 320 x 240 picture that is sent: black, with picture stretched into its fitted rectangle.
QImage UploadBitmap(const QImage& picture);

// Runs OpenPictureDialog1, loads the file, shows it in the main view and encodes the upload
// picture (quality 60) into stream. False when the user cancelled or the file cannot be loaded
// (message 11 then).
bool PrepareUploadPicture(std::vector<std::uint8_t>& stream);

// MSG_PUT_PICTURE with the stream's size, 100 ms for the device to refuse, then unless its
// memory is full the bytes in 32-byte pieces 20 ms apart with the progress bar, and message 12.
// False when the program is stopping.
bool SendUploadPicture(const std::vector<std::uint8_t>& stream);

// The procedure of CMD_UPLOAD.
void UploadPicture();
