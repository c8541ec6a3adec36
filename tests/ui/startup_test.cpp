// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's start-up: what it reads from the working folder, the state it leaves the
// controls in, the language it chooses from the locale, and each way it can fail.
#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>
#include <QTreeWidget>

#include <cerrno>
#include <system_error>

#include "commands/commands.h"
#include "pictures/overlays.h"
#include "pictures/working_file.h"
#include "texts/languages.h"
#include "texts/message_boxes.h"
#include "texts/system_settings.h"
#include "ui/data_folder.h"
#include "window_fixture.h"

namespace {

using StartupTest = TWindowTest;

// Every control a user can click, with whether it reacts right after start-up.
std::vector<std::pair<QWidget*, bool>> Reacting(TForm1& form)
{
    return {
        { form.ConnectBtn, true },
        { form.ExitBtn, true },
        { form.CheckBox1, true },
        { form.CheckBox2, true },
        { form.ListView1, true },
        { form.DownloadBtn, false },
        { form.UploadBtn, false },
        { form.SaveBtn, false },
        { form.SaveAllBtn, false },
        { form.DelBtn, false },
        { form.DelAllBtn, false },
        { form.CameraBtn, false },
        { form.CameraOff, false },
        { form.SnapShotBtn, false },
        { form.UpBtn, false },
        { form.LeftBtn, false },
        { form.CentralBtn, false },
        { form.RightBtn, false },
        { form.DownBtn, false },
        { form.LockBtn, false },
        { form.ZoomOutBtn, false },
        { form.ZoomInBtn, false },
    };
}

// No box, the threads running and exactly the controls of a fresh start reacting.
void ExpectAsAfterAGoodStart(TForm1& form, const TModalAnswerer& answerer)
{
    EXPECT_TRUE(answerer.Boxes().empty());
    EXPECT_FALSE(form.EndRequested());
    EXPECT_TRUE(form.WorkersRunning());
    for (const auto& [control, enabled] : Reacting(form)) {
        SCOPED_TRACE(control->objectName().toStdString());
        EXPECT_EQ(control->isEnabled(), enabled);
    }
}

TEST_F(StartupTest, OnlyConnectExitCheckBoxesListAndMenusReact)
{
    TForm1& form = MakeForm();
    ExpectAsAfterAGoodStart(form, answerer);
    // The list's menu, with nothing in the list to act on.
    EXPECT_FALSE(form.Save1->isEnabled());
    EXPECT_FALSE(form.Delete1->isEnabled());
    EXPECT_TRUE(form.CameraBtn->isVisibleTo(&form));
    EXPECT_FALSE(form.CameraOff->isVisibleTo(&form));
    EXPECT_TRUE(form.F1->isEnabled());
    EXPECT_TRUE(form.Help1->isEnabled());

    // The files of the working folder are on the window.
    EXPECT_EQ(form.windowTitle(), form.Settings().companyTitle);
    EXPECT_FALSE(form.windowTitle().isEmpty());
    EXPECT_EQ(form.Image1->size(), QSize(75, 50));
    EXPECT_EQ(form.ConnectBtn->toolTip(), LanguageMessage(TMessage::ConnectHint));
    EXPECT_FALSE(form.ConnectBtn->icon().isNull());
    EXPECT_EQ(form.ExitBtn->toolTip(), QStringLiteral("Exit"));
    EXPECT_EQ(form.Image3->geometry(), QRect(0, 0, 320, 240));
    EXPECT_FALSE(form.Image3->pixmap().isNull());
    EXPECT_EQ(form.StartFolder(), QDir::currentPath());

    // The working pictures go to this copy's own folder, made in the profile's temp_pic (into the
    // microscope's folder in it).
    EXPECT_TRUE(Pictures().Folder.Path().startsWith(TempPicPath()));
    EXPECT_NE(Pictures().Folder.Path(), TempPicPath());
    EXPECT_TRUE(QFileInfo(Pictures().Folder.Path()).isDir());
}

// Two copies of the program never share working files: each has its own folder in the profile's
// temp_pic, what a crashed copy left there is removed at the next start, and a copy that ends
// takes its own folder away.
void WriteFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(content), content.size());
}

QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(StartupTest, EachCopyWorksInAFolderOfItsOwn)
{
    ASSERT_TRUE(QDir().mkdir(TempPicPath()));
    // Another copy, running.
    TWorkingFolder other(TempPicPath());
    ASSERT_TRUE(other.Make());
    WriteFile(other.Path() + QStringLiteral("5.bmp"), "other");
    // A copy that crashed: nobody holds its lock.
    const QString crashed = TempPicPath() + QStringLiteral("copy-4242-dead");
    ASSERT_TRUE(QDir().mkdir(crashed));
    WriteFile(crashed + QStringLiteral("/5.bmp"), "crashed");
    WriteFile(crashed + QStringLiteral(".lock"), {});

    MakeForm();

    const QString own = Pictures().Folder.Path();
    EXPECT_TRUE(answerer.Boxes().empty());
    EXPECT_TRUE(own.startsWith(TempPicPath()));
    EXPECT_FALSE(own.startsWith(other.Path()));
    EXPECT_TRUE(QFileInfo(own).isDir());
    EXPECT_FALSE(QFileInfo::exists(crashed));
    EXPECT_FALSE(QFileInfo::exists(crashed + QStringLiteral(".lock")));
    EXPECT_EQ(ReadFile(other.Path() + QStringLiteral("5.bmp")), "other");

    DestroyForm();
    EXPECT_FALSE(QFileInfo::exists(own));
    EXPECT_EQ(ReadFile(other.Path() + QStringLiteral("5.bmp")), "other");
}

TEST_F(StartupTest, MissingFilesAreNamedInOneBoxAndTheProgramEnds)
{
    struct Case {
        std::vector<const char*> Missing; // in the order they are looked for
        bool IconDamaged = false;
        bool FolderInstead = false; // a folder of that name, not a file
    };
    const Case cases[] = {
        { { "System.ini" } },
        { { "System_JPN.ini" } },
        { { "System_TR.ini", "System_RUS.ini" } },
        { { "System.ini", "System_TC.ini", "System_SC.ini" } },
        { { "System.ini", "System_TC.ini", "System_JPN.ini", "System_SC.ini", "System_TR.ini",
            "System_RUS.ini" } },
        // Not a box about a picture on top: the files are missing, the program ends.
        { { "System_TC.ini" }, true },
        { { "System_SC.ini" }, false, true },
    };
    // Nothing installed beside the test program, so the working folder is the one named.
    ASSERT_FALSE(QFileInfo::exists(InstalledDataFolder(QCoreApplication::applicationDirPath())));
    const QString folder = QDir::toNativeSeparators(QDir::currentPath());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Missing.back());
        RestoreDataFiles();
        for (const char* name : c.Missing) {
            ASSERT_TRUE(QFile::remove(WorkPath(QLatin1String(name))));
            if (c.FolderInstead) {
                ASSERT_TRUE(QDir(WorkPath(QString())).mkdir(QLatin1String(name)));
            }
        }
        if (c.IconDamaged)
            WriteWorkFile(QStringLiteral("Loupex.ico"), "nothing");
        TModalAnswerer& boxes = answerer;
        boxes.Clear();

        TForm1& form = MakeForm();

        EXPECT_TRUE(form.EndRequested());
        EXPECT_FALSE(form.WorkersRunning());
        const std::vector<SEEN_BOX> seen = boxes.Boxes();
        ASSERT_EQ(seen.size(), 1u);
        const SEEN_BOX& box = seen[0];
        QStringList expected = { QStringLiteral("Load system parameter fail"), QString() };
        for (const char* name : c.Missing)
            expected.append(QLatin1String(name));
        expected.append({ QString(), QStringLiteral("Looked for in ") + folder });
        EXPECT_EQ(box.Text.split(QLatin1Char('\n')), expected) << box.Text.toStdString();
        EXPECT_EQ(box.Caption, QStringLiteral("Error Message"));
        EXPECT_EQ(box.Icon, QMessageBox::NoIcon);
        EXPECT_FALSE(box.HasCancel);
        DestroyForm();
        for (const char* name : c.Missing)
            QDir(WorkPath(QString())).rmdir(QLatin1String(name));
    }
}

