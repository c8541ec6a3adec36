// SPDX-License-Identifier: GPL-3.0-or-later
// The timers: the snapshot sequence from the button to the saved file, a finished download
// rendered and reported, what a download or snapshot that lacks pictures does, and that each
// timer runs only while it has work.
#include <array>
#include <functional>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QToolButton>
#include <QTreeWidget>

#include "commands/command_state.h"
#include "commands/commands.h"
#include "link/protocol.h"
#include "link/serial_port.h"
#include "link/shared_flags.h"
#include "pictures/frame_ring.h"
#include "pictures/jpeg_conversion.h"
#include "pictures/main_view.h"
#include "pictures/overlays.h"
#include "pictures/picture_list.h"
#include "pictures/picture_receiver.h"
#include "pictures/picture_saving.h"
#include "pictures/picture_test_support.h"
#include "pictures/stored_picture.h"
#include "pictures/working_file.h"
#include "texts/message_boxes.h"
#include "window_fixture.h"

namespace {

// Replaces the link's catalogue with the given tags in order, each paired with 40000, and sets the
// count while holding CatalogueLock.
void SetCatalogue(TLinkState& link, std::initializer_list<std::uint32_t> tags)
{
    std::lock_guard guard(link.CatalogueLock);
    // Zeroes every entry, so none left by an earlier case survives past the new count.
    link.CatalogueEntries = {};
    std::size_t i = 0;
    for (std::uint32_t tag : tags)
        link.CatalogueEntries[i++] = { tag, 40000 };
    // The count is the number of tags given; the tests pass at most three.
    link.CatalogueCount = std::uint16_t(i);
}

class UiTimersTest : public TFormTest {
protected:
    // Selects row and clicks it, as the user does.
    void ClickRow(int row)
    {
        // setCurrentItem only selects the row; calling ListView1Click then runs what a user's
        // click runs.
        Form().ListView1->setCurrentItem(Form().ListView1->topLevelItem(row));
        Form().PictureList().ListView1Click();
    }
    // The same with a picture frame too short to hold a picture.
    void SnapshotAnsweredWithABrokenFrame()
    {
        // A picture message header followed by two zero bytes: a frame that arrives complete but
        // holds no usable picture.
        Bytes frame = MessageHeader(MSG_PICTURE, 2);
        frame.insert(frame.end(), { 0, 0 });
        SnapshotAnsweredWith(frame);
    }
    void AddRows(int count)
    {
        // The row texts are placeholders; only the number of rows matters for clicks and saves.
        for (int i = 0; i < count; ++i)
            Form().PictureList().AddRow(
                QStringLiteral("name"), QStringLiteral("size"), QStringLiteral("zoom"));
    }
};

// The window waits through 51 Timer1 ticks after the stream stops, and only the 52nd tick asks the
// device for the snapshot.
TEST_F(UiTimersTest, ASnapshotIsPostedOnThe52ndTickAndSavedAsItsOwnPicture)
{
    Connect();
    TPumpThread pump(Port());
    // A downloaded picture numbered like the last live frame: the snapshot must leave its
    // working file alone.
    const QString downloaded = Pictures().WorkingPictureFile(Pictures().CurrentPictureTag.load());
    {
        QFile file(downloaded);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("downloaded picture");
    }
    Form().CameraBtn->click();
    // Each command the window sends reaches the device end as a 4-byte header.
    ASSERT_EQ(DeviceRead(4), MessageHeader(MSG_STREAM_START));
    Form().SnapShotBtn->click();
    EXPECT_FALSE(Form().SnapShotBtn->isEnabled());
    ASSERT_EQ(DeviceRead(4), MessageHeader(MSG_STREAM_STOP));
    // Ticks are counted only once the stop command is no longer pending.
    ASSERT_TRUE(WaitUntil([this] { return State().PendingCommand.load() == 0; }));

    // On ticks 1 to 51 no frame is stored and no snapshot is requested; Timer3 ticks too, to show
    // it does not restart the stream meanwhile.
    for (int tick = 1; tick <= 51; ++tick) {
        Form().Device().Timer1Timer();
        // Timer3 restarts no stream while the snapshot is pending.
        Form().Device().Timer3Timer();
        ASSERT_FALSE(Link().StoreNextFrame.load()) << tick;
        ASSERT_FALSE(State().SnapshotBusy.load()) << tick;
    }
    // Tick 52 sets SnapshotBusy, hides live frames and sends the snapshot request with its size
    // selector.
    Form().Device().Timer1Timer();
    EXPECT_TRUE(State().SnapshotBusy.load());
    EXPECT_FALSE(Link().ShowFrames.load());
    ASSERT_EQ(DeviceRead(4), MessageHeader(MSG_GET_SNAPSHOT, SNAPSHOT_SIZE_SELECTOR));

    const QString target = SavedPath(QStringLiteral("snapshot.jpg"));
    // Answers are queued before the picture arrives: OK to the save question, then target for the
    // save dialog.
    answerer.AnswerBoxes({ IDOK });
    answerer.AnswerDialogs({ target });
    DeviceWrite(PictureMessage(0x00000000, FlatJpeg(QColor(200, 40, 160))));
    // Events are pumped until the window finishes handling the picture and clears SnapshotBusy.
    ASSERT_TRUE(PumpUntil([this] { return !State().SnapshotBusy.load(); }));
    ASSERT_EQ(answerer.BoxTexts(),
        std::vector<QString> { LanguageMessage(TMessage::SaveSnapshotQuestion) });
    ASSERT_EQ(answerer.Dialogs().size(), 1u);
    EXPECT_EQ(answerer.Dialogs()[0].Name, QStringLiteral("SavePictureDialog1"));
    EXPECT_TRUE(answerer.Dialogs()[0].Proposed.endsWith(QStringLiteral("_1.jpg")));

    // The tick after the save restarts the stream.
    Form().Device().Timer1Timer();
    EXPECT_EQ(DeviceRead(4), MessageHeader(MSG_STREAM_START));
    const QImage saved = JpegFile(target);
    ASSERT_EQ(saved.size(), QSize(320, 240));
    EXPECT_TRUE(Near(saved.pixel(160, 120), QColor(200, 40, 160)));
    // The snapshot's own working file is removed once the picture is saved.
    EXPECT_FALSE(QFile::exists(Pictures().Folder.SnapshotWorkingFile()));
    QFile kept(downloaded);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("downloaded picture"));
    EXPECT_TRUE(Form().SnapShotBtn->isEnabled());
    EXPECT_TRUE(Link().ShowFrames.load());
}

