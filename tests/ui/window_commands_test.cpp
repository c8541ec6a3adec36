// SPDX-License-Identifier: GPL-3.0-or-later
// The window's device buttons and ways to end, with the command thread for real and a pty in
// place of the microscope: what goes out on the wire.
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include "commands/command_state.h"
#include "commands/commands.h"
#include "link/protocol.h"
#include "link/serial_port.h"
#include "link/shared_flags.h"
#include "pictures/picture_list.h"
#include "pictures/working_file.h"
#include "window_fixture.h"

namespace {

// The base fixture builds the form. If that failed fatally, Connect is skipped so it does not run
// against a broken form.
class WindowCommandsTest : public TFormTest {
protected:
    void SetUp() override
    {
        TFormTest::SetUp();
        if (HasFatalFailure())
            return;
        Connect();
    }

    // The command that was posted last has run to its end.
    bool WaitUntilSlotClear()
    {
        // The tests assert on this result before the next click, so a command that never finishes
        // stops the test at that point.
        return WaitUntil([this] { return State().PendingCommand.load() == 0; });
    }

    // Working files of two downloaded pictures, the first row selected.
    void ListTwoPictures()
    {
        const std::uint8_t jpeg[] = { 0xFF, 0xD8 };
        // The working files are created empty. Only whether they exist is checked later, by
        // WorkingFilesGone.
        for (std::uint32_t tag : { 0x0A000005u, 0x00000006u }) {
            Pictures().PictureList.Append(std::int32_t(tag), jpeg);
            QFile file(Pictures().WorkingPictureFile(tag));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            Form().PictureList().AddRow(
                QStringLiteral("row"), QStringLiteral("1"), QStringLiteral("7"));
        }
        // The first row is selected so that the exit test can show the working files go whatever
        // row is selected.
        Form().ListView1->setCurrentItem(Form().ListView1->topLevelItem(0));
        ASSERT_EQ(Form().PictureList().SelectedRow(), 0);
    }
    bool WorkingFilesGone()
    {
        return !QFile::exists(Pictures().WorkingPictureFile(5))
            && !QFile::exists(Pictures().WorkingPictureFile(6));
    }
};

// A pointer to a button member of TForm1 together with the message header expected on the wire
// when it is clicked.
struct KEY_CASE {
    QToolButton* TForm1::*Button;
    std::uint8_t Message;
};

const KEY_CASE KeyCases[] = {
    { &TForm1::UpBtn, MSG_KEY_UP },
    { &TForm1::LeftBtn, MSG_KEY_LEFT },
    { &TForm1::CentralBtn, MSG_KEY_CENTRAL },
    { &TForm1::RightBtn, MSG_KEY_RIGHT },
    { &TForm1::DownBtn, MSG_KEY_DOWN },
    { &TForm1::ZoomOutBtn, MSG_KEY_ZOOM_OUT },
    { &TForm1::LockBtn, MSG_KEY_LOCK },
    { &TForm1::ZoomInBtn, MSG_KEY_ZOOM_IN },
};

TEST_F(WindowCommandsTest, WithTheCameraOffEachKeyGoesOutAtOnceWithoutAStreamStop)
{
    for (const KEY_CASE& key : KeyCases) {
        QToolButton* button = Form().*key.Button;
        SCOPED_TRACE(button->objectName().toStdString());
        button->click();
        // Only one four-byte header arrives, with no stream stop before it, because the camera is
        // off.
        EXPECT_EQ(DeviceRead(4), MessageHeader(key.Message));
        ASSERT_TRUE(WaitUntilSlotClear());
    }
    // Nothing else is left in the pty after all keys.
    EXPECT_EQ(DeviceReadAll(), Bytes {});
}

TEST_F(WindowCommandsTest, WithTheCameraOnDownAndZoomKeysStopTheStreamAndAlwaysGoOut)
{
    Form().CameraBtn->click();
    ASSERT_EQ(DeviceRead(4), MessageHeader(MSG_STREAM_START));
    // Indices 4, 5 and 7 are Down, ZoomOut and ZoomIn, in the order of KeyCases.
    const KEY_CASE liveKeys[] = { KeyCases[4], KeyCases[5], KeyCases[7] };
    // Again and again: the key must never be cleared together with the stop.
    for (int round = 0; round < 4; ++round) {
        for (const KEY_CASE& key : liveKeys) {
            QToolButton* button = Form().*key.Button;
            SCOPED_TRACE(button->objectName().toStdString() + " round " + std::to_string(round));
            ASSERT_TRUE(button->isEnabled());
            button->click();
            // A Timer3 tick that was due while the key waited comes right after it.
            Form().Device().Timer3Timer();
            // Eight bytes: the stream stop header first, then the key's header, and never the stop
            // alone.
            EXPECT_EQ(DeviceRead(8),
                Concat({ MessageHeader(MSG_STREAM_STOP), MessageHeader(key.Message) }));
            ASSERT_TRUE(WaitUntilSlotClear());
            // The live view comes back on the next Timer3 tick.
            Form().Device().Timer3Timer();
            EXPECT_EQ(DeviceRead(4), MessageHeader(MSG_STREAM_START));
        }
    }
}

TEST_F(WindowCommandsTest, CameraButtonsSwapAndCameraOffStopsTheStreamWithoutAWakeUp)
{
    Form().CameraBtn->click();
    ASSERT_EQ(DeviceRead(4), MessageHeader(MSG_STREAM_START));
    // Turning the camera on swaps the two camera buttons, enables snapshots and disables the
    // picture list. Turning it off below reverses each of these.
    EXPECT_TRUE(State().CameraOn.load());
    EXPECT_TRUE(Link().ShowFrames.load());
    EXPECT_FALSE(Form().CameraBtn->isVisibleTo(&Form()));
    EXPECT_TRUE(Form().CameraOff->isVisibleTo(&Form()));
    EXPECT_TRUE(Form().SnapShotBtn->isEnabled());
    EXPECT_FALSE(Form().ListView1->isEnabled());
    EXPECT_TRUE(Form().Image4->isHidden());
    // Timer3 while the stream runs changes nothing on the wire.
    Form().Device().Timer3Timer();

    Form().CameraOff->click();
    EXPECT_EQ(DeviceRead(4), MessageHeader(MSG_STREAM_STOP));
    ASSERT_TRUE(WaitUntilSlotClear());
    EXPECT_FALSE(State().CameraOn.load());
    EXPECT_TRUE(Form().CameraBtn->isVisibleTo(&Form()));
    EXPECT_FALSE(Form().CameraOff->isVisibleTo(&Form()));
    EXPECT_FALSE(Form().SnapShotBtn->isEnabled());
    EXPECT_TRUE(Form().ListView1->isEnabled());
    // With the camera off, Timer3 does nothing.
    Form().Device().Timer3Timer();
    EXPECT_EQ(DeviceReadAll(), Bytes {});
}

TEST_F(WindowCommandsTest, ConnectButtonWhileConnectedDisconnects)
{
    // SetUp has already connected, so this click is a disconnect.
    Form().ConnectBtn->click();
    EXPECT_EQ(DeviceRead(4), MessageHeader(MSG_DISCONNECT));
    EXPECT_FALSE(Link().PortOpen.load());
    EXPECT_FALSE(Form().Connected());
    EXPECT_EQ(Form().ConnectBtn->toolTip(), LanguageMessage(TMessage::ConnectHint));
    EXPECT_FALSE(Form().DownloadBtn->isEnabled());
    EXPECT_FALSE(Form().UpBtn->isEnabled());
    EXPECT_TRUE(Form().ConnectBtn->isEnabled());
}

TEST_F(WindowCommandsTest, ClosingTheWindowSaysGoodbyeButLeavesThePortOpen)
{
    ListTwoPictures();
    Form().show();
    Form().close();
    // Closing sends the disconnect message and removes the working files, but the port stays open.
    EXPECT_EQ(DeviceRead(4), MessageHeader(MSG_DISCONNECT));
    EXPECT_TRUE(Link().PortOpen.load());
    EXPECT_TRUE(WorkingFilesGone());
    EXPECT_FALSE(Form().WorkersRunning());
}

TEST_F(WindowCommandsTest, ExitClosesThePortAndRemovesTheWorkingFilesWhateverRowIsSelected)
{
    for (const bool fromMenu : { false, true }) {
        SCOPED_TRACE(fromMenu ? "Exit1" : "ExitBtn");
        // The first round's exit stops the workers, so the second round builds a new form and
        // connects again. The check skips a rebuild before the first round.
        if (!Form().WorkersRunning()) {
            MakeForm();
            Connect();
        }
        ListTwoPictures();
        Form().show();
        if (fromMenu)
            Form().Exit1->trigger();
        else
            Form().ExitBtn->click();
        EXPECT_EQ(DeviceRead(4), MessageHeader(MSG_DISCONNECT));
        EXPECT_FALSE(Link().PortOpen.load());
        EXPECT_TRUE(WorkingFilesGone());
        EXPECT_FALSE(Form().WorkersRunning());
        EXPECT_FALSE(Form().isVisible());
        // Emptying the picture list lets the next round append the same two tags again from
        // scratch.
        Pictures().PictureList.Clear();
    }
}

TEST_F(WindowCommandsTest, ClosingWhileAProcedureWaitsForTheUserStopsAndJoinsTheWorkers)
{
    // The answerer is paused so the message box stays open. The timer checks every 5 ms whether a
    // modal box has appeared, then closes the window from inside it.
    answerer.Pause();
    bool closedInsideTheBox = false;
    QTimer closer;
    closer.setInterval(5);
    QObject::connect(&closer, &QTimer::timeout, [this, &closer, &closedInsideTheBox] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        closer.stop();
        // The command thread waits inside this box; closing must not wait for it.
        Form().close();
        closedInsideTheBox = !Form().WorkersRunning();
        box->reject();
    });
    closer.start();
    Form().show();

    // Delete-all asks the user in a message box, which the timer above finds.
    Form().DelAllBtn->click();
    ASSERT_TRUE(PumpUntil([&] { return closedInsideTheBox; }));
    // Only the goodbye went out: the unanswered question counts as Cancel.
    EXPECT_EQ(DeviceRead(4), MessageHeader(MSG_DISCONNECT));
    EXPECT_EQ(DeviceReadAll(), Bytes {});
}

} // namespace
