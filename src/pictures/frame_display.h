// Putting pictures on screen: live frames into the frame ring (receive thread), stored pictures
// enlarged by their digital zoom into the main view and their working picture file, and the
// start-up picture (UI thread). Nothing here touches a widget; the window applies the geometry
// these functions compute.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include <QImage>
#include <QRect>
#include <QString>

#include "link/protocol.h"

// Indexed by the zoom step (tag bits 24 to 27, whatever the zoom mode): the fraction of the
// picture's width and height that the digital zoom cuts away. The enlargement is 1 / (1 - f).
inline constexpr std::array<float, 16> DigitalZoomTable = { 0.00f, 0.32f, 0.33f, 0.34f, 0.35f,
    0.36f, 0.37f, 0.39f, 0.41f, 0.43f, 0.44f, 0.45f, 0.46f, 0.48f, 0.48f, 0.48f };

// What the display needs from the window. The receive thread calls it, so the window queues the
// work to the UI thread.
class TMainView {
public:
    virtual ~TMainView() = default;
    // Puts Image3 back at 320 x 240, (0, 0), undoing a stored picture's enlargement.
    virtual void RestoreLiveGeometry() = 0;
    // A finished frame waits in the ring: the window may show it now instead of at the next
    // tick of its timer, which shows it otherwise.
    virtual void FrameFinished() { }
};

// The window, once it exists; null (the default) in tests that need none.
void SetMainView(TMainView* view);

// Receive thread: decodes a live frame into the frame ring's write slot (stretched smoothly to
// 320 x 240 unless it already has that size), draws the overlays the check boxes ask for, sets
// CurrentPictureTag, moves the ring on and tells the main view. A frame that cannot be decoded
// throws std::runtime_error; its slot is then drawn over by the next frame.
void ShowLiveFrame(std::uint32_t tag, std::span<const std::uint8_t> jpeg);

// Image3's geometry in Panel1 for a stored picture of this zoom step, the main view's picture
// being pictureSize: enlarged by the digital zoom and centred.
QRect StoredPictureGeometry(int zoomStep, QSize pictureSize = { PICTURE_WIDTH, PICTURE_HEIGHT });

// UI thread: draws the decoded picture at its own size at (0, 0) of mainViewPicture (clipped;
// a smaller one leaves the rest as it was) and returns Image3's new geometry in Panel1, into
// which the window stretches mainViewPicture smoothly: the picture enlarged by its digital zoom
// and centred. What the panel then shows is written as the picture's working file (24-bit BMP,
// 320 x 240, replacing any old one). Throws std::runtime_error when the picture cannot be
// decoded (mainViewPicture is then untouched) or the file cannot be written.
QRect ShowStoredPicture(
    QImage& mainViewPicture, std::span<const std::uint8_t> jpeg, std::uint32_t tag);
// The same, writing what the panel shows to workingFile instead of the picture's working file.
QRect ShowStoredPicture(QImage& mainViewPicture, std::span<const std::uint8_t> jpeg,
    std::uint32_t tag, const QString& workingFile);

// UI thread, at start-up: draws the BMP file at path at (0, 0) of mainViewPicture and returns
// Image3's geometry (the picture's size, centred on Panel1). Throws std::runtime_error when the
// file cannot be read.
QRect ShowStartupPicture(QImage& mainViewPicture, const QString& path);
