// SPDX-License-Identifier: GPL-3.0-or-later
// The main view Image3 in Panel1 as the picture code sees it: the panel's size, the window behind
// it, where a picture goes in the panel, and the start-up picture. Nothing here touches a widget;
// the window applies the geometry these functions compute.
#pragma once

#include <QImage>
#include <QRect>
#include <QString>

#include "link/protocol.h"

// What the display needs from the view that shows a microscope's pictures. The receive thread
// calls it, so whoever implements it queues the work to the UI thread.
class TMainView {
public:
    virtual ~TMainView() = default;
    // Puts Image3 back at 320 x 240, (0, 0), undoing a stored picture's enlargement.
    virtual void RestoreLiveGeometry() = 0;
    // A finished frame waits in the ring: the window shows it as soon as its thread is free.
    virtual void FrameFinished() { }
};

// A picture of this size centred on Panel1 (odd overhangs lean to the bottom right).
QRect CentredInPanel(int width, int height);

// Where a picture of this size lies in the 320 x 240 view: scaled to fit with its proportions
// kept, centred, at least one pixel each way. Empty for an empty size.
QRect FittedInView(QSize pictureSize);

// Draws picture at its own size at (0, 0) of target, replacing what was there (clipped; a
// smaller one leaves the rest as it was).
void PaintOver(QImage& target, const QImage& picture);

// Makes target (320 x 240) the picture fitted into the view: black around it, smoothly scaled
// unless it has the view's size already.
void PaintFitted(QImage& target, const QImage& picture);

// UI thread, at start-up: draws the BMP file at path at (0, 0) of mainViewPicture and returns
// Image3's geometry (the picture's size, centred on Panel1). Throws std::runtime_error when the
// file cannot be read.
QRect ShowStartupPicture(QImage& mainViewPicture, const QString& path);
