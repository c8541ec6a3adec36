// SPDX-License-Identifier: GPL-3.0-or-later
// The real size of a picture's pixels. Everything Loupex says about a picture in millimetres asks
// here: the scale bar's label, measuring, the large view, the overlays drawn into saved pictures
// and the scale every saved file records.
//
// The zoom code's ruler length is what 185 pixels of a 320-pixel-wide live frame span, so it
// gives the width of the field the microscope sees. A picture of the device spreads that field
// over its own width, whatever its size; a picture shown in the 320 x 240 view is fitted into it
// with its proportions kept; a stored picture is then enlarged by its zoom step's digital zoom.
//
// A zoom code the user calibrated (TCalibrations) gives that field width from the calibration
// instead of the ruler table; the owner of the calibrations passes them in, so there is no
// global scale to keep in step.
#pragma once

#include <cstdint>
#include <span>

#include <QSize>
#include <QString>
#include <QTransform>

class TCalibrations;

// The scale bar's length in pixels of the 320 x 240 view.
inline constexpr int RulerPixels = 185;

// Where a scale's millimetres come from.
enum class TScaleSource : std::uint8_t {
    Nominal, // the ruler table
    Calibrated, // the user's calibration of the zoom code
};

// Millimetres per pixel; 0 where the zoom code gives no ruler length and is not calibrated.
// Plain values only: the receive thread hands it to the UI thread with each live frame.
struct PICTURE_SCALE {
    double MillimetresPerPixel = 0;
    TScaleSource Source = TScaleSource::Nominal;
    // When the calibration was made, in seconds since 1970-01-01 UTC; 0 when nominal.
    std::int64_t CalibratedAt = 0;

    bool Known() const { return MillimetresPerPixel > 0; }
    bool Calibrated() const { return Source == TScaleSource::Calibrated; }
    bool operator==(const PICTURE_SCALE&) const = default;
};

// How a picture the device sent is shown or kept.
enum class TPictureShown {
    // As the device made it, at its own size: what a save writes unless the user asks for the
    // picture as shown.
    Original,
    // A live frame in the 320 x 240 view.
    Live,
    // A stored picture (downloaded, or a snapshot) in the 320 x 240 view, enlarged by its digital
    // zoom: the picture view, its working file, and a save "as shown".
    Stored,
};

// The scale of a picture the device sent with zoomCode, devicePictureSize pixels as it came,
// shown as `shown`. Unknown where the zoom code has no ruler length or the size is empty.
PICTURE_SCALE PictureScale(std::uint8_t zoomCode, QSize devicePictureSize, TPictureShown shown);

// The same for a picture given by its JPEG bytes (its size read from their header); unknown when
// the header cannot be read.
PICTURE_SCALE PictureScale(
    std::uint8_t zoomCode, std::span<const std::uint8_t> jpeg, TPictureShown shown);

// The same where the user may have calibrated the zoom code: the calibration that applies to
// device (its own, else one for any device) replaces the ruler table. device is the microscope's
// key; empty while microscopes cannot be told apart.
PICTURE_SCALE PictureScale(std::uint8_t zoomCode, QSize devicePictureSize, TPictureShown shown,
    const TCalibrations& calibrations, const QString& device = {});
PICTURE_SCALE PictureScale(std::uint8_t zoomCode, std::span<const std::uint8_t> jpeg,
    TPictureShown shown, const TCalibrations& calibrations, const QString& device = {});

// How many pixels the field the microscope sees spans across, as the picture is shown: the
// device picture's width (Original), its width fitted into the view (Live), that enlarged by the
// digital zoom (Stored). 0 for an empty size.
double ShownFieldPixels(std::uint8_t zoomCode, QSize devicePictureSize, TPictureShown shown);

// Maps the pixels of the device's picture onto the picture as shown, as the view lays it out:
// fitted into the 320 x 240 view (Live), then stretched to the stored picture's geometry
// (Stored). Its inverse takes what was measured on the view back to the device's pixels.
QTransform ShownFromDevice(std::uint8_t zoomCode, QSize devicePictureSize, TPictureShown shown);

// The length the scale bar's RulerPixels span at this scale, as the bar's label writes it: two
// decimals with the decimal separator of QLocale(), then "mm" ("3.20mm"). Empty when unknown.
QString RulerLabel(PICTURE_SCALE scale);
