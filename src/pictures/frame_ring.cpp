#include "pictures/frame_ring.h"

#include <QPainter>

std::array<QImage, FRAME_RING_SLOTS> FrameRing;
std::atomic<std::int32_t> FrameWriteIndex { 1 };
std::atomic<std::int32_t> FrameReadIndex { 0 };

void CreateFrameRing()
{
    for (QImage& slot : FrameRing) {
        slot = QImage(PICTURE_WIDTH, PICTURE_HEIGHT, QImage::Format_RGB32);
        slot.fill(Qt::black);
    }
    FrameWriteIndex.store(1, std::memory_order_release);
    FrameReadIndex.store(0, std::memory_order_release);
}

QImage& FrameBeingDrawn()
{
    return FrameRing[std::size_t(FrameWriteIndex.load(std::memory_order_relaxed))];
}

void FinishFrame()
{
    const std::int32_t next
        = (FrameWriteIndex.load(std::memory_order_relaxed) + 1) % FRAME_RING_SLOTS;
    // Acquire: the consumer is done with the slot it left before we may draw into it.
    if (next != FrameReadIndex.load(std::memory_order_acquire))
        FrameWriteIndex.store(next, std::memory_order_release);
}

bool ShowNextFrame(QImage& mainViewPicture)
{
    const std::int32_t next
        = (FrameReadIndex.load(std::memory_order_relaxed) + 1) % FRAME_RING_SLOTS;
    if (next == FrameWriteIndex.load(std::memory_order_acquire))
        return false;
    FrameReadIndex.store(next, std::memory_order_release);
    const QImage& slot = FrameRing[std::size_t(next)];
    if (mainViewPicture.size() == slot.size() && mainViewPicture.format() == slot.format()) {
        // Shared, not copied. The producer draws into this slot again only once the consumer has
        // made a newer slot current, and so has let go of this one: its drawing never has to copy
        // the slot first. Whatever else draws into the main view's picture copies it then.
        mainViewPicture = slot;
        return true;
    }
    QPainter painter(&mainViewPicture);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, slot);
    return true;
}
