// A live frame reaches the main view as soon as the receive thread has finished it, not one tick
// of Timer1 later: here Timer1 never ticks at all.
#include <QLabel>

#include "frame_ring.h"
#include "jpeg_conversion.h"
#include "protocol.h"
#include "shared_flags.h"
#include "window_fixture.h"

namespace {

std::vector<std::uint8_t> FlatJpeg(QColor colour)
{
    QImage picture(320, 240, QImage::Format_RGB32);
    picture.fill(colour);
    return BitmapToJpegStream(picture, 95);
}

// A MSG_PICTURE frame as the microscope sends it.
Bytes PictureFrame(std::uint32_t tag, const std::vector<std::uint8_t>& jpeg)
{
    const auto length = std::uint16_t(PICTURE_SUBHEADER_SIZE + jpeg.size());
    Bytes frame { FRAME_SYNC, MSG_PICTURE, std::uint8_t(length), std::uint8_t(length >> 8) };
    Bytes subheader(PICTURE_SUBHEADER_SIZE);
    WriteU32LE(std::span(subheader).first(4), tag);
    WriteU32LE(std::span(subheader).subspan(4), std::uint32_t(jpeg.size()));
    return Concat({ frame, subheader, Bytes(jpeg.begin(), jpeg.end()) });
}

bool Near(QRgb pixel, QColor colour)
{
    return std::abs(qRed(pixel) - colour.red()) <= 16
        && std::abs(qGreen(pixel) - colour.green()) <= 16
        && std::abs(qBlue(pixel) - colour.blue()) <= 16;
}

class LiveFrameTest : public TWindowTest {
protected:
    void SetUp() override
    {
        TWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        MakeForm(); // timers stopped
        Connect();
        ShowFrames = true;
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
    const TPumpThread pump; // the port is read, but not by Timer1
    const QColor colours[] = { QColor(200, 40, 160), QColor(30, 180, 60), QColor(20, 60, 220) };
    std::uint32_t number = 1;
    for (const QColor& colour : colours) {
        SCOPED_TRACE(colour.name().toStdString());
        const std::int32_t readIndexBefore = FrameReadIndex.load();
        DeviceWrite(PictureFrame(MakePictureTag(number++, 0x00), FlatJpeg(colour)));
        ASSERT_TRUE(PumpUntil([&] { return MainViewShows(colour); }));
        EXPECT_EQ(FrameReadIndex.load(), (readIndexBefore + 1) % FRAME_RING_SLOTS)
            << "one frame shown by the consumer rule";
    }
}

} // namespace
