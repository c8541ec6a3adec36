// SPDX-License-Identifier: GPL-3.0-or-later
// Saving pictures: by default the picture the device made (its own JPEG bytes, or every pixel of
// it as TIFF or PNG), or on request the picture as the view shows it; each file with its facts.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <QDateTime>
#include <QString>

#include "pictures/measurement.h"
#include "pictures/picture_formats.h"
#include "pictures/picture_list.h"
#include "platform/file_write.h"

class TCalibrations;

// Quality of a picture encoded anew by Save; Save All and snapshots use DefaultJpegQuality.
inline constexpr int SelectedPictureJpegQuality = 60;

// The name a picture goes by, in the list's Name column and as the file Save and Save All write:
// "%08u.jpg" of the picture number (tag bits 0 to 23), so the zoom code never shows in it:
// 00000005.jpg for tags 0x00000005 and 0x23000005 alike.
QString PictureFileName(std::uint32_t tag);

// What a save writes of a picture.
enum class TSavedRendition {
    // The device's own picture: a JPEG is its bytes as they came, with the facts inserted; TIFF
    // and PNG hold every pixel of it.
    Original,
    // The picture as the view shows it: its working file, 320 x 240, enlarged by its digital zoom.
    AsShown,
    // The same with the magnification label, the scale bar and the measurements drawn in, white
    // behind the overlays' texts.
    AsShownWithOverlays,
};

// A stored picture (downloaded, or a snapshot) as a save needs it.
struct PICTURE_TO_SAVE {
    std::span<const std::uint8_t> Jpeg; // as the device sent it
    std::uint32_t Tag = 0; // its zoom code tells the magnification and scale
    QString WorkingFile; // the rendition as shown, for AsShown
    std::optional<QDateTime> CaptureTime; // snapshots
    // The user's calibrations, which decide the scale of a calibrated zoom code; none: the ruler
    // table's for every zoom code.
    const TCalibrations* Calibrations = nullptr;
    // What was measured on the picture as the view shows it (TPictureShown::Stored), in its
    // pixels. A save writes them into the file's picture as its rendition's pixels: into a TIFF
    // as ImageJ's overlay, and beside any file as MeasurementSidecarPath.
    std::span<const MEASUREMENT> Measurements {};
};

// The file a downloaded picture is saved as by Save All (and by the command line): its
// PictureFileName with the suffix of format.
QString SavedPictureName(std::uint32_t tag, TPictureFormat format);

// A stored picture can be saved once its working file has been written: a picture that could not
// be shown (damaged, cut off) would be a file nothing opens.
bool CanSaveStoredPicture(const PictureStream& stream, const QString& workingFile);

// A snapshot as it is saved: numbered with its snapshot number, calibrated with the zoom the
// device sent it with, whatever was on show before, and dated when it was taken.
PICTURE_TO_SAVE SnapshotToSave(std::span<const std::uint8_t> jpeg, std::uint32_t deviceTag,
    std::int32_t snapshotNumber, const QString& workingFile, const QDateTime& takenAt);

// The file's bytes as SavePicture writes them. Throws std::runtime_error when the picture cannot
// be read or made.
std::vector<std::uint8_t> SavedPictureBytes(const PICTURE_TO_SAVE& picture, TPictureFormat format,
    TSavedRendition rendition, int quality);

// Writes picture to target in format, whole or not at all, replacing what is there unless
// existing says Keep (a file there then fails the write with TWriteError::Exists). quality is
// for a JPEG encoded anew (the picture as shown). Where the picture has measurements, writes
// them beside it (MeasurementSidecarPath(target)), in the saved picture's pixels, under the same
// rule. Throws std::runtime_error naming the file when the picture cannot be read, made or
// written (the picture stays when only the measurements' file cannot be written);
// platform::TFileWriteError when a write failed.
void SavePicture(const PICTURE_TO_SAVE& picture, const QString& target, TPictureFormat format,
    TSavedRendition rendition, int quality,
    platform::TExisting existing = platform::TExisting::Replace);

// Deletes the working file in folder of every entry of list; files that are not there are
// skipped.
void DeletePictureFiles(const IMAGE_BUFFER& list, const QString& folder);
