// SPDX-License-Identifier: GPL-3.0-or-later
// The launcher window: what FormCreate reads from the working folder and puts on the window, how
// it reports missing files and bad pictures, and what its three buttons do.
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "fake_desktop.h"
#include "setup/main_form.h"

namespace {

// Three UTF-8 captions, written into an INI file as they stand and expected back on the buttons.
struct TCaptions {
    const char* installApplication;
    const char* installUsbDriver;
    const char* exit;
};

// Distinct texts per language, with characters that no single ANSI code page holds.
constexpr std::array<TCaptions, 6> LanguageCaptions { {
    { "Install App", "Install Driver", "Leave" },
    { "安裝顯微鏡應用程式", "安裝 USB 驅動程式", "離開" },
    { "顕微鏡アプリ 🔬 顯", "USB ドライバー", "終了" },
    { "安装显微镜应用程序", "安装 USB 驱动程序", "退出" },
    { "Uygulamayı Yükle", "Sürücüyü Yükle", "Çıkış" },
    { "Установить программу", "Установить драйвер", "Выход" },
} };

// Index 0 of LanguageCaptions has no entry here: the English captions are written into
// CompanyInfo.ini with the Eng suffix.
struct TLanguageFile {
    const char* fileName;
    const char* keySuffix;
    std::size_t language;
};

constexpr std::array<TLanguageFile, 5> LanguageFiles { {
    { "System_TC.ini", "TC", 1 },
    { "System_JPN.ini", "JPN", 2 },
    { "System_SC.ini", "SC", 3 },
    { "System_TR.ini", "TR", 4 },
    { "System_RUS.ini", "RUS", 5 },
} };

// For suffix "TC" this gives the three lines AP_Install_TC=..., USB_Install_TC=... and
// Exit_Install_TC=..., each ending in a bare LF.
QByteArray ButtonKeys(const char* suffix, const TCaptions& captions)
{
    return QByteArray("AP_Install_") + suffix + "=" + captions.installApplication + "\n"
        + "USB_Install_" + suffix + "=" + captions.installUsbDriver + "\n" + "Exit_Install_"
        + suffix + "=" + captions.exit + "\n";
}

// An ASSERT failing in this void helper returns from the helper only; the calling test records the
// failure but carries on.
void WriteFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(content), content.size());
}

// A working folder holding a complete, valid set of launcher files.
class MainFormTest : public testing::Test {
protected:
    // The form reads its files from the working folder, so the process is moved into the temporary
    // folder, and the previous folder is kept for TearDown.
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        previousFolder_ = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(folder_.path()));
        WriteLauncherFiles();
    }
    // TearDown runs before folder_ is destroyed, so the process has left the folder by the time it
    // is removed.
    void TearDown() override { QDir::setCurrent(previousFolder_); }

    // Tests call this again to restore the full set after removing or overwriting files. The
    // title, version and the two picture names in CompanyInfo.ini are what the first test expects
    // on the window.
    void WriteLauncherFiles() const
    {
        WriteFile(Path("CompanyInfo.ini"),
            QByteArray("[Information]\n"
                       "Title=Test Microscope 顕微鏡\n"
                       "VersionNumber=2.0\n"
                       "Icon_File=test.ico\n"
                       "Startup_BMP=test.bmp\n")
                + ButtonKeys("Eng", LanguageCaptions[0]));
        for (const TLanguageFile& file : LanguageFiles) {
            WriteFile(Path(file.fileName),
                "[Information]\n" + ButtonKeys(file.keySuffix, LanguageCaptions[file.language]));
        }
        // The format argument decides the encoding, so the ICO and BMP saves do not depend on the
        // file extensions.
        QImage icon(32, 32, QImage::Format_ARGB32);
        icon.fill(Qt::darkCyan);
        ASSERT_TRUE(icon.save(Path("test.ico"), "ICO"));
        // 300 by 200 is the size the first test expects for the image label and its pixmap.
        QImage startup(300, 200, QImage::Format_RGB32);
        startup.fill(Qt::darkBlue);
        ASSERT_TRUE(startup.save(Path("test.bmp"), "BMP"));
    }

    QString Path(const QString& fileName) const { return folder_.filePath(fileName); }

    // Every call builds a new window over the same desktop_, so languageId must be set before the
    // call, and messages and errors collect across windows until a test clears them.
    std::unique_ptr<TForm1> MakeForm() { return std::make_unique<TForm1>(desktop_); }

    static QString Text(const char* utf8) { return QString::fromUtf8(utf8); }
    // Looks the child up by object name; when it is absent, "<no name>" is returned so the
    // comparison fails with a readable value instead of dereferencing null.
    template <typename Widget> static QString ChildText(const TForm1& form, const char* name)
    {
        const auto* child = form.findChild<Widget*>(QLatin1String(name));
        return child ? child->text() : QStringLiteral("<no %1>").arg(QLatin1String(name));
    }
    static void ExpectCaptions(const TForm1& form, const TCaptions& captions)
    {
        EXPECT_EQ(
            ChildText<QPushButton>(form, "InstallKelvoTntBtn"), Text(captions.installApplication));
        EXPECT_EQ(
            ChildText<QPushButton>(form, "InstallUSBTntBtn"), Text(captions.installUsbDriver));
        EXPECT_EQ(ChildText<QPushButton>(form, "ExitTntBtn"), Text(captions.exit));
    }

    QTemporaryDir folder_;
    QString previousFolder_;
    // The window asks this for the locale and reports its boxes, errors and started programs into
    // it, where the tests read them back.
    TFakeDesktop desktop_;
};

