// SPDX-License-Identifier: GPL-3.0-or-later
// Recording from the window against the virtual microscope: the record button or its shortcut
// asks for a file, the status line shows the time and size, the stop in its place ends it; a
// pulled cable ends it too, with the file finished and said so. A time-lapse can also be written
// as a video of its pictures.
#include <QDir>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

#include "e2e_fixture.h"
#include "link/protocol.h"
#include "pictures/avi_reading.h"
#include "pictures/picture_test_support.h"
#include "pictures/working_file.h"
#include "texts/languages.h"

namespace {

// Fixture that starts the virtual microscope at 25 frames a second and connects through the
// window. Every live JPEG the microscope sends is kept, so each test can compare a recording byte
// for byte with what was actually sent.
class RecordingEndToEndTest : public TEndToEndTest {
protected:
    void SetUp() override
    {
        TEndToEndTest::SetUp();
        // If the base setup failed fatally, no microscope is started and gtest skips the test
        // body.
        if (HasFatalFailure())
            return;
        MICROSCOPE_SETTINGS settings;
        // ExpectFramesSent needs this: without it LiveJpegsSent would have nothing to match the
        // recorded frames against.
        settings.KeepLiveJpegs = true;
        settings.FrameRate = 25;
        StartMicroscope(settings);
        ConnectThroughWindow();
    }

    // Every case writes to this one path, so the first test removes the file before each case and
    // a leftover cannot pass as a new recording.
    QString Target() const { return SavedPath(QStringLiteral("live.avi")); }

    // As the user types it: to the widget with the focus.
    static void PressR()
    {
        QWidget* focus = QApplication::focusWidget();
        // With no focused widget the key goes to the active window, so the shortcut is still
        // reached.
        QTest::keyClick(focus ? focus : QApplication::activeWindow(), Qt::Key_R);
    }

    void CameraOn()
    {
        Form().CameraBtn->click();
        // Three frames sent means the live view is running before any recording is asked for.
        ASSERT_TRUE(PumpUntil([&] { return Microscope().FramesSent() >= 3; }));
    }

