// SPDX-License-Identifier: GPL-3.0-or-later
// TPictureReceiver::ShowLiveFrame: live frames, on the receive thread, drawn into the frame ring
// with their overlays, and the main view told that one waits.
#include "pictures/picture_receiver.h"

#include <QImage>

#include "link/protocol.h"
#include "pictures/jpeg_conversion.h"

namespace {

// A frame of exactly the slot's size is decoded straight into the slot; any other goes to
// `other` first.
class TSlotTarget : public TJpegTarget {
public:
    TSlotTarget(QImage& slot, QImage& other)
        : slot_(slot)
        , other_(other)
    {
    }
    JPEG_TARGET Allocate(int width, int height) override
    {
        if (width == slot_.width() && height == slot_.height()) {
            Direct = true;
            return { slot_.bits(), std::size_t(slot_.bytesPerLine()) };
        }
        return other_.Allocate(width, height);
    }

    bool Direct = false;

private:
    QImage& slot_;
    TImageTarget other_;
};

} // namespace

void TPictureReceiver::ShowLiveFrame(std::uint32_t tag, std::span<const std::uint8_t> jpeg)
{
    const TRecorder::Clock::time_point arrived = TRecorder::Clock::now();
    QImage& slot = Frames.FrameBeingDrawn();
    TSlotTarget target(slot, liveFrameOfOtherSize_);
    // A larger frame is first reduced in the DCT, which costs far less than scaling pixels.
    JPEG_DECODE_OPTIONS options;
    options.FitWidth = slot.width();
    options.FitHeight = slot.height();
    QSize frameSize;
    try {
        frameSize = DecodeJpegOrThrow(jpeg, options, target);
    } catch (...) {
        ReleaseIfLarge(liveFrameOfOtherSize_);
        throw;
    }
    if (!target.Direct) {
        PaintFitted(slot, liveFrameOfOtherSize_);
        ReleaseIfLarge(liveFrameOfOtherSize_);
    }

    // Only frames that decode are recorded, as the device sent them.
    if (Recorder.Wanted())
        Recorder.AddFrame(tag, jpeg, arrived);

    TMainView* view = MainView();
    // Cheap to test on every frame: a plain load, and the exchange only when it is set.
    if (mainViewEnlarged_.load(std::memory_order_relaxed) && mainViewEnlarged_.exchange(false)
        && view)
        view->RestoreLiveGeometry();

    const PICTURE_SCALE scale
        = PictureScale(ZoomCode(tag), frameSize, TPictureShown::Live, *Calibrations());
    Frames.NoteFrameBeingDrawn(tag, frameSize, scale);
    // Read anew each time: the overlays belong to the frame being drawn.
    DrawCheckedOverlays(slot, Qt::black, ZoomCode(tag), scale, Overlays(), &liveLabels_);
    CurrentPictureTag.store(tag);
    Frames.FinishFrame();
    if (view)
        view->FrameFinished();
}
