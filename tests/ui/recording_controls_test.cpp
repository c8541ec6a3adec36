// SPDX-License-Identifier: GPL-3.0-or-later
// What the window says when a recording's file is finished, for each way a recording can end, and
// the indicator's words for the time and size recorded.
#include <QDir>
#include <QLocale>

#include <cerrno>
#include <system_error>

#include "pictures/recording.h"
#include "pictures/working_file.h"
#include "texts/languages.h"
#include "texts/write_messages.h"
#include "window_fixture.h"

namespace {

using platform::FILE_WRITE_RESULT;
using platform::TWriteError;
using platform::TWriteStep;

class RecordingControlsTest : public TFormTest {
protected:
    void SetUp() override
    {
        TFormTest::SetUp();
        LanguageMode = 0;
    }

    // The recording's file in the test's saved folder; each case hands it over as a file-system
    // path, while the expected messages show it with native separators.
    QString File() const { return SavedPath(QStringLiteral("live.avi")); }
};

TEST_F(RecordingControlsTest, EachEndIsSaidAsItNeedsSaying)
{
    // The system's own wording for a full disk, passed in the write result so the expected box can
    // quote it unchanged through CannotWriteText.
    const std::string noSpace = std::system_category().message(ENOSPC);
    const FILE_WRITE_RESULT full { TWriteError::NoSpace, TWriteStep::Write, noSpace };
    const FILE_WRITE_RESULT folderNotSynced { TWriteError::Other, TWriteStep::SyncFolder, "I/O" };
    const QString file = QDir::toNativeSeparators(File());
    // Boxes lists every message box's text in the order shown, FirstIcon is checked only against
    // the first box, and Dropped stays 0 except in the one case that leaves out 30 frames.
    struct Case {
        const char* Name;
        TRecordingEnd Why;
        FILE_WRITE_RESULT Result;
        std::int64_t Frames;
        std::vector<QString> Boxes;
        QMessageBox::Icon FirstIcon;
        std::int64_t Dropped = 0;
    } const cases[] = {
        { "stopped: said by the buttons alone", TRecordingEnd::Stopped, {}, 12, {},
            QMessageBox::NoIcon },
        { "stopped, frames left out on the way", TRecordingEnd::Stopped, {}, 12,
            { LanguageMessage(TMessage::RecordingDropped).arg(file).arg(30) },
            QMessageBox::Information, 30 },
        { "stopped before a frame came", TRecordingEnd::Stopped, {}, 0,
            { LanguageMessage(TMessage::RecordingEmpty) }, QMessageBox::Information },
        { "the disk filled up midway", TRecordingEnd::DiskFull, {}, 12,
            { LanguageMessage(TMessage::RecordingDiskFull).arg(file).arg(12) },
            QMessageBox::Critical },
        { "the cable was pulled", TRecordingEnd::DeviceLost, {}, 7,
            { LanguageMessage(TMessage::RecordingDeviceLost).arg(file).arg(7) },
            QMessageBox::Information },
        { "no room for the file at all", TRecordingEnd::DiskFull, full, 0,
            { CannotWriteText(file, QString::fromStdString(noSpace)) }, QMessageBox::Critical },
        { "the file kept, its name not synced", TRecordingEnd::DeviceLost, folderNotSynced, 7,
            { LanguageMessage(TMessage::RecordingDeviceLost).arg(file).arg(7),
                CannotWriteText(file, QStringLiteral("I/O")) },
            QMessageBox::Information },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Cleared per case, so the texts compared are only the boxes this one report raised.
        answerer.Clear();
        RECORDING_END end;
        end.Why = c.Why;
        end.File = FileSystemPath(File());
        end.Result = c.Result;
        end.Frames = c.Frames;
        end.Dropped = c.Dropped;
        // Traced by the cases: a stop with frames and nothing dropped raises no box, while a write
        // result that failed either replaces the end's message (no frames written) or follows it
        // as a second box (file kept).
        TRecordingControls::Report(Form(), end);
        EXPECT_EQ(answerer.BoxTexts(), c.Boxes);
        // The guard keeps a case that showed no box from indexing past the end; the text
        // comparison above has already reported the difference.
        if (!c.Boxes.empty() && !answerer.Boxes().empty()) {
            EXPECT_EQ(answerer.Boxes()[0].Icon, c.FirstIcon);
        }
    }
}

TEST_F(RecordingControlsTest, TheIndicatorSaysHoursMinutesSecondsAndTheSize)
{
    using namespace std::chrono_literals;
    // Length is truncated to whole seconds, hours are unpadded and minutes and seconds take two
    // digits: 3725 s is 1 h 2 min 5 s, so 1:02:05, and 999 ms still reads 0:00:00.
    struct Case {
        std::chrono::milliseconds Length;
        std::uint64_t Bytes;
        QString Time;
    } const cases[] = {
        { 0ms, 0, QStringLiteral("0:00:00") },
        { 999ms, 2048, QStringLiteral("0:00:00") },
        { 65s, 1500000, QStringLiteral("0:01:05") },
        { 3725s, 3000000000ull, QStringLiteral("1:02:05") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Time.toStdString());
        // The expected size comes from the default locale with one decimal in the traditional
        // format, so the check holds whatever locale the run uses.
        const QString size
            = QLocale().formattedDataSize(qint64(c.Bytes), 1, QLocale::DataSizeTraditionalFormat);
        EXPECT_EQ(TRecordingControls::IndicatorText(c.Length, c.Bytes),
            LanguageMessage(TMessage::RecordingStatus).arg(c.Time, size));
        // Frames left out are said beside them.
        EXPECT_EQ(TRecordingControls::IndicatorText(c.Length, c.Bytes, 17),
            LanguageMessage(TMessage::RecordingStatusDropped)
                .arg(c.Time, size, QStringLiteral("17")));
    }
}

} // namespace
