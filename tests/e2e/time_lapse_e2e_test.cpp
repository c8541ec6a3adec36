// SPDX-License-Identifier: GPL-3.0-or-later
// Time-lapse end to end against the virtual microscope: pictures taken through the snapshot
// sequence at a short interval set by the test, saved without a question under names that sort
// by time; Stop and a pulled cable end the run, the latter with the disconnection message.
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>

#include "commands/command_state.h"
#include "commands/snapshot.h"
#include "link/shared_flags.h"
#include "e2e_fixture.h"
#include "link/protocol.h"
#include "link/serial_port.h"
#include "pictures/jpeg_conversion.h"
#include "pictures/working_file.h"
#include "platform/file_write_posix.h"
#include "texts/languages.h"

#include <cerrno>
#include <functional>
#include <system_error>

namespace {

// Far below the dialog's shortest: the test hook takes any interval.
constexpr std::chrono::milliseconds ShortInterval(200);

class TimeLapseEndToEndTest : public TEndToEndTest {
protected:
    void SetUp() override
    {
        TEndToEndTest::SetUp();
        if (HasFatalFailure())
            return;
        StartMicroscope();
        ConnectThroughWindow();
        folder_ = SavedPath(QStringLiteral("lapse"));
        ASSERT_TRUE(QDir().mkpath(folder_));
    }

    QString Folder() const { return folder_; }

    QStringList SavedFiles() const { return QDir(folder_).entryList(QDir::Files, QDir::Name); }

private:
    QString folder_;
};

TEST_F(TimeLapseEndToEndTest, ThreePicturesAreSavedUnaskedUnderNamesThatSortByTime)
{
    // A file that is already there stays as it is.
    const QString earlier = Folder() + QStringLiteral("/notes.txt");
    {
        QFile file(earlier);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("kept");
    }
    ASSERT_FALSE(State().CameraOn.load());
    const std::size_t boxesBefore = answerer.Boxes().size();

    Form().TimeLapse().StartTimeLapse({ ShortInterval, 3, Folder() });
    EXPECT_TRUE(Form().TimeLapse().TimeLapseRunning());
    EXPECT_TRUE(State().CameraOn.load()) << "the live view is turned on for the run";
    EXPECT_TRUE(Form().TimeLapseStatus->isVisibleTo(&Form()));

    ASSERT_TRUE(PumpUntil([this] { return !Form().TimeLapse().TimeLapseRunning(); }))
        << Form().TimeLapse().TimeLapseTaken() << " taken";
    EXPECT_EQ(Form().TimeLapse().TimeLapseTaken(), 3);
    EXPECT_EQ(Received(MSG_GET_SNAPSHOT).size(), 3u);
    // Nobody was asked anything.
    EXPECT_EQ(answerer.Boxes().size(), boxesBefore) << answerer.BoxTexts().back().toStdString();
    EXPECT_TRUE(answerer.Dialogs().empty());

    static const QRegularExpression timeName(
        QStringLiteral("^P\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d(_\\d+)?\\.jpg$"));
    QStringList pictures = SavedFiles();
    ASSERT_TRUE(pictures.removeOne(QStringLiteral("notes.txt")));
    ASSERT_EQ(pictures.size(), 3) << pictures.join(QLatin1Char(' ')).toStdString();
    for (const QString& name : pictures) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(timeName.match(name).hasMatch());
        EXPECT_EQ(JpegFileToBitmap(QDir(Folder()).filePath(name)).size(), QSize(320, 240));
    }
    QFile kept(earlier);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("kept"));

    EXPECT_EQ(Form().TimeLapseStatus->text(), LanguageMessage(TMessage::TimeLapseEnded).arg(3));
    EXPECT_FALSE(Form().TimeLapseStopBtn->isVisibleTo(&Form()));
    EXPECT_FALSE(Form().TimeLapseTimer->isActive());
    // The live view goes on after the run.
    ASSERT_TRUE(PumpUntil([this] { return Microscope().Streaming(); }));
    EXPECT_TRUE(Form().SnapShotBtn->isEnabled());
}

