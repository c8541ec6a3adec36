// SPDX-License-Identifier: GPL-3.0-or-later
// A live frame reaches the main view as soon as the receive thread has finished it, not one tick
// of Timer1 later: here Timer1 never ticks at all.
#include <QLabel>

#include "link/protocol.h"
#include "link/shared_flags.h"
#include "pictures/frame_ring.h"
#include "pictures/jpeg_conversion.h"
#include "pictures/picture_test_support.h"
#include "window_fixture.h"

namespace {

class LiveFrameTest : public TWindowTest {
protected:
    void SetUp() override
    {
        TWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        MakeForm(); // timers ticked by hand
        Connect();
        Link().ShowFrames = true;
    }

    bool MainViewShows(QColor colour)
    {
        const QImage view = Form().Image3->pixmap().toImage();
        return view.size() == QSize(320, 240) && Near(view.pixel(160, 120), colour);
    }
};

// One frame after another, each on screen before the next is sent: every frame asks for its own
// showing, not only the first.
TEST_F(LiveFrameTest, EachFinishedFrameIsShownWithoutATimerTick)
{
    const TPumpThread pump(Port()); // the port is read, but not by Timer1
    const QColor colours[] = { QColor(200, 40, 160), QColor(30, 180, 60), QColor(20, 60, 220) };
    std::uint32_t number = 1;
    for (const QColor& colour : colours) {
        SCOPED_TRACE(colour.name().toStdString());
        const std::int32_t readIndexBefore = Pictures().Frames.FrameReadIndex.load();
        DeviceWrite(PictureMessage(MakePictureTag(number++, 0x00), FlatJpeg(colour)));
        ASSERT_TRUE(PumpUntil([&] { return MainViewShows(colour); }));
        EXPECT_EQ(Pictures().Frames.FrameReadIndex.load(), (readIndexBefore + 1) % FRAME_RING_SLOTS)
            << "one frame shown by the consumer rule";
    }
}

} // namespace
