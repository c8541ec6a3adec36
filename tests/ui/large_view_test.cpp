// SPDX-License-Identifier: GPL-3.0-or-later
// The large view against the real window: it opens from the menu item, F11 and a double click on
// the main view, follows the live stream frame by frame without the frame's baked-in overlays, and
// both views measure with the scale of the picture on show; Esc and a right click clear.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "link/protocol.h"
#include "link/shared_flags.h"
#include "pictures/frame_ring.h"
#include "pictures/overlays.h"
#include "pictures/picture_test_support.h"
#include "ui/large_view.h"
#include "ui/measure_panels.h"
#include "ui/measuring_view.h"
#include "window_fixture.h"

namespace {

// Builds one mouse event at a widget-local point and delivers it at once with sendEvent, without
// the window system. A release carries no held button; a press, move or double click holds the
// button it names.
void SendMouse(QWidget* widget, QEvent::Type type, QPointF at, Qt::MouseButton button)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : button;
    // The global position is mapped from the local one, so code reading either position sees the
    // same spot.
    QMouseEvent event(type, at, widget->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Sends a press at the start, one move halfway, one move at the end, and a release at the end. The
// measured line runs from the first point to the last.
void Drag(QWidget* widget, QPointF from, QPointF to)
{
    SendMouse(widget, QEvent::MouseButtonPress, from, Qt::LeftButton);
    SendMouse(widget, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    SendMouse(widget, QEvent::MouseMove, to, Qt::LeftButton);
    SendMouse(widget, QEvent::MouseButtonRelease, to, Qt::LeftButton);
}

// Through the shortcuts first, as a typed key.
void PressKey(QWidget* widget, Qt::Key key)
{
    QTest::keyClick(widget, key);
}

// Each test starts with the main window shown, the link connected and the stream started. The
// device side must have received MSG_STREAM_START before any frame is sent.
class LargeViewTest : public TWindowTest {
protected:
    void SetUp() override
    {
        TWindowTest::SetUp();
        // If the base fixture failed, the window and link don't exist, so the rest of the setup is
        // skipped.
        if (HasFatalFailure())
            return;
        MakeForm();
        Form().show();
        Connect();
        Form().CameraBtn->click();
        // The camera button must put exactly one stream-start header on the link. Those four bytes
        // are read off the link here, so they are not left for a later read.
        ASSERT_EQ(DeviceRead(4), MessageHeader(MSG_STREAM_START));
        // Fixes the number format, so the expected texts such as "3.20" and "220 ± 1" match on any
        // machine.
        QLocale::setDefault(QLocale(QLocale::English));
    }
    void TearDown() override
    {
        QLocale::setDefault(saved_);
        TWindowTest::TearDown();
    }

    // Writes one picture with a fresh tag number and the given zoom code, then ticks Timer1 by
    // hand until the frame ring's read index moves, that is until the frame has been taken for
    // display.
    void SendFrame(QColor colour, std::uint8_t zoomCode)
    {
        // Read before the write, so that any later change of the index comes from this frame.
        const std::int32_t readIndexBefore = Pictures().Frames.FrameReadIndex.load();
        DeviceWrite(PictureMessage(MakePictureTag(number_++, zoomCode), FlatJpeg(colour)));
        ASSERT_TRUE(PumpUntil([&, this] {
            Form().Device().Timer1Timer();
            return Pictures().Frames.FrameReadIndex.load() != readIndexBefore;
        }));
    }

    // The large view window as the main view holds it; the tests check it against null after each
    // opening.
    TLargeView* LargeView() { return Form().View().LargeViewWindow(); }

private:
    // Constructed before SetUp changes the default, so it holds the locale to put back in
    // TearDown.
    QLocale saved_;
    std::uint32_t number_ = 1;
};

TEST_F(LargeViewTest, OpensFromTheMenuItemF11AndADoubleClickAndClosesWithEsc)
{
    // Three routes to the same view: the menu action, the F11 key on the active main window, and a
    // double click on the main measuring view, sent as press, release and then double click.
    const std::function<void()> ways[] = {
        [&] { Form().LargeView1->trigger(); },
        [&] {
            Form().activateWindow();
            // F11 goes to the active window, so the main window must be active first.
            ASSERT_TRUE(QTest::qWaitForWindowActive(&Form()));
            QTest::keyClick(&Form(), Qt::Key_F11);
        },
        [&] {
            SendMouse(Form().MainMeasure, QEvent::MouseButtonPress, { 50, 50 }, Qt::LeftButton);
            SendMouse(Form().MainMeasure, QEvent::MouseButtonRelease, { 50, 50 }, Qt::LeftButton);
            SendMouse(Form().MainMeasure, QEvent::MouseButtonDblClick, { 50, 50 }, Qt::LeftButton);
        },
    };
    const QSize mainWindowSize = Form().size();
    // The same view is closed and opened again once for each route.
    for (std::size_t way = 0; way < std::size(ways); ++way) {
        SCOPED_TRACE(way);
        ways[way]();
        ASSERT_NE(LargeView(), nullptr);
        // Keys go to the active window, as they do for the user.
        ASSERT_TRUE(QTest::qWaitForWindowActive(LargeView()));
        // While the view is open the frame ring keeps frames without overlays; after Esc this must
        // be off again.
        EXPECT_TRUE(Pictures().Frames.KeepPlainFrames.load());
        EXPECT_EQ(Form().size(), mainWindowSize) << "the main window keeps its layout";
        // The press and release that come before the double click must not leave a measuring line
        // behind.
        EXPECT_FALSE(Form().MainMeasure->HasMeasurements()) << "a double click measures nothing";
        PressKey(LargeView(), Qt::Key_Escape);
        // The close is awaited by pumping events, since it may not take effect within the key
        // click.
        ASSERT_TRUE(PumpUntil([&] { return !LargeView()->isVisible(); }));
        EXPECT_FALSE(Pictures().Frames.KeepPlainFrames.load())
            << "frames are copied only while the view is open";
    }
}

TEST_F(LargeViewTest, FollowsEachLiveFrameWithoutItsBakedInOverlays)
{
    // Both check boxes are clicked before any frame arrives, so the main view's frames carry
    // drawn-in overlays.
    Form().CheckBox1->click();
    Form().CheckBox2->click();
    // A frame on screen before the view opens has its overlays drawn in: the view adds none.
    ASSERT_NO_FATAL_FAILURE(SendFrame(QColor(120, 120, 120), 0x00));
    Form().LargeView1->trigger();
    ASSERT_TRUE(PumpUntil([&] { return LargeView()->isVisible(); }));
    // The frame already on show when the view opens was taken with its overlays drawn in, and is
    // marked so the view adds none on top.
    EXPECT_TRUE(LargeView()->Canvas()->Shown().OverlaysDrawnIn);
    // Three colours with zoom codes 0x00, 0x2F and 0x35, so that each new frame can be told from
    // the last by colour and by scale.
    const struct {
        QColor Colour;
        std::uint8_t ZoomCode;
    } frames[] = { { QColor(200, 40, 160), 0x00 }, { QColor(30, 180, 60), 0x2F },
        { QColor(20, 60, 220), 0x35 } };
    for (const auto& frame : frames) {
        SCOPED_TRACE(frame.Colour.name().toStdString());
        ASSERT_NO_FATAL_FAILURE(SendFrame(frame.Colour, frame.ZoomCode));
        const SHOWN_PICTURE& shown = LargeView()->Canvas()->Shown();
        ASSERT_EQ(shown.Picture.size(), QSize(320, 240));
        // The centre pixel proves the view shows the new frame, not the one before.
        EXPECT_TRUE(Near(shown.Picture.pixel(160, 120), frame.Colour));
        // The main view's frame has the bar drawn in; the large view draws its own.
        if (RulerLength(frame.ZoomCode) > 0) {
            EXPECT_EQ(Form().Image3->pixmap().toImage().pixel(100, 230), qRgb(255, 0, 0));
        }
        EXPECT_TRUE(Near(shown.Picture.pixel(100, 230), frame.Colour));
        EXPECT_FALSE(shown.OverlaysDrawnIn);
        EXPECT_EQ(shown.Magnification, Magnification(frame.ZoomCode));
        // Magnification and millimetres per pixel follow each frame's zoom code, not the code of
        // the first frame.
        EXPECT_EQ(shown.Scale.MillimetresPerPixel, LiveScale(frame.ZoomCode).MillimetresPerPixel);
    }
}

// A drag of the scale bar's 185 pixels measures the ruler length; the large view shows the same
// picture three times as large, and the same drag there in its pixels measures the same.
TEST_F(LargeViewTest, MeasuresWithThePicturesScaleInBothViews)
{
    // A 185-pixel horizontal line on the main view, first measured without a scale, then measured
    // again as frames with scales arrive.
    TMeasuringView* main = Form().MainMeasure;
    Drag(main, { 40, 100 }, { 225, 100 });
    EXPECT_EQ(Form().MeasureLabel->text().toStdString(),
        QStringLiteral("Length: 185 ± 1 px (scale unknown)").toStdString())
        << "the start-up picture has no scale: pixels";
    // The status bar is visible while a measurement is shown, and hidden again once Esc clears it.
    EXPECT_TRUE(Form().statusBar()->isVisibleTo(&Form()));

    // At zoom code 0x00 the same 185 pixels read 3.20 mm, about 0.0173 mm per pixel. The line is
    // kept and measured again.
    ASSERT_NO_FATAL_FAILURE(SendFrame(QColor(90, 90, 90), 0x00));
    EXPECT_EQ(Form().MeasureLabel->text().toStdString(),
        QStringLiteral("Length: 3.20 ± 0.02 mm").toStdString())
        << "the line stays and takes the new frame's scale";
    // At 0x2F the same 185 pixels read 220 µm, about 1.19 µm per pixel.
    ASSERT_NO_FATAL_FAILURE(SendFrame(QColor(90, 90, 90), 0x2F));
    EXPECT_EQ(Form().MeasureLabel->text().toStdString(),
        QStringLiteral("Length: 220 ± 1 µm").toStdString());

    // Esc wherever the focus is in the window, here the list.
    Form().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Form()));
    // The focus is on the list, not on the measuring view: Esc must still clear the measurement.
    Form().ListView1->setFocus();
    PressKey(Form().ListView1, Qt::Key_Escape);
    ASSERT_TRUE(PumpUntil([&] { return !main->HasMeasurements(); }));
    EXPECT_TRUE(Form().MeasureLabel->text().isEmpty());
    EXPECT_FALSE(Form().statusBar()->isVisibleTo(&Form()));

    // A vertical drag of 92.5 pixels is half of 185, so at the same zoom code it reads half of
    // 220, that is 110 µm.
    Drag(main, { 10, 10 }, { 10, 102.5 });
    EXPECT_EQ(Form().MeasureLabel->text().toStdString(),
        QStringLiteral("Length: 110 ± 1 µm").toStdString());
    // A right-button press alone clears the line; no release is sent.
    SendMouse(main, QEvent::MouseButtonPress, { 30, 30 }, Qt::RightButton);
    EXPECT_FALSE(main->HasMeasurements()) << "a right click clears";

    Form().LargeView1->trigger();
    ASSERT_TRUE(PumpUntil([&] { return LargeView()->isVisible(); }));
    // The window is sized so that the canvas gets exactly 960×720, three times 320×240: the
    // heights of the tool bar and the measure text are added to 720.
    LargeView()->resize(960,
        720 + LargeView()->Tools()->sizeHint().height()
            + LargeView()->MeasureText()->sizeHint().height());
    // The layout resizes the canvas only after the resize has been processed, so the test waits
    // for it.
    ASSERT_TRUE(PumpUntil([&] { return LargeView()->Canvas()->size() == QSize(960, 720); }));
    LargeView()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(LargeView()));
    TLargeCanvas* canvas = LargeView()->Canvas();
    // With no line drawn, the text shows the hint message.
    EXPECT_EQ(LargeView()->MeasureText()->text().toStdString(),
        LanguageMessage(TMessage::MeasureHint).toStdString());
    // 555 canvas pixels are 185 picture pixels at three times the size, so the result is the same
    // 220 µm.
    Drag(canvas, { 120, 300 }, { 675, 300 });
    EXPECT_EQ(LargeView()->MeasureText()->text().toStdString(),
        QStringLiteral("Length: 220 ± 1 µm").toStdString());
    // Sent to the canvas. The first Esc only clears the line, and the text goes back to the hint.
    PressKey(canvas, Qt::Key_Escape);
    EXPECT_FALSE(canvas->HasMeasurements()) << "the first Esc clears the line";
    EXPECT_EQ(LargeView()->MeasureText()->text().toStdString(),
        LanguageMessage(TMessage::MeasureHint).toStdString());
    EXPECT_TRUE(LargeView()->isVisible()) << "and leaves the view open";
}

