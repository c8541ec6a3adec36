// SPDX-License-Identifier: GPL-3.0-or-later
// The frame ring's producer and consumer rules, alone and with the two threads running.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "pictures/frame_ring.h"

namespace {

// Frame k is drawn as one flat colour that encodes k, so what the consumer shows tells which
// frame it is and whether it is whole.
QRgb FrameColour(int frame)
{
    return qRgb(frame & 0xFF, (frame >> 8) & 0xFF, 0x5A);
}

int FrameOf(QRgb colour)
{
    return qRed(colour) | (qGreen(colour) << 8);
}

class FrameRingTest : public testing::Test {
protected:
    void SetUp() override { mainView.fill(Qt::white); }

    void Produce(int frame)
    {
        ring.FrameBeingDrawn().fill(FrameColour(frame));
        ring.FinishFrame();
    }

    // The frame the consumer put on screen, or -1 when it showed nothing new.
    int Tick()
    {
        if (!ring.ShowNextFrame(mainView))
            return -1;
        EXPECT_EQ(mainView.pixel(0, 0), mainView.pixel(PICTURE_WIDTH - 1, PICTURE_HEIGHT - 1));
        return FrameOf(mainView.pixel(0, 0));
    }

    TFrameRing ring;
    QImage mainView { PICTURE_WIDTH, PICTURE_HEIGHT, QImage::Format_RGB32 };
};

TEST_F(FrameRingTest, StartsWithBlackSlotsAndNothingToShow)
{
    for (const QImage& slot : ring.FrameRing) {
        EXPECT_EQ(slot.size(), QSize(320, 240));
        EXPECT_EQ(slot.format(), QImage::Format_RGB32);
        EXPECT_EQ(slot.pixel(0, 0), qRgb(0, 0, 0));
        EXPECT_EQ(slot.pixel(319, 239), qRgb(0, 0, 0));
    }
    EXPECT_EQ(ring.FrameWriteIndex, 1);
    EXPECT_EQ(ring.FrameReadIndex, 0);
    EXPECT_EQ(Tick(), -1);
    EXPECT_EQ(mainView.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(ring.FrameReadIndex, 0);
}

TEST_F(FrameRingTest, AFullRingKeepsItsFramesAndRedrawsTheLastSlot)
{
    for (int frame = 1; frame <= 29; ++frame)
        Produce(frame);
    EXPECT_EQ(ring.FrameWriteIndex, 30);
    // No consumer: every further frame goes over slot 30.
    for (int frame = 30; frame <= 40; ++frame)
        Produce(frame);
    EXPECT_EQ(ring.FrameWriteIndex, 30);
    EXPECT_EQ(FrameOf(ring.FrameRing[30].pixel(0, 0)), 40);

    for (int frame = 1; frame <= 29; ++frame)
        EXPECT_EQ(Tick(), frame);
    // Slot 30 is still the one being drawn.
    EXPECT_EQ(Tick(), -1);
    EXPECT_EQ(ring.FrameReadIndex, 29);
    Produce(41);
    EXPECT_EQ(ring.FrameWriteIndex, 0);
    EXPECT_EQ(Tick(), 41);
    EXPECT_EQ(ring.FrameReadIndex, 30);
}

TEST_F(FrameRingTest, BothIndicesWrap)
{
    for (int frame = 1; frame <= 70; ++frame) {
        Produce(frame);
        EXPECT_EQ(ring.FrameWriteIndex, (frame + 1) % FRAME_RING_SLOTS);
        EXPECT_EQ(Tick(), frame);
        EXPECT_EQ(ring.FrameReadIndex, frame % FRAME_RING_SLOTS);
    }
}

// Each microscope has a ring of its own: frames drawn into one never show in another.
TEST_F(FrameRingTest, AnotherRingStartsEmptyBesideThisOne)
{
    Produce(1);
    Produce(2);
    TFrameRing other;
    EXPECT_EQ(other.FrameWriteIndex, 1);
    EXPECT_EQ(other.FrameReadIndex, 0);
    EXPECT_EQ(other.FrameRing[1].pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_FALSE(other.ShowNextFrame(mainView));
    EXPECT_EQ(Tick(), 1);
}

// The receive thread draws while the UI thread shows: every frame shown is whole, frames come in
// order, and ThreadSanitizer sees the slots handed over through the indices alone.
TEST_F(FrameRingTest, ThreadsProducerAndConsumer)
{
    constexpr int Frames = 3000;
    std::atomic<bool> producing { true };
    std::thread receiver([&, this] {
        for (int frame = 1; frame <= Frames; ++frame)
            Produce(frame);
        producing = false;
    });
    int last = 0, shown = 0, outOfOrder = 0;
    const auto consume = [&] {
        const int frame = Tick();
        if (frame < 0)
            return false;
        if (frame <= last)
            ++outOfOrder;
        last = frame;
        ++shown;
        return true;
    };
    while (producing)
        consume();
    receiver.join();
    // The frame still being drawn stays in its slot; everything finished before it is shown.
    while (consume()) { }
    EXPECT_EQ(outOfOrder, 0);
    EXPECT_GT(shown, 0);
}

} // namespace
