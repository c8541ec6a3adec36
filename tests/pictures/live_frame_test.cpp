// SPDX-License-Identifier: GPL-3.0-or-later
// Live frames into the frame ring with their overlays, and what the main view is told.
#include <stdexcept>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "link/protocol.h"
#include "picture_test_support.h"
#include "pictures/frame_ring.h"
#include "pictures/overlays.h"
#include "pictures/picture_receiver.h"
#include "pictures/stored_picture.h"
#include "pictures/working_file.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Checks how TPictureReceiver turns live JPEG frames into ring slots: each decoded frame is fitted
// into a 320 x 240 slot with black margins, given its overlays and scale, and advances the write
// index, while a frame that fails to decode throws and changes nothing. TMainViewRecorder stands
// in for the window, counting geometry restores and finished frames and noting whether the ring
// reported a waiting frame at the moment it was told. IsRed accepts a pixel only when red is
// strong and green and blue are weak.
bool IsRed(QRgb pixel)
{
    return qRed(pixel) > 200 && qGreen(pixel) < 50 && qBlue(pixel) < 50;
}

class TMainViewRecorder : public TMainView {
public:
    // Holds a reference to the ring, so the ring must outlive the recorder.
    explicit TMainViewRecorder(const TFrameRing& ring)
        : ring_(ring)
    {
    }
    void RestoreLiveGeometry() override { ++Restores; }
    void FrameFinished() override
    {
        ++Finished;
        // The frame is in the ring by the time the window hears of it.
        WaitingWhenTold = ring_.FrameWaiting();
    }
    int Restores = 0;
    int Finished = 0;
    bool WaitingWhenTold = false;

private:
    const TFrameRing& ring_;
};

class LiveFrameTest : public testing::Test {
protected:
    // ASSERT_TRUE in SetUp stops the test before the receiver is pointed at a folder that does not
    // exist.
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        pictures.Folder.PlaceIn(folder.path());
        pictures.SetMainView(&mainViewRecorder);
        mainView.fill(Qt::darkCyan);
    }

    // The slot the last live frame went to.
    const QImage& LastFrame() const
    {
        // Adding FRAME_RING_SLOTS before subtracting one keeps the modulo from going negative, so
        // a write index of 0 picks the last slot.
        return pictures.Frames.FrameRing[std::size_t(
            (pictures.Frames.FrameWriteIndex + FRAME_RING_SLOTS - 1) % FRAME_RING_SLOTS)];
    }

    QTemporaryDir folder;
    TPictureReceiver pictures;
    // Declared after pictures so that pictures.Frames is already built when the reference binds,
    // and is destroyed before it.
    TMainViewRecorder mainViewRecorder { pictures.Frames };
    QImage mainView { PICTURE_WIDTH, PICTURE_HEIGHT, QImage::Format_RGB32 };
};