// The microscope's keys work from the large view as from the window, full screen included.
TEST_F(LargeViewTest, TheDeviceShortcutsWorkFromTheLargeView)
{
    Form().LargeView1->trigger();
    ASSERT_TRUE(PumpUntil([&] { return LargeView()->isVisible(); }));
    // Full screen is turned on before the keys are sent, so the shortcuts are checked in that
    // state too.
    LargeView()->ToggleFullScreen();
    LargeView()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(LargeView()));
    ASSERT_TRUE(LargeView()->isFullScreen());
    // The spies count clicks on the main window's buttons, which the keys typed into the large
    // view must trigger.
    QSignalSpy zoomIn(Form().ZoomInBtn, &QToolButton::clicked);
    QSignalSpy down(Form().DownBtn, &QToolButton::clicked);
    QSignalSpy snapshot(Form().SnapShotBtn, &QToolButton::clicked);
    // Plus, Down and Space must each give exactly one click: zoom in, down and snapshot.
    QTest::keyClick(LargeView()->Canvas(), Qt::Key_Plus);
    QTest::keyClick(LargeView()->Canvas(), Qt::Key_Down);
    QTest::keyClick(LargeView()->Canvas(), Qt::Key_Space);
    EXPECT_EQ(zoomIn.count(), 1);
    EXPECT_EQ(down.count(), 1);
    EXPECT_EQ(snapshot.count(), 1);
    EXPECT_TRUE(LargeView()->isVisible()) << "the view stays open";
}

} // namespace
