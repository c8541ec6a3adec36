// SPDX-License-Identifier: GPL-3.0-or-later
// The live picture end to end: frames from the virtual microscope reach the main view with their
// overlays and follow the zoom keys; the camera-off click stops the stream; a snapshot is saved
// or declined and the stream comes back.
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <QToolButton>

#include "commands/snapshot.h"
#include "e2e_fixture.h"
#include "link/protocol.h"
#include "pictures/jpeg_conversion.h"
#include "pictures/overlays.h"
#include "texts/languages.h"
#include "texts/message_boxes.h"

namespace {

bool IsRed(QRgb pixel)
{
    return qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60;
}

bool IsBlue(QRgb pixel)
{
    return qBlue(pixel) > 200 && qRed(pixel) < 60 && qGreen(pixel) < 60;
}

class LiveViewEndToEndTest : public TEndToEndTest {
protected:
    void SetUp() override
    {
        TEndToEndTest::SetUp();
        if (HasFatalFailure())
            return;
        StartMicroscope();
        ConnectThroughWindow();
    }

    QImage MainView() { return Form().Image3->pixmap().toImage(); }

    // The camera is on and live frames are on screen.
    void CameraOn()
    {
        const std::uint32_t framesBefore = Microscope().FramesSent();
        Form().CameraBtn->click();
        ASSERT_TRUE(PumpUntil([&] {
            return Microscope().Streaming() && Microscope().FramesSent() >= framesBefore + 3;
        }));
    }

    // The ruler's base line, red, across the bottom of the main view.
    bool RulerOnMainView()
    {
        const QImage view = MainView();
        if (view.size() != QSize(320, 240))
            return false;
        for (int x = 45; x < 220; x += 10)
            if (!IsRed(view.pixel(x, 230)))
                return false;
        return true;
    }
    // Some of the magnification label's blue text at the top right.
    bool MagnificationOnMainView()
    {
        const QImage view = MainView();
        for (int y = 0; y < 30 && y < view.height(); ++y)
            for (int x = 260; x < view.width(); ++x)
                if (IsBlue(view.pixel(x, y)))
                    return true;
        return false;
    }
};

TEST_F(LiveViewEndToEndTest, FramesReachTheMainViewWithTheOverlaysTicked)
{
    Form().CheckBox1->click();
    Form().CheckBox2->click();
    ASSERT_FALSE(RulerOnMainView());
    CameraOn();
    EXPECT_TRUE(PumpUntil([this] { return RulerOnMainView() && MagnificationOnMainView(); }));
    EXPECT_EQ(ZoomCode(Pictures().CurrentPictureTag.load()), 0x00);

    // Unticked boxes: the next frames come without overlays.
    Form().CheckBox1->click();
    Form().CheckBox2->click();
    EXPECT_TRUE(PumpUntil([this] { return !RulerOnMainView() && !MagnificationOnMainView(); }));
}

// Each key stops the stream, goes out once the stream procedure has ended, and Timer3 brings
// the stream back: every press counts, and the frames on screen carry the new zoom.
TEST_F(LiveViewEndToEndTest, EveryZoomKeyReachesTheMicroscopeAndTheFramesFollow)
{
    CameraOn();
    QToolButton* const presses[]
        = { Form().ZoomInBtn, Form().ZoomInBtn, Form().ZoomInBtn, Form().ZoomOutBtn };
    std::uint8_t expectedZoom = 0;
    for (QToolButton* button : presses) {
        expectedZoom = button == Form().ZoomInBtn ? expectedZoom + 1 : expectedZoom - 1;
        SCOPED_TRACE(testing::Message() << "zoom step " << int(expectedZoom));
        button->click();
        ASSERT_TRUE(PumpUntil([&] {
            return Microscope().ZoomCode() == expectedZoom
                && ZoomCode(Pictures().CurrentPictureTag.load()) == expectedZoom
                && Microscope().Streaming();
        }));
    }
    EXPECT_EQ(Received(MSG_KEY_ZOOM_IN).size(), 3u);
    EXPECT_EQ(Received(MSG_KEY_ZOOM_OUT).size(), 1u);
}

// CameraOff writes the stop into the slot without waking the command thread: only the stream
// procedure's own polling can send MSG_STREAM_STOP.
TEST_F(LiveViewEndToEndTest, CameraOffStopsTheStream)
{
    CameraOn();
    const std::size_t stopsBefore = Received(MSG_STREAM_STOP).size();
    Form().CameraOff->click();
    EXPECT_TRUE(PumpUntil([this] { return !Microscope().Streaming(); }));
    EXPECT_EQ(Received(MSG_STREAM_STOP).size(), stopsBefore + 1);
    EXPECT_FALSE(Form().CameraBtn->isHidden());
    EXPECT_TRUE(Form().CameraOff->isHidden());
    EXPECT_TRUE(Form().DownloadBtn->isEnabled());
}

struct SNAPSHOT_CASE {
    const char* Name;
    int Answer;
};

class SnapshotEndToEndTest : public LiveViewEndToEndTest,
                             public testing::WithParamInterface<SNAPSHOT_CASE> { };

TEST_P(SnapshotEndToEndTest, SavedOrDeclinedThenTheStreamComesBack)
{
    const bool save = GetParam().Answer == IDOK;
    const QString path = ProfilePath() + QStringLiteral("/slide.jpg");
    CameraOn();
    answerer.AnswerBoxes({ GetParam().Answer });
    answerer.AnswerDialogs({ path });
    const std::size_t startsBefore = Received(MSG_STREAM_START).size();

    Form().SnapShotBtn->click();

    ASSERT_TRUE(PumpUntil([&] {
        return BoxSeen(LanguageMessage(TMessage::SaveSnapshotQuestion))
            && Form().SnapShotBtn->isEnabled() && Received(MSG_STREAM_START).size() > startsBefore
            && Microscope().Streaming();
    }));
    EXPECT_EQ(Received(MSG_GET_SNAPSHOT).size(), 1u);
    EXPECT_EQ(answerer.Boxes().back().Caption, QStringLiteral("Warning"));
    if (save) {
        ASSERT_EQ(answerer.Dialogs().size(), 1u);
        EXPECT_EQ(QFileInfo(answerer.Dialogs()[0].Proposed).fileName(),
            QString::fromStdString(SnapshotName(QDate::currentDate(), 1) + ".jpg"));
        ASSERT_TRUE(QFile::exists(path));
        EXPECT_EQ(JpegFileToBitmap(path).size(), QSize(320, 240));
    } else {
        EXPECT_TRUE(answerer.Dialogs().empty());
        EXPECT_FALSE(QFile::exists(path));
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, SnapshotEndToEndTest,
    testing::Values(SNAPSHOT_CASE { "Saved", IDOK }, SNAPSHOT_CASE { "Declined", IDCANCEL }),
    [](const testing::TestParamInfo<SNAPSHOT_CASE>& info) { return std::string(info.param.Name); });

} // namespace