TEST_F(MainFormTest, PutsTheFilesTextsAndPictureOnTheWindow)
{
    const auto form = MakeForm();
    EXPECT_TRUE(desktop_.messages.empty());
    EXPECT_TRUE(desktop_.errors.empty());
    EXPECT_FALSE(form->EndRequested());
    EXPECT_EQ(form->windowTitle(), Text("Test Microscope 顕微鏡"));
    // Label1 shows "Version " followed by VersionNumber, 2.0 here.
    EXPECT_EQ(ChildText<QLabel>(*form, "Label1"), QStringLiteral("Version 2.0"));
    const auto* image = form->findChild<QLabel*>(QStringLiteral("Image1"));
    ASSERT_NE(image, nullptr);
    // The image label takes the bitmap's size, 300 by 200 as written in WriteLauncherFiles.
    EXPECT_EQ(image->size(), QSize(300, 200));
    EXPECT_EQ(image->pixmap().size(), QSize(300, 200));
}

struct TLocaleCase {
    const char* languageId;
    std::size_t language;
};

TEST_F(MainFormTest, ButtonsSpeakTheLanguageOfTheSystemLocale)
{
    // The identifiers match exactly in lowercase four-digit hex: "041F" in capitals, the
    // three-digit "411" and an empty answer all fall back to index 0, English.
    const TLocaleCase cases[] = {
        { "0404", 1 },
        { "0411", 2 },
        { "0804", 3 },
        { "041f", 4 },
        { "0419", 5 },
        { "0409", 0 },
        // Other Chinese locales, other spellings and no answer all give English.
        { "0c04", 0 },
        { "041F", 0 },
        { "411", 0 },
        { "", 0 },
    };
    for (const TLocaleCase& c : cases) {
        SCOPED_TRACE(c.languageId);
        desktop_.languageId = QLatin1String(c.languageId);
        const auto form = MakeForm();
        ExpectCaptions(*form, LanguageCaptions.at(c.language));
    }
}

TEST_F(MainFormTest, LanguageFileWithoutItsKeysGivesEmptyCaptions)
{
    // Overwrites the Japanese file with only a TC key. The file exists, so no box appears, and the
    // buttons go empty rather than falling back to English.
    WriteFile(Path("System_JPN.ini"), "[Information]\nAP_Install_TC=not this language\n");
    desktop_.languageId = QStringLiteral("0411");
    const auto form = MakeForm();
    EXPECT_TRUE(desktop_.messages.empty());
    ExpectCaptions(*form, { "", "", "" });
}

TEST_F(MainFormTest, ReadsFilesSavedWithByteOrderMarkAndWindowsLineEnds)
{
    // The byte order mark precedes the section line, and replace turns every LF from ButtonKeys
    // into CRLF, e.g. "...=Выход\n" becomes "...=Выход\r\n".
    WriteFile(Path("System_RUS.ini"),
        QByteArray("\xEF\xBB\xBF[Information]\r\n")
            .append(ButtonKeys("RUS", LanguageCaptions[5]).replace("\n", "\r\n")));
    desktop_.languageId = QStringLiteral("0419");
    const auto form = MakeForm();
    ExpectCaptions(*form, LanguageCaptions[5]);
}

