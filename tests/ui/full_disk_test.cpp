// SPDX-License-Identifier: GPL-3.0-or-later
// The window on a full disk, as the system reports it to every write: nothing the user had is
// emptied or cut off, and each failure is said once, in the user's language, with the file and
// the system's reason.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QToolButton>
#include <QTreeWidget>

#include <cerrno>
#include <system_error>

#include "commands/command_state.h"
#include "commands/commands.h"
#include "commands/download.h"
#include "link/shared_flags.h"
#include "pictures/picture_list.h"
#include "pictures/picture_test_support.h"
#include "pictures/working_file.h"
#include "platform/file_write_posix.h"
#include "texts/languages.h"
#include "texts/message_boxes.h"
#include "window_fixture.h"

namespace {

using platform::FileOperations;

// A file that cannot be opened reads as empty, so a missing file compares equal to an empty one.
QByteArray Content(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList Entries(const QString& folder)
{
    // Hidden entries are listed too, so a leftover temporary file shows up in a comparison.
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

// The system's own text for ENOSPC; every failure box must carry it as its reason.
const QString NoSpace = QString::fromStdString(std::system_category().message(ENOSPC));

class FullDiskTest : public TFormTest {
protected:
    // The real file operations are put back before the base teardown, so later writes, including
    // the next test's, go to disk.
    void TearDown() override
    {
        FileOperations = platform::SystemFileOperations();
        TFormTest::TearDown();
    }

    static void FillDisk()
    {
        // Every write fails with ENOSPC and writes nothing, as a full disk would report it.
        FileOperations.Write = [](int, const void*, size_t) -> ssize_t {
            errno = ENOSPC;
            return -1;
        };
    }

    // "Cannot write <file>: <reason>" as language language says it.
    static QString CannotWrite(std::uint8_t language, const QString& file)
    {
        // Fills the CannotWrite text with the file in native separators and the no-space reason,
        // so it matches what the window shows.
        return Messages[language][Slot(TMessage::CannotWrite)].arg(
            QDir::toNativeSeparators(file), NoSpace);
    }

    // A finished download of one picture, its row made as the catalogue makes it.
    void Download()
    {
        constexpr std::uint32_t Tag = 0x20000012;
        {
            // The catalogue is filled under its lock and holds exactly one entry, for this tag
            // with size 40000.
            std::lock_guard guard(Link().CatalogueLock);
            Link().CatalogueEntries = {};
            Link().CatalogueEntries[0] = { Tag, 40000 };
            Link().CatalogueCount = 1;
        }
        Pictures().PictureList.Append(std::int32_t(Tag), FlatJpeg(Qt::red));
        // The row comes from CatalogueRow, so its name, size and zoom match what a real download
        // produces.
        const CATALOGUE_ROW row = CatalogueRow({ Tag, 40000 });
        Form().PictureList().AddRow(QString::fromStdString(row.Name),
            QString::fromStdString(row.Size), QString::fromStdString(row.Zoom));
        // DownloadDone must be set before Timer2Timer runs, because the timer is what takes up the
        // finished download.
        State().DownloadDone = true;
        Form().PictureList().Timer2Timer();
    }
};

TEST_F(FullDiskTest, ChoosingALanguageKeepsSystemIniAndTheUsersFileWhole)
{
    // Turkish is chosen while the disk still has room, so System.ini holds LanguageMode=4 and the
    // user's file has content for the later checks.
    Form().Turkish1->trigger();
    const QString userFile = Form().UserSettings().Path();
    const QString systemIni = WorkPath(QStringLiteral("System.ini"));
    const QByteArray settingsBefore = Content(systemIni);
    const QByteArray userBefore = Content(userFile);
    ASSERT_TRUE(settingsBefore.contains("LanguageMode=4"));
    ASSERT_FALSE(userBefore.isEmpty());
    // Listings are taken before the failure so that any file left behind afterwards shows up.
    const QStringList workEntries = Entries(WorkPath(QString()));
    const QStringList configEntries = Entries(QFileInfo(userFile).absolutePath());
    // Only boxes from the failing switch count.
    answerer.Clear();

    FillDisk();
    Form().JapanMenu->trigger();

    // One box, in the language just chosen, for both files.
    ASSERT_EQ(answerer.Boxes().size(), 1u);
    // Both failures share one box, in Japanese (language 2): the user's file first, then
    // System.ini, on separate lines.
    EXPECT_EQ(answerer.Boxes()[0].Text,
        CannotWrite(2, userFile) + QLatin1Char('\n') + CannotWrite(2, systemIni));
    EXPECT_EQ(answerer.Boxes()[0].Icon, QMessageBox::Critical);
    EXPECT_EQ(Content(systemIni), settingsBefore);
    EXPECT_EQ(Content(userFile), userBefore);
    EXPECT_EQ(Entries(WorkPath(QString())), workEntries);
    EXPECT_EQ(Entries(QFileInfo(userFile).absolutePath()), configEntries);

    // The next start, with room again, is a whole window in the language kept.
    FileOperations = platform::SystemFileOperations();
    DestroyForm();
    answerer.Clear();
    TForm1& next = MakeForm();
    EXPECT_TRUE(answerer.Boxes().empty());
    EXPECT_TRUE(next.WorkersRunning());
    EXPECT_TRUE(next.ConnectBtn->isEnabled());
    // The failed switch to Japanese was not kept; the Turkish choice written earlier still holds.
    EXPECT_EQ(LanguageMode.load(), 4);
}

TEST_F(FullDiskTest, SavingOverAFileKeepsTheOldOneAndSaysWhyOnce)
{
    Download();
    Form().ListView1->setCurrentItem(Form().ListView1->topLevelItem(0));
    Form().PictureList().ListView1Click();
    // Enabled by hand, so the click reaches the save regardless of the control state.
    Form().SaveBtn->setEnabled(true);
    const QString target = SavedPath(QStringLiteral("kept.jpg"));
    const QByteArray old(5000, 'o');
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(old);
    }
    answerer.Clear();

    FillDisk();
    // The save dialog answers with the existing file, and the replace question is answered yes.
    answerer.AnswerDialogs({ target });
    answerer.AnswerBoxes({ IDYES }); // replace it
    Form().SaveBtn->click();

    // The first box is the replace question; the second is the write failure.
    ASSERT_EQ(answerer.Boxes().size(), 2u);
    EXPECT_EQ(answerer.Boxes()[1].Text, CannotWrite(LanguageMode.load(), target));
    EXPECT_EQ(Content(target), old);
    // Only the original file remains; no partial or temporary copy is left beside it.
    EXPECT_EQ(Entries(SavedPath(QString())), QStringList { QStringLiteral("kept.jpg") });
}

TEST_F(FullDiskTest, ADownloadThatFindsNoRoomSaysSoOnceAndShowsNothingCutOff)
{
    // The disk is filled before the download finishes, so writing the picture's working file
    // fails.
    FillDisk();
    Download();

    ASSERT_EQ(answerer.Boxes().size(), 1u);
    EXPECT_EQ(answerer.Boxes()[0].Text,
        CannotWrite(LanguageMode.load(), Pictures().WorkingPictureFile(0x12)));
    EXPECT_FALSE(QFile::exists(Pictures().WorkingPictureFile(0x12)));
    // Nothing is left in the pictures folder, not even a cut-off file.
    EXPECT_TRUE(Entries(Pictures().Folder.Path()).isEmpty());
}

} // namespace