// The first picture that cannot be written ends the run, with one box that names the cause, and
// the status line says how many were saved; the live view goes on.
TEST_F(TimeLapseEndToEndTest, APictureThatCannotBeWrittenEndsTheRunWithOneBox)
{
    const QString noSuchFile = QString::fromStdString(std::system_category().message(ENOENT));
    const QString noSpace = QString::fromStdString(std::system_category().message(ENOSPC));
    struct Case {
        const char* What;
        std::function<void()> Break;
        QString Reason; // in the box
    } const cases[] = {
        // A removed stick.
        { "its folder goes away", [this] { ASSERT_TRUE(QDir(Folder()).removeRecursively()); },
            noSuchFile },
        { "the disk is full",
            [] {
                platform::FileOperations.Write = [](int, const void*, size_t) -> ssize_t {
                    errno = ENOSPC;
                    return -1;
                };
            },
            noSpace },
        // The working file of each snapshot cannot be made either.
        { "the working folder goes away",
            [this] { ASSERT_TRUE(QDir(Pictures().Folder.Path()).removeRecursively()); },
            noSuchFile },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        ASSERT_TRUE(QDir().mkpath(Folder()));
        Form().TimeLapse().StartTimeLapse({ ShortInterval, 0, Folder() });
        ASSERT_TRUE(PumpUntil([this] { return Form().TimeLapse().TimeLapseTaken() >= 1; }));
        const int taken = Form().TimeLapse().TimeLapseTaken();
        const std::size_t boxesBefore = answerer.Boxes().size();
        c.Break();

        ASSERT_TRUE(PumpUntil([this] { return !Form().TimeLapse().TimeLapseRunning(); }));
        platform::FileOperations = platform::SystemFileOperations();
        // A picture under way when it broke may still count; none after.
        PumpEvents();
        ASSERT_EQ(answerer.Boxes().size(), boxesBefore + 1) << "said once, not once a picture";
        EXPECT_EQ(answerer.Boxes().back().Icon, QMessageBox::Critical);
        EXPECT_TRUE(answerer.Boxes().back().Text.contains(c.Reason))
            << answerer.Boxes().back().Text.toStdString();
        EXPECT_LE(Form().TimeLapse().TimeLapseTaken(), taken + 1);
        EXPECT_EQ(Form().TimeLapseStatus->text(),
            LanguageMessage(TMessage::TimeLapseEnded).arg(Form().TimeLapse().TimeLapseTaken()));
        // The live view goes on.
        ASSERT_TRUE(PumpUntil([this] { return Form().SnapShotBtn->isEnabled(); }));
        EXPECT_TRUE(State().CameraOn.load());
        EXPECT_TRUE(Form().Connected());
        QDir().mkpath(Pictures().Folder.Path());
    }
}

// With one snapshot left to number in this run, a run until stopped ends after it instead of
// asking for one that would be refused.
TEST_F(TimeLapseEndToEndTest, ARunEndsWithTheLastSnapshotThisRunCanNumber)
{
    Link().SnapshotNumber = SnapshotLimit - 2;
    Form().TimeLapse().StartTimeLapse({ ShortInterval, 0, Folder() });
    ASSERT_TRUE(PumpUntil([this] { return !Form().TimeLapse().TimeLapseRunning(); }));
    EXPECT_EQ(Form().TimeLapse().TimeLapseTaken(), 1);
    EXPECT_EQ(SavedFiles().size(), 1);
    EXPECT_FALSE(BoxSeen(QString::fromUtf8(SnapshotFullText)));
    // Nothing more starts.
    Form().TimeLapse().StartTimeLapse({ ShortInterval, 0, Folder() });
    EXPECT_FALSE(Form().TimeLapse().TimeLapseRunning());
}

enum class TEnding { StopButton, PulledCable };

struct ENDING_CASE {
    const char* Name;
    TEnding Ending;
};

class TimeLapseEndingTest : public TimeLapseEndToEndTest,
                            public testing::WithParamInterface<ENDING_CASE> { };

TEST_P(TimeLapseEndingTest, EndsARunUntilStoppedAndKeepsWhatWasTaken)
{
    Form().TimeLapse().StartTimeLapse({ ShortInterval, 0, Folder() });
    ASSERT_TRUE(PumpUntil([this] { return Form().TimeLapse().TimeLapseTaken() >= 1; }));
    EXPECT_TRUE(Form().TimeLapse().TimeLapseRunning());
    EXPECT_TRUE(Form().TimeLapseStatus->text().startsWith(
        LanguageMessage(TMessage::TimeLapseRunning).section(QLatin1Char('%'), 0, 0)));

    const bool pulled = GetParam().Ending == TEnding::PulledCable;
    if (pulled)
        Microscope().HangUpNow();
    else
        Form().TimeLapseStopBtn->click();

    EXPECT_TRUE(PumpUntil([this, pulled] {
        return !Form().TimeLapse().TimeLapseRunning()
            && (!pulled || BoxSeen(LanguageMessage(TMessage::Disconnected)));
    }));
    EXPECT_FALSE(Form().TimeLapseTimer->isActive());
    EXPECT_EQ(BoxCount(LanguageMessage(TMessage::Disconnected)), pulled ? 1 : 0);
    const int taken = Form().TimeLapse().TimeLapseTaken();
    if (!pulled) {
        // A picture already under way when Stop came is still saved; then nothing more.
        ASSERT_TRUE(PumpUntil([this] { return Form().SnapShotBtn->isEnabled(); }));
        EXPECT_GE(Form().TimeLapse().TimeLapseTaken(), taken);
        EXPECT_TRUE(State().CameraOn.load()) << "Stop ends the run, not the live view";
    } else {
        EXPECT_FALSE(Link().PortOpen.load());
        EXPECT_FALSE(State().CameraOn.load());
    }
    EXPECT_EQ(SavedFiles().size(), Form().TimeLapse().TimeLapseTaken());
    EXPECT_GE(Form().TimeLapse().TimeLapseTaken(), 1);
    EXPECT_EQ(Form().TimeLapseStatus->text(),
        LanguageMessage(TMessage::TimeLapseEnded).arg(Form().TimeLapse().TimeLapseTaken()));
}

INSTANTIATE_TEST_SUITE_P(By, TimeLapseEndingTest,
    testing::Values(ENDING_CASE { "StopButton", TEnding::StopButton },
        ENDING_CASE { "PulledCable", TEnding::PulledCable }),
    [](const testing::TestParamInfo<ENDING_CASE>& info) { return std::string(info.param.Name); });

} // namespace