TEST_F(MainFormTest, MissingFilesAreNamedInOneBoxAndTheLauncherEnds)
{
    // The last case shows the order in which the box names files: CompanyInfo.ini, then TC, SC,
    // JPN, TR and RUS. Each shorter list keeps that order because expected is appended in list
    // order.
    const std::vector<std::vector<const char*>> cases = {
        { "CompanyInfo.ini" },
        { "System_SC.ini" },
        { "System_TR.ini", "System_RUS.ini" },
        { "CompanyInfo.ini", "System_TC.ini", "System_SC.ini", "System_JPN.ini", "System_TR.ini",
            "System_RUS.ini" },
    };
    // The box shows the folder with native separators, so the expectation uses them too.
    const QString folder = QDir::toNativeSeparators(QDir::currentPath());
    for (const auto& missing : cases) {
        SCOPED_TRACE(missing.front());
        // Restores every file first, since the previous case deleted some.
        WriteLauncherFiles();
        for (const char* name : missing)
            ASSERT_TRUE(QFile::remove(Path(name)));
        // Clears what earlier windows reported, so the size checks below count this window only.
        desktop_.messages.clear();
        desktop_.errors.clear();
        desktop_.languageId = QStringLiteral("0411");

        const auto form = MakeForm();
        EXPECT_TRUE(form->EndRequested());
        ASSERT_EQ(desktop_.messages.size(), 1u);
        // Split on LF, the text is the heading, an empty line, one line per missing file, another
        // empty line and "Looked for in " with the folder: six lines when System_TR.ini and
        // System_RUS.ini are missing.
        QStringList expected = { QStringLiteral("Load system parameter fail"), QString() };
        for (const char* name : missing)
            expected.append(QLatin1String(name));
        expected.append({ QString(), QStringLiteral("Looked for in ") + folder });
        EXPECT_EQ(desktop_.messages[0].text.split(QLatin1Char('\n')), expected)
            << desktop_.messages[0].text.toStdString();
        EXPECT_EQ(desktop_.messages[0].caption, QStringLiteral("Error Message"));
        // Nothing about a picture that a missing file would have named: the launcher ends.
        EXPECT_TRUE(desktop_.errors.empty());
        // The label keeps its design text even when only a language file is missing, so nothing
        // from CompanyInfo.ini has been applied.
        EXPECT_EQ(ChildText<QLabel>(*form, "Label1"), QStringLiteral("Label1"));
        ExpectCaptions(*form, { "Install Microscope Application", "Install USB Driver", "Exit" });
    }
}

struct TPictureCase {
    const char* name;
    const char* fileName;
    QByteArray content; // empty: the file is removed
};

TEST_F(MainFormTest, PictureThatCannotBeLoadedShowsItsErrorAndKeepsTheDesignTexts)
{
    const TPictureCase cases[] = {
        { "icon missing", "test.ico", {} },
        { "bitmap missing", "test.bmp", {} },
        { "bitmap not a picture", "test.bmp", "BM this is not a bitmap" },
    };
    for (const TPictureCase& c : cases) {
        SCOPED_TRACE(c.name);
        WriteLauncherFiles();
        // An empty content removes the file. Otherwise the file is overwritten with bytes that
        // begin with "BM", as a bitmap header does, but do not decode.
        if (c.content.isEmpty())
            ASSERT_TRUE(QFile::remove(Path(c.fileName)));
        else
            WriteFile(Path(c.fileName), c.content);
        desktop_.errors.clear();
        desktop_.languageId = QStringLiteral("0411");

        const auto form = MakeForm();
        // Exactly one error, naming the file. The launcher goes on, but with the default title,
        // the design label and the design captions: none of the files' texts are applied.
        ASSERT_EQ(desktop_.errors.size(), 1u);
        EXPECT_TRUE(desktop_.errors.front().contains(QLatin1String(c.fileName)))
            << desktop_.errors.front().toStdString();
        EXPECT_FALSE(form->EndRequested());
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Digital Microscope"));
        EXPECT_EQ(ChildText<QLabel>(*form, "Label1"), QStringLiteral("Label1"));
        ExpectCaptions(*form, { "Install Microscope Application", "Install USB Driver", "Exit" });
    }
}

struct TLaunchCase {
    const char* button;
    const char* program; // relative to the working folder at the click
};

