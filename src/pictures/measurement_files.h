// SPDX-License-Identifier: GPL-3.0-or-later
// Measurements kept with a saved picture: a JSON file beside it, and inside a TIFF an ImageJ
// overlay, so ImageJ opens the picture with the shapes on it.
//
// The JSON file ("<picture file>.measurements.json", UTF-8):
//
//     {
//       "format": "loupex-measurements",
//       "version": 1,
//       "picture": "00000005.tif",
//       "width": 640, "height": 480,
//       "scale": { "source": "calibrated", "millimetresPerPixel": 0.00431,
//                  "calibrated": "2026-12-13T09:20:00Z" },
//       "measurements": [
//         { "number": 1, "tool": "line", "points": [[12.5, 40], [200.25, 40]],
//           "values": [{ "quantity": "length", "value": 0.809, "uncertainty": 0.00431,
//                        "unit": "mm" }] },
//         { "number": 2, "tool": "counter", "colour": 1, "points": [[5, 6], [7, 8]],
//           "values": [{ "quantity": "count", "value": 2, "uncertainty": 0, "unit": "" }] }
//       ]
//     }
//
// - width and height: the picture's pixels, which the points are in (x right, y down, pixel
//   (i, j) covering [i, i + 1) x [j, j + 1)).
// - scale.source: "calibrated", "nominal" (the ruler table) or "unknown" (no scale: values in
//   pixels); millimetresPerPixel is there unless unknown, calibrated only when calibrated.
// - tool: "line", "polyline", "angle", "circle-3-points" (three points on the edge),
//   "circle-centre-radius" (the centre, a point on the edge), "rectangle" (two opposite corners),
//   "polygon", "counter" (colour 0 to 3).
// - values, as the program computed them from the points: quantity "length", "angle",
//   "diameter", "area", "perimeter" or "count"; unit "mm", "mm2", "deg", "px", "px2" or "" for a
//   count, never scaled to micrometres; the uncertainty is that of one pixel (measurement.h).
// A reader needs only the points and the scale; the values are there for people and scripts.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QSize>
#include <QString>

#include "pictures/measurement_results.h"

inline constexpr qint64 MaxSidecarSize = 4 * 1024 * 1024;

// "00000005.tif" -> "00000005.tif.measurements.json", in the same folder.
QString MeasurementSidecarPath(const QString& pictureFile);

// results' measurements in a picture of pictureSize pixels.
QByteArray MeasurementSidecar(const PICTURE_MEASUREMENTS& results, QSize pictureSize);

struct SIDECAR_READ {
    std::optional<PICTURE_MEASUREMENTS> Results; // only when it was read whole
    QSize PictureSize;
    QString Problem; // why not, in English
};
// Strict: a file larger than MaxSidecarSize, of another format or version, or with a measurement
// that is not Complete or a point outside its picture is refused whole.
SIDECAR_READ ReadMeasurementSidecar(QByteArrayView json);

// One measurement as an ImageJ ROI, in the binary form ImageJ's RoiEncoder writes (version 228,
// big-endian, with subpixel coordinates): line, polyline, angle and polygon as themselves,
// circles as an oval, the rectangle as a rectangle, a counter as a multi-point ROI of its colour.
// Its name is the label drawn beside it ("1: 2.80 ± 0.02 mm"), shown by ImageJ with the overlay.
std::vector<std::uint8_t> ImageJRoi(
    const MEASUREMENT& measurement, int number, PICTURE_SCALE scale);
// Every Complete measurement of results, numbered from 1 in their order.
std::vector<std::vector<std::uint8_t>> ImageJOverlay(const PICTURE_MEASUREMENTS& results);
