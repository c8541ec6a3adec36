#include "pictures/live_frame.h"

#include <QImage>

#include "link/protocol.h"
#include "pictures/frame_ring.h"
#include "pictures/jpeg_conversion.h"
#include "pictures/overlays.h"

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

// Kept for the next live frame of the same odd size.
thread_local QImage LiveFrameOfOtherSize;

} // namespace

void ShowLiveFrame(std::uint32_t tag, std::span<const std::uint8_t> jpeg)
{
    QImage& slot = FrameBeingDrawn();
    TSlotTarget target(slot, LiveFrameOfOtherSize);
    // A larger frame is first reduced in the DCT, which costs far less than scaling pixels.
    JPEG_DECODE_OPTIONS options;
    options.FitWidth = slot.width();
    options.FitHeight = slot.height();
    QSize frameSize;
    try {
        frameSize = DecodeJpegOrThrow(jpeg, options, target);
    } catch (...) {
        ReleaseIfLarge(LiveFrameOfOtherSize);
        throw;
    }
    if (!target.Direct) {
        PaintFitted(slot, LiveFrameOfOtherSize);
        ReleaseIfLarge(LiveFrameOfOtherSize);
    }

    TMainView* view = CurrentMainView();
    if (TakeMainViewEnlarged() && view)
        view->RestoreLiveGeometry();

    const PICTURE_SCALE scale = PictureScale(ZoomCode(tag), frameSize, TPictureShown::Live);
    NoteFrameBeingDrawn(tag, scale);
    DrawCheckedOverlays(slot, Qt::black, ZoomCode(tag), scale);
    CurrentPictureTag.store(tag);
    FinishFrame();
    if (view)
        view->FrameFinished();
}