TEST_F(MainFormTest, InstallButtonsStartTheirProgramFromTheWorkingFolderOfTheClick)
{
    const TLaunchCase cases[] = {
        { "InstallKelvoTntBtn", "setup.exe" },
        { "InstallUSBTntBtn", "Windows_2K_XP_S2K3_Vista/CP210xVCPInstaller.exe" },
    };
    for (const TLaunchCase& c : cases) {
        SCOPED_TRACE(c.button);
        const auto form = MakeForm();
        auto* button = form->findChild<QPushButton*>(QLatin1String(c.button));
        ASSERT_NE(button, nullptr);

        // The folder changes after the window opened, and its name holds a blank.
        QTemporaryDir clickFolder;
        ASSERT_TRUE(clickFolder.isValid());
        // The blank in "install medium" means the program's path must reach the starter as one
        // argument.
        const QString workingFolder = clickFolder.filePath(QStringLiteral("install medium"));
        const QString program = workingFolder + QLatin1Char('/') + QLatin1String(c.program);
        ASSERT_TRUE(QDir().mkpath(QFileInfo(program).path()));
        const QString marker = program + QStringLiteral(".ran");
        // The script writes a marker beside itself at "$0.ran"; the quotes keep the blank in the
        // path, and the marker appearing proves that this exact file was run.
        WriteFile(program, "#!/bin/sh\necho started > \"$0.ran\"\n");
        // Owner read and execute are enough for the shell to run it.
        ASSERT_TRUE(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner));
        // The working folder changes only now, after the window was built, so the button has to
        // resolve the program at the click.
        ASSERT_TRUE(QDir::setCurrent(workingFolder));

        button->click();
        // The program runs on its own, so events are processed 50 ms at a time for up to 30
        // seconds until the marker appears.
        QDeadlineTimer deadline(30'000);
        while (!QFile::exists(marker) && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_TRUE(QFile::exists(marker)) << program.toStdString();
        // Returns to the fixture folder before clickFolder is removed at the end of the iteration.
        ASSERT_TRUE(QDir::setCurrent(folder_.path()));
    }
}

// A program that is not on the medium is named with the path looked for, in the launcher's
// language, and nothing is started.
TEST_F(MainFormTest, AMissingProgramIsNamedWithThePathLookedFor)
{
    // Japanese has its own text, Turkish has none (an older file) and gets English.
    WriteFile(Path("System_JPN.ini"),
        "[Information]\n" + ButtonKeys("JPN", LanguageCaptions[2])
            + "Missing_Program_JPN=%1 がありません。\n");
    struct Case {
        const char* button;
        const char* languageId;
        const char* program;
        const char* expected; // %1 the native path
    } const cases[] = {
        { "InstallKelvoTntBtn", "0411", "setup.exe", "%1 がありません。" },
        { "InstallUSBTntBtn", "0411", "Windows_2K_XP_S2K3_Vista/CP210xVCPInstaller.exe",
            "%1 がありません。" },
        { "InstallKelvoTntBtn", "041f", "setup.exe", "The program %1 is not on this medium." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.button) + " " + c.languageId);
        desktop_.languageId = QLatin1String(c.languageId);
        // Clears the previous case's box, so the size check counts this click only.
        desktop_.messages.clear();
        const auto form = MakeForm();
        auto* button = form->findChild<QPushButton*>(QLatin1String(c.button));
        ASSERT_NE(button, nullptr);

        button->click();

        ASSERT_EQ(desktop_.messages.size(), 1u);
        // %1 becomes the program's full path in the fixture folder with native separators, e.g.
        // the folder followed by setup.exe.
        EXPECT_EQ(desktop_.messages[0].text,
            Text(c.expected).arg(QDir::toNativeSeparators(Path(QLatin1String(c.program)))));
        // The box carries the window title as its caption.
        EXPECT_EQ(desktop_.messages[0].caption, form->windowTitle());
        EXPECT_TRUE(desktop_.started.empty());
    }
}

TEST_F(MainFormTest, ExitEndsTheEventLoopWithCodeZero)
{
    const auto form = MakeForm();
    form->show();
    auto* exitButton = form->findChild<QPushButton*>(QStringLiteral("ExitTntBtn"));
    ASSERT_NE(exitButton, nullptr);
    // A zero-delay single shot fires only once exec below has started the loop, so the click
    // happens inside the loop it is meant to end.
    QTimer::singleShot(0, exitButton, &QPushButton::click);
    // Ends the loop with another code if the button does nothing.
    QTimer deadline;
    deadline.setSingleShot(true);
    // If the button never ends the loop, this ends it after 30 seconds with code 1, so a result of
    // 0 can only come from the button.
    QObject::connect(&deadline, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    deadline.start(30'000);
    EXPECT_EQ(QApplication::exec(), 0);
}

} // namespace