TEST_F(UiTimersTest, ASnapshotWithoutItsPictureNeverSavesAnOlderOne)
{
    Connect();
    TPumpThread pump(Port());
    // A snapshot of earlier in this run.
    const std::vector<std::uint8_t> older = FlatJpeg(Qt::green);
    // An earlier snapshot is kept and numbered 1, so a snapshot with no picture of its own could
    // be tempted to reuse it.
    Pictures().SnapshotList.Append(0, older);
    Link().SnapshotNumber = 1;
    Form().CameraBtn->click();
    ASSERT_EQ(DeviceRead(4), MessageHeader(MSG_STREAM_START));

    // First the procedure's own word for it: a broken picture frame, no question, no file.
    ASSERT_NO_FATAL_FAILURE(SnapshotAnsweredWithABrokenFrame());
    EXPECT_EQ(answerer.BoxTexts(),
        std::vector<QString> { LanguageMessage(TMessage::SnapshotWithoutPicture) });
    EXPECT_TRUE(answerer.Dialogs().empty());
    Form().Device().Timer1Timer();
    EXPECT_EQ(DeviceRead(4), MessageHeader(MSG_STREAM_START));
    EXPECT_TRUE(answerer.Dialogs().empty());

    // Then the window's own check: a file is wanted but this snapshot's picture is not there.
    answerer.Clear();
    // Second route: the broken frame again, then a file name and a save request are set by hand,
    // so the next tick finds a save wanted with no picture for this snapshot.
    ASSERT_NO_FATAL_FAILURE(SnapshotAnsweredWithABrokenFrame());
    const QString target = SavedPath(QStringLiteral("never.jpg"));
    State().SetSnapshotFileName(target.toStdString());
    State().SnapshotSaveWanted = true;
    // Cleared after the broken frame so only the tick's own message is counted.
    answerer.Clear();
    Form().Device().Timer1Timer();
    EXPECT_EQ(answerer.BoxTexts(),
        std::vector<QString> { LanguageMessage(TMessage::SnapshotWithoutPicture) });
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_EQ(DeviceRead(4), MessageHeader(MSG_STREAM_START));
}