// Every frame is shown whole, fitted with its proportions kept and black beside it, with the
// scale of the pixels it is given.
TEST_F(LiveFrameTest, LiveFramesAreFittedIntoTheRingWithTheirScale)
{
    struct Case {
        const char* Name;
        int Width, Height;
        QRect Fitted; // where it lies in the slot
    } const cases[] = {
        { "exactly the slot", 320, 240, { 0, 0, 320, 240 } },
        { "reduced in the DCT", 640, 480, { 0, 0, 320, 240 } },
        { "reduced, then scaled", 800, 600, { 0, 0, 320, 240 } },
        { "scaled up", 100, 75, { 0, 0, 320, 240 } },
        { "tall", 320, 480, { 80, 0, 160, 240 } },
        { "wide", 640, 240, { 0, 60, 320, 120 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Read per case because the index keeps advancing across the cases and wraps at
        // FRAME_RING_SLOTS.
        const int before = pictures.Frames.FrameWriteIndex;
        const std::uint32_t tag = MakePictureTag(9, 0x27);
        pictures.ShowLiveFrame(tag, JpegOf(QuadrantPicture(c.Width, c.Height)));
        EXPECT_EQ(pictures.Frames.FrameWriteIndex, (before + 1) % FRAME_RING_SLOTS);
        EXPECT_EQ(pictures.CurrentPictureTag, tag);
        const QImage& frame = LastFrame();
        ASSERT_EQ(frame.size(), QSize(320, 240));
        EXPECT_EQ(frame.format(), QImage::Format_RGB32);
        const QRect f = c.Fitted;
        // Maps fractions of the fitted area to slot pixels; for the wide case, (0.125, 0.125)
        // gives (0 + 40, 60 + 15) = (40, 75), inside the red quadrant.
        const auto at = [&f](double x, double y) {
            return QPoint(f.left() + int(f.width() * x), f.top() + int(f.height() * y));
        };
        EXPECT_TRUE(Near(frame.pixel(at(0.125, 0.125)), QColor(220, 30, 30)));
        EXPECT_TRUE(Near(frame.pixel(at(0.875, 0.125)), QColor(30, 200, 40)));
        EXPECT_TRUE(Near(frame.pixel(at(0.125, 0.875)), QColor(40, 50, 210)));
        EXPECT_TRUE(Near(frame.pixel(at(0.875, 0.875)), QColor(240, 240, 230)));
        // Margins are sampled halfway into them: the tall case tests (40, 120), the wide case
        // (160, 30).
        if (f.left() > 0) {
            EXPECT_EQ(frame.pixel(f.left() / 2, 120), qRgb(0, 0, 0));
        }
        if (f.top() > 0) {
            EXPECT_EQ(frame.pixel(160, f.top() / 2), qRgb(0, 0, 0));
        }
        // Opaque, as a Format_RGB32 picture must be.
        EXPECT_EQ(qAlpha(frame.pixel(0, 0)), 255);
        const FRAME_EXTRA& extra = pictures.Frames.FrameExtras[std::size_t(
            (pictures.Frames.FrameWriteIndex + FRAME_RING_SLOTS - 1) % FRAME_RING_SLOTS)];
        EXPECT_EQ(extra.Scale, PictureScale(0x27, QSize(c.Width, c.Height), TPictureShown::Live));
        // Whatever the fitted width, millimetres per pixel times that width is the same value, so
        // the 160-pixel tall case has twice the millimetres per pixel of the others.
        EXPECT_NEAR(extra.Scale.MillimetresPerPixel * f.width(), 0.36 * 320 / 185, 1e-6);
    }
}

TEST_F(LiveFrameTest, LiveOverlaysFollowTheCheckBoxesFrameByFrame)
{
    const Bytes jpeg = JpegOf(FilledPicture(320, 240, Qt::white));
    struct Case {
        bool Magnification, Ruler;
    } const cases[] = { { false, false }, { true, false }, { false, true }, { true, true } };
    // Each case sets the overlays before its frame, so every flag is checked in both its on and
    // off states against the same white picture.
    for (const Case& c : cases) {
        SCOPED_TRACE(
            testing::Message() << "magnification " << c.Magnification << ", ruler " << c.Ruler);
        pictures.SetOverlays({ c.Magnification, c.Ruler });
        pictures.ShowLiveFrame(MakePictureTag(1, 0x00), jpeg);
        const QImage& frame = LastFrame();
        // Text boxes are black in a ring slot.
        EXPECT_EQ(frame.pixel(260, 0) == qRgb(0, 0, 0), c.Magnification);
        EXPECT_EQ(frame.pixel(250, 220) == qRgb(0, 0, 0), c.Ruler);
        EXPECT_EQ(IsRed(frame.pixel(100, 230)), c.Ruler);
        EXPECT_EQ(IsRed(frame.pixel(40, 216)), c.Ruler);
    }
}

TEST_F(LiveFrameTest, ALiveFrameThatCannotBeDecodedLeavesTheRingWhereItWas)
{
    const Bytes good = JpegOf(QuadrantPicture(320, 240));
    // Dropping the last 300 bytes gives a JPEG that starts properly but is truncated.
    const Bytes cut(good.begin(), good.end() - 300);
    EXPECT_THROW(pictures.ShowLiveFrame(0x00000001, Bytes(100, 0x17)), std::runtime_error);
    EXPECT_THROW(pictures.ShowLiveFrame(0x00000001, cut), std::runtime_error);
    // Neither failed frame moved the index from its starting value of 1 or set a picture tag.
    EXPECT_EQ(pictures.Frames.FrameWriteIndex, 1);
    EXPECT_EQ(pictures.CurrentPictureTag, 0u);
    pictures.ShowLiveFrame(0x00000002, good);
    EXPECT_EQ(pictures.Frames.FrameWriteIndex, 2);
}

TEST_F(LiveFrameTest, TheFirstLiveFrameAfterAStoredPictureRestoresTheLiveGeometry)
{
    const Bytes jpeg = JpegOf(QuadrantPicture(320, 240));
    pictures.ShowLiveFrame(0x00000001, jpeg);
    EXPECT_EQ(mainViewRecorder.Restores, 0);
    // Only a live frame that follows a stored picture restores the geometry; the first live frame
    // ever and the repeated one after it do not.
    pictures.ShowStoredPicture(mainView, jpeg, 0x05000001);
    pictures.ShowLiveFrame(0x00000001, jpeg);
    EXPECT_EQ(mainViewRecorder.Restores, 1);
    pictures.ShowLiveFrame(0x00000001, jpeg);
    EXPECT_EQ(mainViewRecorder.Restores, 1);
}

// Each finished frame tells the window at once, so it is shown without waiting for a timer; a
// frame that cannot be decoded tells it nothing.
TEST_F(LiveFrameTest, EachFinishedFrameTellsTheMainView)
{
    const Bytes good = JpegOf(QuadrantPicture(320, 240));
    pictures.ShowLiveFrame(0x00000001, good);
    EXPECT_EQ(mainViewRecorder.Finished, 1);
    // True only if the frame was already in the ring when FrameFinished ran.
    EXPECT_TRUE(mainViewRecorder.WaitingWhenTold);
    EXPECT_THROW(pictures.ShowLiveFrame(0x00000001, Bytes(100, 0x17)), std::runtime_error);
    EXPECT_EQ(mainViewRecorder.Finished, 1);
    pictures.ShowLiveFrame(0x00000002, good);
    EXPECT_EQ(mainViewRecorder.Finished, 2);
}

} // namespace
