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
    std::optional<double> MillimetresPerPixel; // none: the scale is not known
    std::optional<QDateTime> CaptureTime; // snapshots only
};

// The facts of a stored picture's working file: its scale after the digital zoom.
PICTURE_FACTS StoredPictureFacts(
    std::uint32_t tag, std::optional<QDateTime> captureTime = std::nullopt);

// One line in English (files outlive the window's language): magnification, millimetres per
// pixel, zoom code, picture number, and the capture time when there is one. What is not known
// is left out.
QString PictureDescription(const PICTURE_FACTS& facts);

// A copy of jpeg (as BitmapToJpegStream makes it) with an EXIF block after its JFIF header:
// ImageDescription, and where the scale is known XResolution and YResolution in pixels per
// centimetre (ResolutionUnit 3); DateTimeOriginal for a capture time. The picture data is
// copied as it is. Throws std::runtime_error when jpeg does not start as a JPEG does.
std::vector<std::uint8_t> JpegWithExif(
    std::span<const std::uint8_t> jpeg, const PICTURE_FACTS& facts);

// Uncompressed 8-bit RGB TIFF. Where the scale is known: ImageDescription "ImageJ=1.54f\nunit=mm\n"
// and XResolution, YResolution in pixels per millimetre with ResolutionUnit none, which ImageJ
// and Fiji open as calibrated in millimetres.
std::vector<std::uint8_t> PictureToTiff(const QImage& picture, const PICTURE_FACTS& facts);

// PNG with a pHYs chunk in pixels per metre where the scale is known, and none otherwise.
std::vector<std::uint8_t> PictureToPng(const QImage& picture, const PICTURE_FACTS& facts);