TEST_F(UiTimersTest, ADamagedSnapshotIsReportedOnceAndTheLiveViewComesBack)
{
    Connect();
    TPumpThread pump(Port());
    Form().CameraBtn->click();
    ASSERT_EQ(DeviceRead(4), MessageHeader(MSG_STREAM_START));
    const QString target = SavedPath(QStringLiteral("damaged.jpg"));
    answerer.AnswerBoxes({ IDOK });
    answerer.AnswerDialogs({ target });
    // Half a JPEG: it arrives whole as a frame but cannot be decoded.
    const std::vector<std::uint8_t> jpeg = FlatJpeg(Qt::yellow);
    // A JPEG cut to half its length, e.g. 1000 bytes kept as 500, is a complete frame that will
    // not decode.
    ASSERT_NO_FATAL_FAILURE(SnapshotAnsweredWith(PictureMessage(
        0, std::vector<std::uint8_t>(jpeg.begin(), jpeg.begin() + jpeg.size() / 2))));
    // Cleared so the boxes counted below come from the Timer1 tick alone.
    answerer.Clear();

    Form().Device().Timer1Timer();
    EXPECT_EQ(answerer.BoxTexts(),
        std::vector<QString> {
            LanguageMessage(TMessage::PicturesNotShown).arg(QStringLiteral("damaged.jpg")) });
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_EQ(DeviceRead(4), MessageHeader(MSG_STREAM_START));
    EXPECT_TRUE(Form().SnapShotBtn->isEnabled());
    EXPECT_TRUE(Link().ShowFrames.load());
    // A second tick must not repeat the message.
    Form().Device().Timer1Timer();
    EXPECT_EQ(answerer.BoxTexts().size(), 1u) << "said once";
}

TEST_F(UiTimersTest, AFinishedDownloadIsRenderedWithTheProgressBarAndReported)
{
    Connect();
    // The working files are expected under numbers 1, 2 and 3, and the view's final geometry under
    // step 5, which matches the top byte of the last tag 0x05000003.
    SetCatalogue(Link(), { 0x00000001, 0x00000002, 0x05000003 });
    for (std::uint32_t tag : { 0x00000001u, 0x00000002u, 0x05000003u })
        Pictures().PictureList.Append(std::int32_t(tag), FlatJpeg(QColor(30, 60, 200)));
    std::vector<int> progress;
    QObject::connect(Form().ProgressBar1, &QProgressBar::valueChanged,
        [&progress](int value) { progress.push_back(value); });
    // The controls start busy, so the end of the download can be seen making them ready again.
    Form().SetControlsBusy();

    // Without DownloadDone the tick does nothing and the bar does not move.
    Form().PictureList().Timer2Timer(); // nothing yet
    EXPECT_TRUE(progress.empty());
    State().DownloadDone = true;
    Form().PictureList().Timer2Timer();

    // The values fit 80 + 20·k/3 in integer arithmetic for k = 1, 2, 3, giving 86, 93 and 100; the
    // bar then goes back to 0.
    EXPECT_EQ(progress, (std::vector<int> { 80, 86, 93, 100, 0 }));
    EXPECT_EQ(
        answerer.BoxTexts(), std::vector<QString> { LanguageMessage(TMessage::DownloadDone) });
    // The flag is cleared, so a later tick does not render the download again.
    EXPECT_FALSE(State().DownloadDone.load());
    for (std::uint32_t number : { 1u, 2u, 3u })
        EXPECT_TRUE(QFile::exists(Pictures().WorkingPictureFile(number))) << number;
    // The main view ends on the last picture, enlarged by its zoom step.
    EXPECT_EQ(Form().Image3->geometry(), StoredPictureGeometry(5));
    EXPECT_TRUE(Form().DownloadBtn->isEnabled());
    EXPECT_TRUE(Form().PopupMenu1->isEnabled());
}