// A settings or language file that is there but of no use ends the program as a missing one does,
// named with why, rather than bringing up a window without its texts and pictures.
TEST_F(StartupTest, AnEmptyOrUnreadableFileIsNamedInTheOneBox)
{
    QByteArray huge = ReadWorkFile(QStringLiteral("System.ini"));
    huge.append(QByteArray(2 << 20, ';'));
    struct Case {
        const char* File;
        QByteArray Content;
        const char* Line;
    } const cases[] = {
        { "System.ini", "", "System.ini: empty" },
        { "System.ini", " \r\n\r\n", "System.ini: empty" },
        { "System_TR.ini", "", "System_TR.ini: empty" },
        { "System.ini", huge, "System.ini: too big to be a settings file" },
    };
    const QString folder = QDir::toNativeSeparators(QDir::currentPath());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Line);
        RestoreDataFiles();
        WriteWorkFile(QLatin1String(c.File), c.Content);
        answerer.Clear();

        TForm1& form = MakeForm();

        EXPECT_TRUE(form.EndRequested());
        EXPECT_FALSE(form.WorkersRunning());
        ASSERT_EQ(answerer.Boxes().size(), 1u);
        const QStringList expected = { QStringLiteral("Load system parameter fail"), QString(),
            QLatin1String(c.Line), QString(), QStringLiteral("Looked for in ") + folder };
        EXPECT_EQ(answerer.Boxes()[0].Text.split(QLatin1Char('\n')), expected);
        EXPECT_EQ(answerer.Boxes()[0].Caption, QStringLiteral("Error Message"));
        DestroyForm();
    }
}

TEST_F(StartupTest, ABadPictureIsShownAndLeavesTheDeviceControlsOff)
{
    struct Case {
        const char* What;
        const char* File;
        QByteArray Content;
        const char* Expected; // part of the error text
    } const cases[] = {
        { "start-up picture damaged", "Startup.bmp", "BM not a bitmap", "Startup.bmp" },
        { "logo damaged", "Logo.bmp", "", "Logo.bmp" },
        { "icon damaged", "Loupex.ico", "nothing", "Loupex.ico" },
        { "connect glyph damaged", "Connect.bmp", "BM", "Connect.bmp" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        RestoreDataFiles();
        WriteWorkFile(QLatin1String(c.File), c.Content);
        TModalAnswerer& boxes = answerer;
        boxes.Clear();

        TForm1& form = MakeForm();

        EXPECT_FALSE(form.EndRequested());
        EXPECT_FALSE(form.WorkersRunning());
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_TRUE(boxes.Boxes()[0].Text.contains(QLatin1String(c.Expected)))
            << boxes.Boxes()[0].Text.toStdString();
        EXPECT_EQ(boxes.Boxes()[0].Icon, QMessageBox::Critical);
        for (const auto& [control, enabled] : Reacting(form)) {
            SCOPED_TRACE(control->objectName().toStdString());
            if (control != form.ExitBtn && qobject_cast<QToolButton*>(control)) {
                EXPECT_FALSE(control->isEnabled());
            }
        }
        EXPECT_TRUE(form.ExitBtn->isEnabled());
        // Clicking the disabled connect button posts nothing.
        form.ConnectBtn->click();
        EXPECT_EQ(State().PendingCommand.load(), 0);
        DestroyForm();
    }
}

TEST_F(StartupTest, ABadLanguageModeIsNotUsedAndTheLanguageMenuStillWorks)
{
    const QByteArray settings = ReadWorkFile(QStringLiteral("System.ini"));
    ASSERT_TRUE(settings.contains("LanguageMode=0\n"));
    struct Case {
        const char* What;
        QByteArray Line; // in place of LanguageMode=0
    } const cases[] = {
        { "missing", "" },
        { "empty", "LanguageMode=\n" },
        { "not a number", "LanguageMode=abc\n" },
        { "above the languages", "LanguageMode=7\n" },
        { "negative", "LanguageMode=-1\n" },
        { "above a byte", "LanguageMode=300\n" },
    };
    SetLocale("ja_JP.UTF-8");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        WriteWorkFile(
            QStringLiteral("System.ini"), QByteArray(settings).replace("LanguageMode=0\n", c.Line));
        // Texts left from an earlier window must not stand in for texts this one never read.
        for (TLanguageMessages& row : Messages)
            row.fill(QString());
        answerer.Clear();
        // Turkish, chosen from the menu below, would win over the locale at the next start.
        ForgetUserSettings();

        TForm1& form = MakeForm();
        form.show();
        PumpEvents();

        ExpectAsAfterAGoodStart(form, answerer);
        EXPECT_EQ(LanguageMode.load(), 2);
        EXPECT_EQ(form.F1->title(), Messages[2][Slot(TMessage::FileMenu)]);
        const int menuBarHeight = form.menuBar()->height();
        EXPECT_GT(menuBarHeight, 0);

        form.Turkish1->trigger();
        PumpEvents();

        EXPECT_EQ(LanguageMode.load(), 4);
        const std::pair<QString, TMessage> captions[] = { { form.F1->title(), TMessage::FileMenu },
            { form.Language1->title(), TMessage::LanguageMenu },
            { form.Help1->title(), TMessage::HelpMenu }, { form.Exit1->text(), TMessage::ExitItem },
            { form.About1->text(), TMessage::AboutItem },
            { form.CheckBox2->text(), TMessage::MagnificationBox },
            { form.CheckBox1->text(), TMessage::RulerBox } };
        for (const auto& [caption, message] : captions) {
            EXPECT_FALSE(caption.isEmpty()) << Slot(message);
            EXPECT_EQ(caption, Messages[4][Slot(message)]) << Slot(message);
        }
        EXPECT_TRUE(form.menuBar()->isVisible());
        // One row of captions, laid out again for the new texts. The toolkit's language change
        // lays the bar out anew, and Japanese captions stand a little taller than Turkish ones.
        EXPECT_EQ(form.menuBar()->height(), form.menuBar()->sizeHint().height());
        EXPECT_GE(form.menuBar()->height(), menuBarHeight - 4);
        EXPECT_LE(form.menuBar()->height(), menuBarHeight);
        EXPECT_TRUE(answerer.Boxes().empty());

        // The choice is written back, and the file keeps its other settings.
        const TSettingsResult written = ReadStartupSettings(WorkPath(QStringLiteral("System.ini")));
        EXPECT_EQ(written.settings.languageMode, 4);
        EXPECT_EQ(written.settings.iconFile, form.Settings().iconFile);
        EXPECT_EQ(written.english.messages[Slot(TMessage::FileMenu)],
            Messages[0][Slot(TMessage::FileMenu)]);
        DestroyForm();
    }
}

