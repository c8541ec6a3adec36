// SPDX-License-Identifier: GPL-3.0-or-later
// Sending a picture file to the microscope: fitted into 320 x 240 on black, encoded as JPEG and
// sent in 32-byte pieces.
#pragma once

#include <cstdint>
#include <vector>

#include <QImage>

#include "link/protocol.h"
#include "pictures/upload_picture.h"
#include "texts/ui_bridge.h"

class TMicroscope;

inline constexpr int UploadJpegQuality = 60;
// The pauses around the pieces are TProcedureTimings' UploadAnswer, UploadPiecePause and
// UploadEndPause.
inline constexpr std::size_t UploadPieceBytes = 32;

// The chosen file read as what its bytes are (LoadPictureToSend). Throws std::runtime_error when
// it cannot be loaded.
QImage LoadUploadPicture(const OPEN_PICTURE_CHOICE& choice);

// The upload picture as JPEG at quality, or at a lower quality in steps of 10 down to 10 where
// that is more than maxBytes (the size travels in the header's 16 bits); empty when even that
// does not fit. Throws std::runtime_error when it cannot be encoded.
std::vector<std::uint8_t> FittingJpegStream(
    const QImage& bitmap, int quality, std::size_t maxBytes = UPLOAD_MAX_BYTES);

// Runs OpenPictureDialog1, loads the file, shows it in the main view and encodes the upload
// picture (quality 60, lower where a very detailed picture needs it) into stream. False when the
// user cancelled, the file cannot be loaded (message 11 then) or its picture cannot be made
// small enough for the device (message 275).
bool PrepareUploadPicture(TMicroscope& microscope, std::vector<std::uint8_t>& stream);

// stream holds 1 to UPLOAD_MAX_BYTES bytes (PrepareUploadPicture makes it so).
// MSG_PUT_PICTURE with the stream's size, 100 ms for the device to refuse, then unless its
// memory is full the bytes in 32-byte pieces 20 ms apart with the progress bar, and message 12.
// False when the microscope is stopping.
bool SendUploadPicture(TMicroscope& microscope, const std::vector<std::uint8_t>& stream);

// The procedure of CMD_UPLOAD. After a picture has gone out whole, the catalogue is read again
// and the rows rebuilt (RefreshCatalogueRows), so the new picture has its row.
void UploadPicture(TMicroscope& microscope);