TEST_F(UiTimersTest, RowsWithoutTheirPictureShowAndSaveNothingOfAnotherPicture)
{
    struct Case {
        const char* What;
        std::vector<IMAGE_NODE> Pictures;
    };
    const auto blue = std::make_shared<const std::vector<std::uint8_t>>(FlatJpeg(Qt::blue));
    const auto red = std::make_shared<const std::vector<std::uint8_t>>(FlatJpeg(Qt::red));
    // A missing picture either stays in place as a null entry or is left out of the list; both
    // shapes must behave the same.
    const Case cases[] = {
        { "hole kept in place", { { 5, blue }, { 6, nullptr }, { 7, red } } },
        { "list left short", { { 5, blue }, { 7, red } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        SetCatalogue(Link(), { 5, 6, 7 });
        Pictures().PictureList.Assign(c.Pictures);
        Form().PictureList().ClearRows();
        AddRows(3);
        // Left by an earlier download: it must not pass for picture 6.
        QFile stale(Pictures().WorkingPictureFile(6));
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.close();
        answerer.Clear();
        State().DownloadDone = true;
        Form().PictureList().Timer2Timer();

        EXPECT_TRUE(Near(QImage(Pictures().WorkingPictureFile(5)).pixel(160, 120), Qt::blue));
        EXPECT_TRUE(Near(QImage(Pictures().WorkingPictureFile(7)).pixel(160, 120), Qt::red));
        EXPECT_FALSE(QFile::exists(Pictures().WorkingPictureFile(6)));

        ClickRow(2);
        EXPECT_TRUE(Near(Form().Image4->pixmap().toImage().pixel(160, 120), Qt::red));
        // Hiding Image4 first shows that clicking a row without its picture shows the view again,
        // black, rather than leaving the red picture in place.
        Form().Image4->hide();
        ClickRow(1);
        EXPECT_TRUE(Form().Image4->isVisibleTo(&Form()));
        // The red picture of the row before is gone, not left on show.
        EXPECT_TRUE(Near(Form().Image4->pixmap().toImage().pixel(160, 120), Qt::black));

        // Save on the row without its picture: told, no dialog, nothing written.
        answerer.Clear();
        // Enabled by hand so the click reaches the handler whatever the row.
        Form().SaveBtn->setEnabled(true);
        Form().SaveBtn->click();
        EXPECT_EQ(
            answerer.BoxTexts(), std::vector<QString> { LanguageMessage(TMessage::NoPicture) });
        EXPECT_TRUE(answerer.Dialogs().empty());

        // Save on a row with its picture: its own name, its own picture.
        ClickRow(2);
        answerer.Clear();
        answerer.AnswerDialogs({ SavedPath(QStringLiteral("chosen.jpg")) });
        Form().SaveBtn->click();
        ASSERT_EQ(answerer.Dialogs().size(), 1u);
        // The proposed name comes from the row's own tag, 7, padded to eight digits.
        EXPECT_TRUE(answerer.Dialogs()[0].Proposed.endsWith(QStringLiteral("00000007.jpg")));
        EXPECT_TRUE(
            Near(JpegFile(SavedPath(QStringLiteral("chosen.jpg"))).pixel(160, 120), Qt::red));

        // Save All: every picture that came, under its own name, in the chosen folder.
        const QString folder = SavedPath(QString::fromUtf8(c.What));
        ASSERT_TRUE(QDir().mkdir(folder));
        answerer.Clear();
        // The folder dialog's answer is the folder made for this case, named after it.
        answerer.AnswerDialogs({ folder });
        Form().SaveAllBtn->setEnabled(true);
        Form().SaveAllBtn->click();
        EXPECT_EQ(QDir(folder).entryList(QDir::Files),
            (QStringList { QStringLiteral("00000005.jpg"), QStringLiteral("00000007.jpg") }));
        EXPECT_TRUE(Near(JpegFile(folder + QStringLiteral("/00000005.jpg")).pixel(9, 9), Qt::blue));
    }
    // The working folder stays where it was.
    EXPECT_EQ(QDir::currentPath(), Form().StartFolder());
}

TEST_F(UiTimersTest, PicturesThatCannotBeShownOrDidNotComeAreReportedOnceAndTheRestIsShown)
{
    struct Case {
        const char* What;
        std::vector<bool> Arrived; // per catalogue entry 1, 2, 3
        std::vector<bool> Decodes;
        std::vector<QString> Boxes;
    };
    const QString notShown = LanguageMessage(TMessage::PicturesNotShown);
    // A damaged picture gets one notice listing every damaged file, followed by DownloadDone; a
    // missing picture instead gives DownloadIncomplete with 2 arrived out of 3, and no
    // DownloadDone.
    const Case cases[] = {
        { "one damaged", { true, true, true }, { true, false, true },
            { notShown.arg(QStringLiteral("00000002.jpg")),
                LanguageMessage(TMessage::DownloadDone) } },
        { "two damaged", { true, true, true }, { false, true, false },
            { notShown.arg(QStringLiteral("00000001.jpg, 00000003.jpg")),
                LanguageMessage(TMessage::DownloadDone) } },
        { "one missing", { true, false, true }, { true, true, true },
            { LanguageMessage(TMessage::DownloadIncomplete).arg(2).arg(3) } },
    };
    Connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        SetCatalogue(Link(), { 1, 2, 3 });
        std::vector<IMAGE_NODE> pictures;
        for (std::size_t i = 0; i < 3; ++i) {
            const std::vector<std::uint8_t> jpeg = FlatJpeg(Qt::blue);
            // A fragment, as a frame whose N is too small leaves: it cannot be decoded.
            const std::vector<std::uint8_t> kept = c.Decodes[i]
                ? jpeg
                : std::vector<std::uint8_t>(jpeg.begin(), jpeg.begin() + jpeg.size() / 2);
            // Tags are 1 to 3 in catalogue order; a picture that did not arrive is a null entry.
            pictures.push_back({ std::int32_t(i + 1),
                c.Arrived[i] ? std::make_shared<const std::vector<std::uint8_t>>(kept) : nullptr });
        }
        Pictures().PictureList.Assign(pictures);
        Form().PictureList().ClearRows();
        AddRows(3);
        Form().SetControlsBusy();
        answerer.Clear();
        State().DownloadDone = true;
        Form().PictureList().Timer2Timer();

        EXPECT_EQ(answerer.BoxTexts(), c.Boxes);
        for (std::size_t i = 0; i < 3; ++i) {
            // Only a picture that both arrived and decodes gets a working file, a coloured view
            // and a file under Save All.
            const bool shown = c.Arrived[i] && c.Decodes[i];
            EXPECT_EQ(QFile::exists(Pictures().WorkingPictureFile(std::uint32_t(i + 1))), shown)
                << i + 1;
            ClickRow(int(i));
            const QRgb middle = Form().Image4->pixmap().toImage().pixel(160, 120);
            EXPECT_TRUE(Near(middle, shown ? QColor(Qt::blue) : QColor(Qt::black))) << i + 1;
        }
        // Every catalogue row stays in the list, pictures or not.
        EXPECT_EQ(Form().ListView1->topLevelItemCount(), 3);
        EXPECT_TRUE(Form().DownloadBtn->isEnabled());
        EXPECT_TRUE(Form().SaveBtn->isEnabled());

        // Save All writes the pictures that are shown, and nothing for the others.
        const QString folder = SavedPath(QString::fromUtf8(c.What));
        ASSERT_TRUE(QDir().mkdir(folder));
        answerer.AnswerDialogs({ folder });
        Form().SaveAllBtn->click();
        QStringList saved;
        // The expected names are built in number order, the same order entryList returns these
        // names.
        for (std::uint32_t number = 1; number <= 3; ++number)
            if (c.Arrived[number - 1] && c.Decodes[number - 1])
                saved << PictureFileName(number);
        EXPECT_EQ(QDir(folder).entryList(QDir::Files), saved);
    }
}

TEST_F(UiTimersTest, ADownloadEndedByALostDeviceIsShownButNeitherReportedNorMadeReady)
{
    SetCatalogue(Link(), { 1, 2 });
    Pictures().PictureList.Assign(
        { { 1, std::make_shared<const std::vector<std::uint8_t>>(FlatJpeg(Qt::blue)) },
            { 2, nullptr } });
    // The window is already disconnected when the download ends: the picture that came is written,
    // but no message is shown and Download stays off.
    Form().SetControlsDisconnected();
    State().DownloadDone = true;
    Form().PictureList().Timer2Timer();
    EXPECT_TRUE(QFile::exists(Pictures().WorkingPictureFile(1)));
    EXPECT_TRUE(answerer.BoxTexts().empty());
    EXPECT_FALSE(Form().DownloadBtn->isEnabled());
}

TEST_F(UiTimersTest, CheckBoxesRedrawTheSelectedPictureWithItsOverlays)
{
    Connect();
    SetCatalogue(Link(), { 0x00000009 });
    Pictures().PictureList.Append(9, FlatJpeg(Qt::white));
    AddRows(1);
    State().DownloadDone = true;
    Form().PictureList().Timer2Timer();
    ClickRow(0);
    // A point near the bottom of the 320x240 picture, where the ruler overlay is drawn in red.
    const QPoint onTheRuler(100, 230);
    EXPECT_FALSE(Near(Form().Image4->pixmap().toImage().pixel(onTheRuler), Qt::red));

    Form().CheckBox1->click();
    EXPECT_TRUE(Pictures().Overlays().Ruler);
    EXPECT_TRUE(Near(Form().Image4->pixmap().toImage().pixel(onTheRuler), Qt::red));
    Form().CheckBox2->click();
    EXPECT_TRUE(Pictures().Overlays().Magnification);
    Form().CheckBox1->click();
    EXPECT_FALSE(Pictures().Overlays().Ruler);
    EXPECT_FALSE(Near(Form().Image4->pixmap().toImage().pixel(onTheRuler), Qt::red));

    // While frames are shown, the boxes only tell the next live frame.
    Link().ShowFrames = true;
    // With live frames showing, the overlay flag changes but the selected picture is not redrawn.
    Form().CheckBox1->click();
    EXPECT_TRUE(Pictures().Overlays().Ruler);
    EXPECT_FALSE(Near(Form().Image4->pixmap().toImage().pixel(onTheRuler), Qt::red));
    EXPECT_EQ(answerer.BoxTexts().size(), 1u); // message 7 of the download only
}

// Timer1, Timer2 and Timer3 running, in that order.
using TIMERS_RUNNING = std::array<bool, 3>;

// A step of the story, what it does, and which timers must be running after it.
struct TIMER_SCENE {
    const char* Name;
    std::function<void()> Do;
    TIMERS_RUNNING Running;
};

// Ticks timer by hand until it stops itself: its work has ended.
bool TicksUntilStopped(QTimer* timer, const std::function<void()>& tick)
{
    // Ticks only while the timer is active and reports true once it has stopped itself; PumpUntil
    // gives false if that never happens.
    return PumpUntil([&] {
        if (timer->isActive())
            tick();
        return !timer->isActive();
    });
}

// An idle window never wakes up: each timer runs from where its work begins to where it ends,
// one scene after another.
TEST_F(UiTimersTest, EachTimerRunsOnlyWhileItHasWork)
{
    TForm1& form = Form();
    const auto tick1 = [&form] { form.Device().Timer1Timer(); };
    const auto tick2 = [&form] { form.PictureList().Timer2Timer(); };
    // The scenes run in order and each builds on the state the one before left.
    const TIMER_SCENE scenes[] = {
        { "disconnected and idle after start-up", [] {}, { false, false, false } },
        // The port reader brings the answers: no timer wakes for them.
        { "a connection scan runs", [&] { form.ConnectBtn->click(); }, { false, false, false } },
        { "the scan found nothing",
            [&] {
                // The scan's outcome arrives through the port reader, so events are pumped until
                // its message is shown.
                ASSERT_TRUE(PumpUntil([&] { return !answerer.Boxes().empty(); }));
                // What the scan saw follows the message.
                EXPECT_TRUE(
                    answerer.BoxTexts().back().startsWith(LanguageMessage(TMessage::NoMicroscope)));
                ASSERT_TRUE(TicksUntilStopped(form.Timer1, tick1));
            },
            { false, false, false } },
        { "frames came faster than they were shown",
            [&] {
                // Two frames are finished before one is shown, so Timer1 must run to show the one
                // still waiting.
                for (int frame = 0; frame < 2; ++frame) {
                    Pictures().Frames.FrameBeingDrawn().fill(Qt::green);
                    Pictures().Frames.FinishFrame();
                }
                form.Device().ShowNextLiveFrame();
            },
            { true, false, false } },
        { "the last of them shown", [&] { ASSERT_TRUE(TicksUntilStopped(form.Timer1, tick1)); },
            { false, false, false } },
        { "a download waits for its catalogue",
            [&] {
                Connect();
                // Clicking Download starts Timer2, which waits for the catalogue.
                form.DownloadBtn->click();

                // The catalogue is awaited for about a second: this tick finds work left.
                form.PictureList().Timer2Timer();
            },
            { false, true, false } },
        { "the catalogue never came",
            [&] {
                ASSERT_TRUE(PumpUntil([&] { return !answerer.Boxes().empty(); }));
                EXPECT_EQ(answerer.BoxTexts().back(), LanguageMessage(TMessage::NoCatalogue));
                // After the missing catalogue has been reported, Timer2 stops by itself.
                ASSERT_TRUE(TicksUntilStopped(form.Timer2, tick2));
            },
            { false, false, false } },
        { "the camera is on", [&] { form.CameraBtn->click(); }, { false, false, true } },
        { "the camera is off", [&] { form.CameraOff->click(); }, { false, false, false } },
        { "a snapshot sequence runs",
            [&] {
                form.CameraBtn->click();
                // The snapshot starts Timer1 for its tick count, while Timer3 keeps running for
                // the camera.
                form.SnapShotBtn->click();
            },
            { true, false, true } },
        { "the device is lost in the middle of it",
            [&] {
                // What the port reader's notice does once the line has hung up.
                Link().PortGone = true;
                form.Device().DisconnectLostDevice();
                // Timer1 reports the lost device and then stops; Timer3 must be off too.
                ASSERT_TRUE(TicksUntilStopped(form.Timer1, tick1));
                EXPECT_EQ(answerer.BoxTexts().back(), LanguageMessage(TMessage::Disconnected));
            },
            { false, false, false } },
    };
    for (const TIMER_SCENE& scene : scenes) {
        SCOPED_TRACE(scene.Name);
        // Cleared for each scene, so back() always refers to a message of this scene.
        answerer.Clear();
        scene.Do();
        // An ASSERT inside a scene only returns from its lambda, so the fatal failure is checked
        // here to end the test.
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ((TIMERS_RUNNING {
                      form.Timer1->isActive(), form.Timer2->isActive(), form.Timer3->isActive() }),
            scene.Running);
    }
}

} // namespace
