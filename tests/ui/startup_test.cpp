// The main window's start-up: what it reads from the working folder, the state it leaves the
// controls in, the language it chooses from the locale, and each way it can fail.
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QTreeWidget>

#include "commands.h"
#include "languages.h"
#include "message_boxes.h"
#include "window_fixture.h"
#include "working_file.h"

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

TEST_F(StartupTest, OnlyConnectExitCheckBoxesListAndMenusReact)
{
    TForm1& form = MakeForm();
    EXPECT_TRUE(answerer.Boxes().empty());
    EXPECT_FALSE(form.EndRequested());
    EXPECT_TRUE(form.WorkersRunning());
    for (const auto& [control, enabled] : Reacting(form)) {
        SCOPED_TRACE(control->objectName().toStdString());
        EXPECT_EQ(control->isEnabled(), enabled);
    }
    EXPECT_FALSE(form.PopupMenu1->isEnabled());
    EXPECT_TRUE(form.CameraBtn->isVisibleTo(&form));
    EXPECT_FALSE(form.CameraOff->isVisibleTo(&form));
    EXPECT_TRUE(form.F1->isEnabled());
    EXPECT_TRUE(form.Help1->isEnabled());

    // The files of the working folder are on the window.
    EXPECT_EQ(form.windowTitle(), form.Settings().companyTitle);
    EXPECT_FALSE(form.windowTitle().isEmpty());
    EXPECT_EQ(form.Image1->size(), QSize(75, 50));
    EXPECT_EQ(form.ConnectBtn->toolTip(), LanguageMessage(21));
    EXPECT_FALSE(form.ConnectBtn->icon().isNull());
    EXPECT_EQ(form.ExitBtn->toolTip(), QStringLiteral("Exit"));
    EXPECT_EQ(form.Image3->geometry(), QRect(0, 0, 320, 240));
    EXPECT_FALSE(form.Image3->pixmap().isNull());
    EXPECT_EQ(form.StartFolder(), QDir::currentPath());

    // The working picture folder is made in the user's profile.
    EXPECT_EQ(TempPicDir(), TempPicPath());
    EXPECT_TRUE(QFileInfo(TempPicPath()).isDir());
}

TEST_F(StartupTest, EachMissingFileGetsItsBoxAndTheProgramEnds)
{
    const std::vector<std::vector<const char*>> cases = {
        { "System.ini" },
        { "System_JPN.ini" },
        { "System_TR.ini", "System_RUS.ini" },
        { "System.ini", "System_TC.ini", "System_SC.ini" },
    };
    for (const auto& missing : cases) {
        SCOPED_TRACE(missing.front());
        RestoreDataFiles();
        for (const char* name : missing)
            ASSERT_TRUE(QFile::remove(WorkPath(QLatin1String(name))));
        TModalAnswerer& boxes = answerer;
        boxes.Clear();

        TForm1& form = MakeForm();

        EXPECT_TRUE(form.EndRequested());
        EXPECT_FALSE(form.WorkersRunning());
        ASSERT_EQ(boxes.Boxes().size(), missing.size());
        for (const SEEN_BOX& box : boxes.Boxes()) {
            EXPECT_EQ(box.Text, QStringLiteral("Load system parameter fail"));
            EXPECT_EQ(box.Caption, QStringLiteral("Error Message"));
            EXPECT_EQ(box.Icon, QMessageBox::NoIcon);
            EXPECT_FALSE(box.HasCancel);
        }
        DestroyForm();
    }
}

TEST_F(StartupTest, ABadSettingOrPictureIsShownAndLeavesTheDeviceControlsOff)
{
    const QByteArray settings = ReadWorkFile(QStringLiteral("System.ini"));
    struct Case {
        const char* What;
        const char* File;
        QByteArray Content;
        const char* Expected; // part of the error text
    } const cases[] = {
        { "LanguageMode not a number", "System.ini",
            QByteArray(settings).replace("LanguageMode=0", "LanguageMode=two"), "two" },
        { "LanguageMode missing", "System.ini", QByteArray(settings).replace("LanguageMode=0", ""),
            "not a valid integer" },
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
        EXPECT_EQ(PendingCommand.load(), 0);
        DestroyForm();
    }
}

TEST_F(StartupTest, AWorkingPictureFolderThatCannotBeMadeIsReportedAndTheWindowGoesOn)
{
    const QString missingProfile = ProfilePath() + QStringLiteral("/no/such/profile");
    TEnvironmentGuard::Set("USERPROFILE", missingProfile.toUtf8().constData());

    TForm1& form = MakeForm();

    const QString folder = missingProfile + QStringLiteral("/temp_pic/");
    ASSERT_EQ(answerer.Boxes().size(), 1u);
    EXPECT_EQ(answerer.Boxes()[0].Text, QStringLiteral("Cannot create") + folder);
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
        EXPECT_FALSE(texts[1].isEmpty());
        EXPECT_EQ(form.F1->title(), texts[1]);
        EXPECT_EQ(form.CheckBox1->text(), texts[20]);
        EXPECT_EQ(form.ConnectBtn->toolTip(), texts[21]);
        DestroyForm();
    }
}

} // namespace
