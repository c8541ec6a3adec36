// SPDX-License-Identifier: GPL-3.0-or-later
// The frame ring: finished live frames pass from the receive thread, which draws them, to the UI
// timer, which shows them, without a lock.
//
// The slot at FrameReadIndex is on screen; the slot at FrameWriteIndex is being drawn; the slots
// after the one and before the other hold finished frames waiting to be shown (at most 29). The
// indices never meet, so the two threads never touch one slot. Each index has one writer and is
// published with release, read with acquire: a slot the consumer makes current is complete.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include <QImage>
#include <QSize>

#include "link/protocol.h"
#include "pictures/picture_scale.h"

inline constexpr int FRAME_RING_SLOTS = 31;

// What the receive thread knows of each slot's frame besides its pixels, published with the slot.
struct FRAME_EXTRA {
    std::uint32_t Tag = 0; // the whole picture tag
    QSize DeviceSize; // the frame as the device sent it
    PICTURE_SCALE Scale; // of the frame as the slot holds it
    // The frame as decoded, before its overlays: kept only while KeepPlainFrames is set.
    bool PlainKept = false;
    QImage Plain;
};

// One microscope's ring. Made with 31 black slots, FrameWriteIndex 1, FrameReadIndex 0.
class TFrameRing {
public:
    TFrameRing();
    TFrameRing(const TFrameRing&) = delete;
    TFrameRing& operator=(const TFrameRing&) = delete;

    // Producer (receive thread): the slot to draw the next live frame into.
    QImage& FrameBeingDrawn();
    // Producer: records the tag, device size and scale of the frame being drawn and, while
    // KeepPlainFrames is set, a copy of the slot as it is now. Called before the overlays are
    // drawn.
    void NoteFrameBeingDrawn(std::uint32_t tag, QSize deviceSize, PICTURE_SCALE scale);
    // Producer rule, once the slot at FrameWriteIndex is complete, overlays included: move on to
    // the next slot unless that is the one on screen; then the next frame is drawn over this one.
    void FinishFrame();

    // Consumer rule (UI thread, once per timer tick): when a finished frame waits, makes it
    // current and draws it at (0, 0), at its own size, onto mainViewPicture. False when none
    // waits.
    bool ShowNextFrame(QImage& mainViewPicture);
    // Consumer: a finished frame waits to be shown.
    bool FrameWaiting() const;
    // Consumer (UI thread): what is known of the frame on screen, until the next ShowNextFrame.
    const FRAME_EXTRA& FrameOnScreen() const;

    // Format_RGB32, PICTURE_WIDTH x PICTURE_HEIGHT.
    std::array<QImage, FRAME_RING_SLOTS> FrameRing;
    std::atomic<std::int32_t> FrameWriteIndex { 1 }; // written by the receive thread only
    std::atomic<std::int32_t> FrameReadIndex { 0 }; // written by the UI thread only
    std::array<FRAME_EXTRA, FRAME_RING_SLOTS> FrameExtras;
    // Set by the UI thread while a view draws its own overlays and so needs the frames without
    // them; read by the receive thread for each frame.
    std::atomic<bool> KeepPlainFrames { false };
};
