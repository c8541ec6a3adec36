// SPDX-License-Identifier: GPL-3.0-or-later
// Stored pictures, on the UI thread: a downloaded picture or a snapshot drawn into the main view,
// enlarged by its digital zoom, and written as its working picture file.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include "pictures/main_view.h"
#include "pictures/picture_scale.h"

// Indexed by the zoom step (tag bits 24 to 27, whatever the zoom mode): the fraction of the
// picture's width and height that the digital zoom cuts away. The enlargement is 1 / (1 - f).
inline constexpr std::array<float, 16> DigitalZoomTable = { 0.00f, 0.32f, 0.33f, 0.34f, 0.35f,
    0.36f, 0.37f, 0.39f, 0.41f, 0.43f, 0.44f, 0.45f, 0.46f, 0.48f, 0.48f, 0.48f };

// Image3's geometry in Panel1 for a stored picture of this zoom step, the main view's picture
// being pictureSize: enlarged by the digital zoom and centred.
QRect StoredPictureGeometry(int zoomStep, QSize pictureSize = { PICTURE_WIDTH, PICTURE_HEIGHT });

// A picture that cannot be decoded: the device's data is damaged. Any other error of
// ShowStoredPicture is its working file's.
class TPictureNotDecoded : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct STORED_PICTURE_VIEW {
    QRect Geometry; // Image3's in Panel1
    QImage Shown; // what Panel1 shows, 320 x 240: the working file's picture
    PICTURE_SCALE Scale; // of Shown
};

// Buffers that ShowStoredPicture keeps from one picture to the next: a download renders dozens
// in a row, and fresh buffers of this size are mapped and zeroed by the system page by page each
// time, which took a quarter of the rendering time.
struct STORED_PICTURE_SCRATCH {
    QImage Decoded;
    QImage PanelView;
    QByteArray Bmp;
};

// Draws the decoded picture fitted into mainViewPicture (PaintFitted: the whole picture, its
// proportions kept, black around it) and returns Image3's new geometry in Panel1, into which the
// window stretches mainViewPicture smoothly: the picture enlarged by its digital zoom and centred.
// What the panel then shows is written as workingFile, the picture's working file (24-bit BMP,
// 320 x 240, replacing any old one). Throws TPictureNotDecoded when the picture cannot be
// decoded (mainViewPicture is then untouched), std::runtime_error when the file cannot be
// written.
STORED_PICTURE_VIEW ShowStoredPicture(QImage& mainViewPicture, std::span<const std::uint8_t> jpeg,
    std::uint32_t tag, const QString& workingFile, STORED_PICTURE_SCRATCH& scratch);
// The same with buffers of its own.
STORED_PICTURE_VIEW ShowStoredPicture(QImage& mainViewPicture, std::span<const std::uint8_t> jpeg,
    std::uint32_t tag, const QString& workingFile);