    // The recording is read back: a run of the frames the microscope sent, none left out, and
    // ffprobe reads it. How many frames it holds.
    std::size_t ExpectFramesSent()
    {
        const AVI_CONTENT avi = ReadAvi(FileSystemPath(Target()));
        EXPECT_EQ(avi.Error, "");
        if (avi.Frames.empty()) {
            ADD_FAILURE() << "no frame recorded";
            return 0;
        }
        const std::vector<std::vector<std::uint8_t>> sent = Microscope().LiveJpegsSent();
        // The camera was on before recording began, so the recording starts partway through the
        // sent stream. Its first frame is found among the sent ones by exact bytes, and every
        // later frame must follow in order.
        const auto first = std::find(sent.begin(), sent.end(), avi.Frames[0]);
        if (first == sent.end()) {
            ADD_FAILURE() << "the first frame recorded was never sent";
            return 0;
        }
        const auto from = std::size_t(first - sent.begin());
        // If the recording held more frames than were sent after its start, this fails. The loop
        // bound below still keeps the index inside sent.
        EXPECT_LE(from + avi.Frames.size(), sent.size());
        for (std::size_t i = 0; i < avi.Frames.size() && from + i < sent.size(); ++i)
            EXPECT_TRUE(avi.Frames[i] == sent[from + i]) << "frame " << i;
        const PROBE_RESULT probe = Probe(FileSystemPath(Target()));
        EXPECT_EQ(probe.ExitCode, 0);
        EXPECT_EQ(probe.Errors, "");
        // The packet count ffprobe reads must equal the frames read back; 12 frames, for example,
        // must give nb_read_packets=12.
        EXPECT_NE(probe.Output.find("nb_read_packets=" + std::to_string(avi.Frames.size())),
            std::string::npos)
            << probe.Output;
        return avi.Frames.size();
    }
};

// The same record-and-stop cycle runs twice, once with the buttons and once with the R shortcut.
// Each run checks the button swap, the stop tooltip, the indicator text and the file, and that
// stopping adds no box.
TEST_F(RecordingEndToEndTest, TheButtonOrItsKeyRecordsUntilStoppedWithTheTimeAndSizeShown)
{
    struct Case {
        const char* Name;
        bool ByKey;
    } const cases[] = { { "buttons", false }, { "the R key", true } };
    CameraOn();
    Form().show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The keys go to the active window: the last file dialog was the active one.
        QApplication::setActiveWindow(&Form());
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Form()));
        // Removed first, so the file checked at the end is the one this case wrote.
        QFile::remove(Target());
        ASSERT_TRUE(Form().RecordBtn->isVisibleTo(&Form()));
        ASSERT_TRUE(Form().RecordBtn->isEnabled());
        // Box count before the case; stopping must not add to it.
        const std::size_t boxesBefore = answerer.Boxes().size();
        // The queued answer gives Target to the save dialog that starting a recording opens.
        answerer.AnswerDialogs({ Target() });
        if (c.ByKey) {
            // Focus is put on a widget other than the record button, so the key has to work
            // through the shortcut.
            Form().ExitBtn->setFocus();
            PressR();
        } else {
            Form().RecordBtn->click();
        }
        ASSERT_TRUE(Form().Microscope().Recording()) << answerer.Dialogs().size() << " dialogs";
        EXPECT_FALSE(Form().RecordBtn->isVisibleTo(&Form()));
        EXPECT_TRUE(Form().RecordStopBtn->isVisibleTo(&Form()));
        EXPECT_EQ(Form().RecordStopBtn->toolTip(),
            LanguageMessage(TMessage::RecordStopHint) + QStringLiteral(" (R)"));
        EXPECT_TRUE(Form().RecordingTimer->isActive());

        // Ten frames give the length and size real values before the indicator is compared.
        ASSERT_TRUE(PumpUntil([&] { return Form().Microscope().RecordingStatus().Frames >= 10; }));
        // The indicator follows on its timer's next tick.
        ASSERT_TRUE(PumpUntil([&] {
            return Form().RecordingStatus->text()
                == TRecordingControls::IndicatorText(Form().Microscope().RecordingStatus().Length,
                    Form().Microscope().RecordingStatus().Bytes);
        }));
        EXPECT_TRUE(Form().RecordingStatus->isVisibleTo(&Form()));
        // Matches text such as "Recording 0:00:01, 1.2 MB".
        static const QRegularExpression indicator(
            QStringLiteral("^Recording \\d+:\\d\\d:\\d\\d, [\\d.]+ (bytes|[kKM]B)$"));
        EXPECT_TRUE(indicator.match(Form().RecordingStatus->text()).hasMatch())
            << Form().RecordingStatus->text().toStdString();

        if (c.ByKey) {
            QApplication::setActiveWindow(&Form());
            ASSERT_TRUE(QTest::qWaitForWindowActive(&Form()));
            // The same key ends the recording it started.
            PressR();
        } else {
            Form().RecordStopBtn->click();
        }
        ASSERT_TRUE(PumpUntil([&] { return Form().RecordBtn->isVisibleTo(&Form()); }));
        EXPECT_TRUE(Form().RecordBtn->isEnabled());
        EXPECT_FALSE(Form().RecordStopBtn->isVisibleTo(&Form()));
        EXPECT_FALSE(Form().RecordingTimer->isActive());
        EXPECT_FALSE(Form().RecordingStatus->isVisibleTo(&Form()));
        EXPECT_EQ(answerer.Boxes().size(), boxesBefore) << "a recording stopped says nothing";
        // At least the ten frames waited for above must be in the file.
        EXPECT_GE(ExpectFramesSent(), 10u);
    }
}

