// SPDX-License-Identifier: GPL-3.0-or-later
// The launcher's INI files in each encoding they may have been saved in.
#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

#include "setup/launcher_files.h"

namespace {

QByteArray Utf16(QStringConverter::Encoding encoding, const char* utf8)
{
    // WriteBom makes the encoder emit the byte order mark before the first character, so each
    // UTF-16 case starts with a mark in its own byte order.
    QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
    return encoder.encode(QString::fromUtf8(utf8));
}

struct TEncodingCase {
    const char* name;
    std::size_t file; // in LauncherFiles
    QByteArray content;
    // Each case's content names its keys with the suffix of the LauncherFiles entry it is written
    // for: 3 with the _JPN keys, 1 with _TC, 5 with _RUS and 4 with _TR. A QString() in expected
    // stands for a key the content leaves out, such as the USB line in the Big5 and code page
    // cases.
    TButtonTexts expected;
};

TEST(ReadLauncherFile, ReadsTheFileInTheEncodingItWasSavedIn)
{
    const char* const japanese = "[Information]\r\nAP_Install_JPN=顕微鏡アプリ 🔬\r\n"
                                 "USB_Install_JPN=USB ドライバー\r\nExit_Install_JPN=終了\r\n";
    const TButtonTexts japaneseTexts = { QString::fromUtf8("顕微鏡アプリ 🔬"),
        QString::fromUtf8("USB ドライバー"), QString::fromUtf8("終了") };
    // All four Unicode cases reuse the same Japanese text with CRLF line ends, so only the byte
    // form differs between them and the expected captions can be shared.
    const TEncodingCase cases[] = {
        { "UTF-8", 3, japanese, japaneseTexts },
        { "UTF-8 with BOM", 3, QByteArray("\xEF\xBB\xBF") + japanese, japaneseTexts },
        { "UTF-16LE with BOM", 3, Utf16(QStringConverter::Utf16LE, japanese), japaneseTexts },
        { "UTF-16BE with BOM", 3, Utf16(QStringConverter::Utf16BE, japanese), japaneseTexts },
        // Second bytes 0x5C and 0x5B look like a backslash and a bracket.
        { "Shift_JIS", 3,
            "[Information]\nAP_Install_JPN=\x95\x5C\x8E\xA6\nUSB_Install_JPN=\x81\x5B\n"
            "Exit_Install_JPN=\x8FI\x97\xB9\n",
            { QString::fromUtf8("表示"), QString::fromUtf8("ー"), QString::fromUtf8("終了") } },
        { "Big5", 1,
            "[Information]\nAP_Install_TC=\xB3\x5C\xA5\x5C\nExit_Install_TC=\xC2\xF7\xB6\x7D\n",
            { QString::fromUtf8("許功"), QString(), QString::fromUtf8("離開") } },
        // The stray byte spoils its own value only.
        { "UTF-8 with one stray byte", 5,
            "[Information]\nAP_Install_RUS=Установить программу\nUSB_Install_RUS=\xFF\n"
            "Exit_Install_RUS=Выход\n",
            { QString::fromUtf8("Установить программу"), QString::fromUtf8("я"),
                QString::fromUtf8("Выход") } },
        // One line saved by an editor in the Windows code page.
        { "UTF-8 with one line in the code page", 4,
            "[Information]\nAP_Install_TR=Uygulamayı Yükle\nExit_Install_TR=\xC7\xFDk\xFD\xFE\n",
            { QString::fromUtf8("Uygulamayı Yükle"), QString(), QString::fromUtf8("Çıkış") } },
    };
    // One folder serves every case. Opening a QFile WriteOnly truncates it, so a case that reuses
    // an earlier case's file name (the four Unicode cases and Shift_JIS all use entry 3) replaces
    // its bytes entirely.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const TEncodingCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TLauncherFile& file = LauncherFiles.at(c.file);
        const QString path = folder.filePath(QLatin1String(file.fileName));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // Comparing the written count to the size catches a short write here, before the reader
        // gets blamed for a file that was never complete.
        ASSERT_EQ(out.write(c.content), c.content.size());
        // Closing flushes the bytes before ReadLauncherFile opens the same path.
        out.close();

        // A fresh TLauncherTexts per case, so a caption left from an earlier case cannot satisfy
        // this case's expectation.
        TLauncherTexts texts;
        // The stray byte and code page cases must still succeed here; a spoiled value changes only
        // its own caption, not the result.
        ASSERT_TRUE(ReadLauncherFile(path, file, texts));
        // The captions are taken from the slot of the entry's own language, e.g. entry 1 fills the
        // slot its language field names.
        const TButtonTexts& read = texts.buttons.at(file.language);
        EXPECT_EQ(read.installApplication, c.expected.installApplication);
        EXPECT_EQ(read.installUsbDriver, c.expected.installUsbDriver);
        EXPECT_EQ(read.exit, c.expected.exit);
    }
}

// On the medium or in the build folder the launcher reads the working folder; installed and
// started from elsewhere, the data folder beside its program's folder.
TEST(LauncherFolder, TheWorkingFolderWinsWhenItHoldsTheCompanyInfo)
{
    // Both paths are appended to a fresh temporary root below, so each case builds a small program
    // folder and data folder there instead of using the real ones.
    const QString binDir = QStringLiteral(LOUPEX_TEST_FULL_BINDIR);
    const QString dataDir = QStringLiteral(LOUPEX_TEST_FULL_DATADIR "/loupex");
    const struct Case {
        const char* What;
        const char* InWorking; // a file made in the working folder, or none
        bool Installed;
        bool ChoosesInstalled;
    } cases[] = {
        { "medium or build folder, also installed", "CompanyInfo.ini", true, false },
        { "medium or build folder", "CompanyInfo.ini", false, false },
        { "installed, started from elsewhere", nullptr, true, true },
        { "only a language file here", "System_TC.ini", true, true },
        { "neither: the working folder is named in the box", nullptr, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // A fresh root per case, so a folder or file made for an earlier case cannot change this
        // one's choice.
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        const QString working = root.filePath(QStringLiteral("medium"));
        const QString installed = root.path() + dataDir;
        ASSERT_TRUE(QDir().mkpath(working));
        // The program's folder exists in every case; only the data folder depends on Installed.
        ASSERT_TRUE(QDir().mkpath(root.path() + binDir));
        if (c.InWorking != nullptr) {
            QFile file(working + QLatin1Char('/') + QLatin1String(c.InWorking));
            // The file is created empty and closed when it leaves scope; only its presence
            // matters.
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        if (c.Installed) {
            ASSERT_TRUE(QDir().mkpath(installed));
        }

        // The function receives only the working folder and the program's folder, so it has to
        // reach the installed data folder from the program's folder under the same root.
        EXPECT_EQ(LauncherFolder(working, root.path() + binDir),
            c.ChoosesInstalled ? installed : working);
    }
}

} // namespace