TEST_F(StartupTest, AWorkingPictureFolderThatCannotBeMadeIsReportedAndTheWindowGoesOn)
{
    const QString missingProfile = ProfilePath() + QStringLiteral("/no/such/profile");
    TEnvironmentGuard::Set("USERPROFILE", missingProfile.toUtf8().constData());

    TForm1& form = MakeForm();

    // The folder after a space, then the system's reason.
    ASSERT_EQ(answerer.Boxes().size(), 1u);
    EXPECT_EQ(answerer.Boxes()[0].Text,
        QStringLiteral("Cannot create %1/temp_pic: %2")
            .arg(missingProfile, QString::fromStdString(std::system_category().message(ENOENT))));
    EXPECT_TRUE(form.WorkersRunning());
    EXPECT_TRUE(form.ConnectBtn->isEnabled());
}

TEST_F(StartupTest, AnExistingWorkingPictureFolderIsNeitherMadeNorReported)
{
    ASSERT_TRUE(QDir().mkdir(TempPicPath()));
    MakeForm();
    EXPECT_TRUE(answerer.Boxes().empty());
}

TEST_F(StartupTest, TheLocaleChoosesTheLanguageWhateverTheSettingsSay)
{
    const QByteArray settings = ReadWorkFile(QStringLiteral("System.ini"));
    struct Case {
        const char* Locale;
        const char* SettingsMode;
        std::uint8_t Language;
    } const cases[] = {
        { "ja_JP.UTF-8", "0", 2 },
        { "ja_JP.UTF-8", "3", 2 },
        { "zh_TW.UTF-8", "0", 1 },
        { "zh_CN.UTF-8", "0", 3 },
        { "tr_TR.UTF-8", "0", 4 },
        { "ru_RU.UTF-8", "0", 5 },
        { "zh_HK.UTF-8", "2", 0 }, // 0c04: English
        { "de_DE.UTF-8", "2", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Locale);
        WriteWorkFile(QStringLiteral("System.ini"),
            QByteArray(settings).replace(
                "LanguageMode=0", QByteArray("LanguageMode=") + c.SettingsMode));
        SetLocale(c.Locale);

        TForm1& form = MakeForm();

        EXPECT_EQ(LanguageMode.load(), c.Language);
        const TLanguageMessages& texts = Messages[c.Language];
        EXPECT_FALSE(texts[Slot(TMessage::FileMenu)].isEmpty());
        EXPECT_EQ(form.F1->title(), texts[Slot(TMessage::FileMenu)]);
        EXPECT_EQ(form.CheckBox1->text(), texts[Slot(TMessage::RulerBox)]);
        EXPECT_FALSE(texts[Slot(TMessage::SaveWithOverlaysItem)].isEmpty());
        EXPECT_EQ(form.SaveWithOverlays1->text(), texts[Slot(TMessage::SaveWithOverlaysItem)]);
        EXPECT_EQ(form.ConnectBtn->toolTip(), texts[Slot(TMessage::ConnectHint)]);
        DestroyForm();
    }
}