// A hang-up during a recording must end it, leave a file that reads back and ffprobe accepts, and
// show exactly one box naming the path and the frame count.
TEST_F(RecordingEndToEndTest, APulledCableEndsTheRecordingWithAFinishedFileAndSaysSo)
{
    CameraOn();
    answerer.AnswerDialogs({ Target() });
    Form().RecordBtn->click();
    ASSERT_TRUE(PumpUntil([&] { return Form().Microscope().RecordingStatus().Frames >= 5; }));

    Microscope().HangUpNow();
    ASSERT_TRUE(PumpUntil([&] {
        return !Form().Microscope().Recording() && Form().RecordBtn->isVisibleTo(&Form());
    }));
    const std::size_t frames = ExpectFramesSent();
    EXPECT_GE(frames, 5u);
    // The expected text uses the frame count read back from the file, so it matches only if the
    // box reports that same count.
    const QString kept = LanguageMessage(TMessage::RecordingDeviceLost)
                             .arg(QDir::toNativeSeparators(Target()))
                             .arg(frames);
    ASSERT_TRUE(PumpUntil([&] { return BoxSeen(kept); }));
    EXPECT_EQ(BoxCount(kept), 1);
    EXPECT_FALSE(Form().RecordBtn->isEnabled()) << "no live view without the microscope";
}

// A time-lapse of three pictures at 200 ms with Video set must leave three JPEGs and one AVI whose
// frames carry the same picture data.
TEST_F(RecordingEndToEndTest, ATimeLapseWritesItsPicturesIntoAVideoAsWell)
{
    const QString folder = SavedPath(QStringLiteral("lapse"));
    ASSERT_TRUE(QDir().mkpath(folder));
    TIME_LAPSE_PLAN plan { std::chrono::milliseconds(200), 3, folder };
    plan.Video = true;
    Form().TimeLapse().StartTimeLapse(plan);
    // Both the lapse and its video writer must have stopped before the folder is read, or the AVI
    // might still be unfinished.
    ASSERT_TRUE(PumpUntil([&] {
        return !Form().TimeLapse().TimeLapseRunning()
            && !Form().TimeLapse().TimeLapseVideo().Running();
    }));
    ASSERT_EQ(Form().TimeLapse().TimeLapseTaken(), 3);

    const QStringList pictures
        = QDir(folder).entryList({ QStringLiteral("*.jpg") }, QDir::Files, QDir::Name);
    const QStringList videos = QDir(folder).entryList({ QStringLiteral("*.avi") }, QDir::Files);
    ASSERT_EQ(pictures.size(), 3);
    ASSERT_EQ(videos.size(), 1);
    static const QRegularExpression timeName(
        QStringLiteral("^P\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.avi$"));
    EXPECT_TRUE(timeName.match(videos[0]).hasMatch()) << videos[0].toStdString();
    const std::filesystem::path video = FileSystemPath(QDir(folder).filePath(videos[0]));
    const AVI_CONTENT avi = ReadAvi(video);
    ASSERT_EQ(avi.Error, "");
    // One tick per picture, 0, 1 and 2, in order.
    EXPECT_EQ(avi.Ticks, (std::vector<std::int64_t> { 0, 1, 2 }));
    ASSERT_EQ(avi.Frames.size(), 3u);
    // The device's own picture in each: the saved file holds the same picture data, with its
    // scale added around it.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(pictures[i].toStdString());
        const std::vector<std::uint8_t> saved = FileBytes(QDir(folder).filePath(pictures[i]));
        EXPECT_FALSE(PictureData(saved).empty());
        // The pictures are listed sorted by name, and the i-th one is paired with the i-th frame
        // of the video.
        EXPECT_TRUE(PictureData(avi.Frames[std::size_t(i)]) == PictureData(saved));
    }
    const PROBE_RESULT probe = Probe(video);
    EXPECT_EQ(probe.ExitCode, 0);
    EXPECT_EQ(probe.Errors, "");
}

} // namespace
