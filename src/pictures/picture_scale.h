// The real size of a picture's pixels, from the zoom code the microscope sends with it: what the
// scale bar shows, kept with the picture when it leaves the window.
#pragma once

#include <cstdint>
#include <optional>

// The scale bar's length in pixels on a 320 x 240 picture; RulerLengthTable gives the millimetres
// it spans.
inline constexpr int RulerPixels = 185;

// Millimetres per pixel of a live frame (as the microscope sends it, 320 pixels wide) of this
// zoom code; none where the zoom mode has no ruler length (every mode but 0 and 2).
std::optional<double> LiveMillimetresPerPixel(std::uint8_t zoomCode);

// Millimetres per pixel of a stored picture's working file (a download or a snapshot, the form
// every save writes): the picture after its digital zoom, which enlarges it by the same factor
// as the main view (StoredPictureGeometry), so each pixel spans that much less. None where the
// zoom mode has no ruler length.
std::optional<double> StoredMillimetresPerPixel(std::uint8_t zoomCode);
