// SPDX-License-Identifier: GPL-3.0-or-later
#include "pictures/frame_ring.h"

#include <algorithm>

#include <QPainter>

TFrameRing::TFrameRing()
{
    for (QImage& slot : FrameRing) {
        slot = QImage(PICTURE_WIDTH, PICTURE_HEIGHT, QImage::Format_RGB32);
        slot.fill(Qt::black);
    }
}

QImage& TFrameRing::FrameBeingDrawn()
{
    return FrameRing[std::size_t(FrameWriteIndex.load(std::memory_order_relaxed))];
}

void TFrameRing::NoteFrameBeingDrawn(std::uint32_t tag, QSize deviceSize, PICTURE_SCALE scale)
{
    FRAME_EXTRA& extra = FrameExtras[std::size_t(FrameWriteIndex.load(std::memory_order_relaxed))];
    extra.Tag = tag;
    extra.DeviceSize = deviceSize;
    extra.Scale = scale;
    extra.PlainKept = KeepPlainFrames.load(std::memory_order_relaxed);
    if (!extra.PlainKept)
        return;
    const QImage& slot = FrameBeingDrawn();
    // Into the same buffer each time: no allocation per frame while the view is open.
    if (extra.Plain.size() != slot.size() || extra.Plain.format() != slot.format())
        extra.Plain = QImage(slot.size(), slot.format());
    std::copy_n(slot.constBits(), slot.sizeInBytes(), extra.Plain.bits());
}

void TFrameRing::FinishFrame()
{
    const std::int32_t next
        = (FrameWriteIndex.load(std::memory_order_relaxed) + 1) % FRAME_RING_SLOTS;
    // Acquire: the consumer is done with the slot it left before we may draw into it.
    if (next != FrameReadIndex.load(std::memory_order_acquire))
        FrameWriteIndex.store(next, std::memory_order_release);
}

bool TFrameRing::ShowNextFrame(QImage& mainViewPicture)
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

bool TFrameRing::FrameWaiting() const
{
    return (FrameReadIndex.load() + 1) % FRAME_RING_SLOTS != FrameWriteIndex.load();
}

const FRAME_EXTRA& TFrameRing::FrameOnScreen() const
{
    return FrameExtras[std::size_t(FrameReadIndex.load(std::memory_order_relaxed))];
}
