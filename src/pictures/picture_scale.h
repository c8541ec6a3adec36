// The real size of a picture's pixels. Everything Loupex says about a picture in millimetres asks
// here: the scale bar's label, measuring, the large view, the overlays drawn into saved pictures
// and the scale every saved file records.
//
// The zoom code's ruler length is what 185 pixels of a 320-pixel-wide live frame span, so it
// gives the width of the field the microscope sees. A picture of the device spreads that field
// over its own width, whatever its size; a picture shown in the 320 x 240 view is fitted into it
// with its proportions kept; a stored picture is then enlarged by its zoom step's digital zoom.
#pragma once

#include <cstdint>
#include <span>

#include <QSize>
#include <QString>

// The scale bar's length in pixels of the 320 x 240 view.
inline constexpr int RulerPixels = 185;

// Millimetres per pixel; 0 where the zoom code gives no ruler length.
struct PICTURE_SCALE {
    double MillimetresPerPixel = 0;
    bool Known() const { return MillimetresPerPixel > 0; }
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

// The length the scale bar's RulerPixels span at this scale, as the bar's label writes it: two
// decimals with the decimal separator of QLocale(), then "mm" ("3.20mm"). Empty when unknown.
QString RulerLabel(PICTURE_SCALE scale);
