// SPDX-License-Identifier: GPL-3.0-or-later
// The files a picture is saved as, each carrying the picture's scale where it is known: JPEG
// with EXIF, TIFF as ImageJ reads a calibrated picture, PNG with its physical pixel size.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <QDateTime>
#include <QImage>
#include <QString>

#include "pictures/measurement.h"
#include "pictures/picture_scale.h"

enum class TPictureFormat { Jpeg, Tiff, Png };

// By the name's suffix, any case: jpg/jpeg, tif/tiff, png. None for any other.
std::optional<TPictureFormat> PictureFormatOfName(const QString& fileName);
// The suffix a new file of the format gets, without the dot.
QString PictureFormatSuffix(TPictureFormat format);
// fileName with its suffix (a known picture suffix, or none) made the format's.
QString WithPictureFormatSuffix(const QString& fileName, TPictureFormat format);

// What is known about a saved picture besides its pixels.
struct PICTURE_FACTS {
    std::uint32_t Number = 0; // the picture number (tag bits 0 to 23)
    std::uint8_t ZoomCode = 0;
    PICTURE_SCALE Scale; // of the pixels saved
    std::optional<QDateTime> CaptureTime; // snapshots only
    // The picture as the view shows it (enlarged by its digital zoom), not the device's own.
    bool AsShown = false;
    // What was measured on it, in the pixels saved: a TIFF carries them as ImageJ's overlay.
    std::vector<MEASUREMENT> Measurements {};
};

PICTURE_FACTS PictureFacts(std::uint32_t tag, PICTURE_SCALE scale,
    std::optional<QDateTime> captureTime = std::nullopt, bool asShown = false);

// One line in English (files outlive the window's language): magnification, millimetres per
// pixel and whether that scale is calibrated (and when, in UTC) or nominal (the ruler table's),
// zoom code, picture number, the capture time when there is one, and whether it is the picture
// as shown. What is not known is left out.
QString PictureDescription(const PICTURE_FACTS& facts);

// jpeg with the facts in its EXIF block (ImageDescription; where the scale is known XResolution
// and YResolution in pixels per centimetre, ResolutionUnit 3, else none; DateTimeOriginal for a
// capture time), and a JFIF header's density made to agree. The rest of the EXIF block, the
// tables and the picture data stay byte for byte. Throws std::runtime_error when jpeg is not a
// JPEG the metadata can be written into.
std::vector<std::uint8_t> JpegWithMetadata(
    std::span<const std::uint8_t> jpeg, const PICTURE_FACTS& facts);

// Uncompressed 8-bit RGB TIFF. Where the scale is known: ImageDescription "ImageJ=1.54f\nunit=mm\n"
// and XResolution, YResolution in pixels per millimetre with ResolutionUnit none, which ImageJ
// and Fiji open as calibrated in millimetres. The description line goes into ImageJ's own
// metadata, where Image > Show Info shows it; the capture time also into DateTime. The facts'
// measurements go into ImageJ's metadata too, as its overlay: one ROI each (ImageJRoi), so ImageJ
// opens the picture with the shapes and their values on it.
std::vector<std::uint8_t> PictureToTiff(const QImage& picture, const PICTURE_FACTS& facts);

// PNG with a pHYs chunk in pixels per metre where the scale is known, and none otherwise; the
// description line as its "Description" text.
std::vector<std::uint8_t> PictureToPng(const QImage& picture, const PICTURE_FACTS& facts);