// Saving with the overlays drawn in starts off, and a choice lasts into the next run.
TEST_F(StartupTest, SaveWithOverlaysStartsOffAndComesBack)
{
    for (const bool expected : { false, true, false }) {
        SCOPED_TRACE(expected);
        TForm1& form = MakeForm();
        ASSERT_TRUE(form.SaveWithOverlays1->isCheckable());
        EXPECT_EQ(form.SaveWithOverlays1->isChecked(), expected);
        EXPECT_TRUE(form.F1->actions().contains(form.SaveWithOverlays1));
        form.SaveWithOverlays1->trigger(); // as a click on the item
        EXPECT_EQ(form.SaveWithOverlays1->isChecked(), !expected);
        DestroyForm();
    }
}

// What the user set in one run is there in the next: the overlay boxes, and the folder of each
// file dialog while that folder is still there.
TEST_F(StartupTest, TheOverlayBoxesAndDialogFoldersComeBack)
{
    {
        TForm1& form = MakeForm();
        EXPECT_FALSE(form.CheckBox1->isChecked());
        EXPECT_FALSE(form.CheckBox2->isChecked());
        form.CheckBox1->click();
        EXPECT_TRUE(Pictures().Overlays().Ruler);
        DestroyForm();
    }
    {
        TForm1& form = MakeForm();
        EXPECT_TRUE(form.CheckBox1->isChecked());
        EXPECT_TRUE(Pictures().Overlays().Ruler);
        EXPECT_FALSE(form.CheckBox2->isChecked());
        EXPECT_FALSE(Pictures().Overlays().Magnification);
        form.CheckBox1->click();
        form.CheckBox2->click();
        DestroyForm();
    }
    TForm1& form = MakeForm();
    EXPECT_FALSE(form.CheckBox1->isChecked());
    EXPECT_FALSE(Pictures().Overlays().Ruler);
    EXPECT_TRUE(form.CheckBox2->isChecked());
    EXPECT_TRUE(Pictures().Overlays().Magnification);
    form.CheckBox2->click();
    DestroyForm();

    const QString kept = SavedPath(QStringLiteral("kept"));
    ASSERT_TRUE(QDir().mkpath(kept));
    const auto names = [](std::uint32_t later) { return QStringLiteral("P%1.jpg").arg(later); };
    struct Case {
        const char* What;
        bool RemoveFolder;
        QString OpensIn;
    } const cases[] = {
        { "the folder chosen in the last run", false, kept },
        { "a folder since removed: the working folder", true, WorkPath(QStringLiteral(".")) },
    };
    {
        TForm1& first = MakeForm();
        answerer.AnswerDialogs({ kept + QStringLiteral("/P0.jpg") });
        EXPECT_EQ(QFileInfo(first.PictureList().RunSavePictureDialog(names)).absolutePath(), kept);
        DestroyForm();
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        if (c.RemoveFolder) {
            ASSERT_TRUE(QDir(kept).removeRecursively());
        }
        answerer.Clear();
        TForm1& next = MakeForm();
        EXPECT_TRUE(next.PictureList().RunSavePictureDialog(names).isEmpty()); // cancelled
        ASSERT_EQ(answerer.Dialogs().size(), 1u);
        EXPECT_EQ(QDir(QFileInfo(answerer.Dialogs()[0].Proposed).absolutePath()), QDir(c.OpensIn));
        DestroyForm();
    }
}

} // namespace
