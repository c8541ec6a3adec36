// SPDX-License-Identifier: GPL-3.0-or-later
// The per-user settings file: what comes back at the next start, and what an edited or broken
// file gives (nothing, so the usual choice stands).
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iterator>

#include "environment_guard.h"
#include "ui/user_settings.h"

namespace {

class UserSettingsTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder_.isValid()); }

    QString FilePath() const { return folder_.filePath(QStringLiteral("Loupex.ini")); }
    void WriteFile(const QByteArray& content) const
    {
        QFile file(FilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

private:
    QTemporaryDir folder_;
};

// Values are written by one TUserSettings and read by a second one on the same path after the
// first is destroyed, as at the next start. The path lies in a "new" subfolder that does not exist
// yet, and the setters are still expected to succeed.
TEST_F(UserSettingsTest, WhatIsWrittenComesBack)
{
    // Written by one, read by another, as at the next start.
    const QString nested = QFileInfo(FilePath()).absolutePath() + QStringLiteral("/new/Loupex.ini");
    {
        // This scope ends before the reader below is built, so the writer is gone by then.
        TUserSettings settings(nested);
        EXPECT_TRUE(settings.SetLanguage(5));
        EXPECT_TRUE(
            settings.SetDialogFolder(QStringLiteral("SaveDialog1"), QStringLiteral("/a, b/ç")));
        EXPECT_TRUE(
            settings.SetDialogFolder(QStringLiteral("OpenPictureDialog1"), QStringLiteral("/c")));
        EXPECT_TRUE(settings.SetCheckBox(QStringLiteral("CheckBox1"), true));
        EXPECT_TRUE(settings.SetCheckBox(QStringLiteral("CheckBox2"), false));
        EXPECT_TRUE(settings.SetTimeLapseFolder(QStringLiteral("/d/ü, e")));
        EXPECT_TRUE(settings.SetAutoConnect(false));
        EXPECT_TRUE(settings.SetReferenceMode(2));
        // Zero is the lowest opacity. It must come back as 0, not as nothing.
        EXPECT_TRUE(settings.SetReferenceOpacity(0));
    }
    const TUserSettings settings(nested);
    EXPECT_EQ(settings.Language(), 5);
    EXPECT_EQ(settings.DialogFolder(QStringLiteral("SaveDialog1")), QStringLiteral("/a, b/ç"));
    EXPECT_EQ(settings.DialogFolder(QStringLiteral("OpenPictureDialog1")), QStringLiteral("/c"));
    // A dialog that was never set reads back as an empty QString, not as another dialog's folder.
    EXPECT_EQ(settings.DialogFolder(QStringLiteral("SavePictureDialog1")), QString());
    EXPECT_EQ(settings.CheckBox(QStringLiteral("CheckBox1")), true);
    EXPECT_EQ(settings.CheckBox(QStringLiteral("CheckBox2")), false);
    EXPECT_EQ(settings.TimeLapseFolder(), QStringLiteral("/d/ü, e"));
    EXPECT_EQ(settings.AutoConnect(), false);
    EXPECT_EQ(settings.ReferenceMode(), 2);
    EXPECT_EQ(settings.ReferenceOpacity(), 0);
}

// Every case must give nothing for each numeric and boolean value, so the caller's own default
// stands.
TEST_F(UserSettingsTest, ValuesLoupexNeverWritesReadAsNothing)
{
    // The array holds a terminator that the literal adds; subtracting one drops it. The explicit
    // length keeps the embedded zero bytes, which a plain const char* constructor would stop at.
    static const char Junk[] = "\xff\xfe\x00[Lang\x01uage]\nChosen\x00=2\n";
    struct Case {
        const char* What;
        QByteArray Content;
    } const cases[] = {
        { "no file", {} },
        { "empty values",
            "[Language]\nChosen=\n[Overlays]\nCheckBox1=\n[Devices]\nConnectWhenPluggedIn=\n"
            "[Reference]\nMode=\nOpacity=\n" },
        { "not numbers",
            "[Language]\nChosen=ja\n[Overlays]\nCheckBox1=yes\n[Devices]\nConnectWhenPluggedIn="
            "no\n[Reference]\nMode=ghost\nOpacity=50%\n" },
        { "out of range", "[Reference]\nMode=3\nOpacity=101\n" },
        { "no language", "[Language]\nChosen=6\n[Overlays]\nCheckBox1=1\n" },
        { "negative", "[Language]\nChosen=-1\n[Reference]\nMode=-1\nOpacity=-1\n" },
        { "lists",
            "[Language]\nChosen=1, 2\n[Overlays]\nCheckBox1=true, false\n[Devices]\n"
            "ConnectWhenPluggedIn=true, false\n" },
        { "binary junk", QByteArray(Junk, sizeof Junk - 1) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // Removing the file first keeps one case's content from showing up in the next case.
        QFile::remove(FilePath());
        // Only "no file" has a null Content, because {} makes a default QByteArray. Every literal,
        // even a short one, is non-null, so it gets written.
        if (!c.Content.isNull())
            WriteFile(c.Content);
        const TUserSettings settings(FilePath());
        EXPECT_EQ(settings.Language(), std::nullopt);
        EXPECT_EQ(settings.CheckBox(QStringLiteral("CheckBox1")), std::nullopt);
        EXPECT_EQ(settings.AutoConnect(), std::nullopt);
        EXPECT_EQ(settings.ReferenceMode(), std::nullopt);
        EXPECT_EQ(settings.ReferenceOpacity(), std::nullopt);
    }
}

// The reader is opened once before the loop while a new writer sets each language. Each read must
// therefore see the file as changed by another instance. Numbers 0 to 5 are kept, while 6 reads as
// nothing in the test above.
TEST_F(UserSettingsTest, EveryLanguageNumberIsKept)
{
    const TUserSettings settings(FilePath());
    for (std::uint8_t language = 0; language < 6; ++language) {
        SCOPED_TRACE(int(language));
        TUserSettings writer(FilePath());
        ASSERT_TRUE(writer.SetLanguage(language));
        EXPECT_EQ(settings.Language(), language);
    }
}

TEST_F(UserSettingsTest, TheFileLiesInTheUsersConfigurationFolder)
{
    TEnvironmentGuard guard { "XDG_CONFIG_HOME" };
    const QString config = QFileInfo(FilePath()).absolutePath();
    // Pointing XDG_CONFIG_HOME at the temporary folder makes the expected path predictable: the
    // folder, then the application name, then Loupex.ini.
    TEnvironmentGuard::Set("XDG_CONFIG_HOME", config.toUtf8().constData());
    QCoreApplication::setApplicationName(QStringLiteral("Loupex"));
    EXPECT_EQ(TUserSettings::DefaultPath(), config + QStringLiteral("/Loupex/Loupex.ini"));
}

// Each file is syntactically broken: an unclosed group, bytes with a zero in them, and a line
// without "=". Setting a value must still succeed and read back.
TEST_F(UserSettingsTest, ABrokenFileTakesTheNextChoice)
{
    // The length 10 is given so the embedded zero byte is kept.
    for (const QByteArray& broken : { QByteArray("[Language\nChosen=2\n"),
             QByteArray("\xff\x00[[x]]\n=\n", 10), QByteArray("Chosen\n") }) {
        SCOPED_TRACE(broken.toStdString());
        WriteFile(broken);
        TUserSettings settings(FilePath());
        EXPECT_TRUE(settings.SetLanguage(3));
        EXPECT_EQ(settings.Language(), 3);
        EXPECT_TRUE(settings.SetCheckBox(QStringLiteral("CheckBox2"), true));
        EXPECT_EQ(settings.CheckBox(QStringLiteral("CheckBox2")), true);
    }
}

// With a folder in the file's place, writing fails. The setter reports false, and the value is not
// kept in memory either, so Language still reads as nothing.
TEST_F(UserSettingsTest, AFileThatCannotBeWrittenSaysSo)
{
    // A folder where the file should be.
    ASSERT_TRUE(QDir().mkpath(FilePath()));
    TUserSettings settings(FilePath());
    EXPECT_FALSE(settings.SetLanguage(2));
    EXPECT_EQ(settings.Language(), std::nullopt);
}

// Values as they come: commas, quotes, backslashes, a leading "@" or blank, control characters,
// and letters outside ASCII. Each comes back from the file as it went in, to Loupex and to
// QSettings alike (the reader of files that earlier versions wrote).
const QString AwkwardValues[] = {
    QStringLiteral("/a, b/ç"),
    QStringLiteral("@home/x"),
    QStringLiteral("@String(x)"),
    QStringLiteral("say \"cheese\" \\ back\\"),
    QStringLiteral("  blanks at both ends  "),
    QStringLiteral("; not a comment # nor this = or that"),
    QStringLiteral("tab\tnew line\ncarriage\r"),
    QString::fromUtf8("\x01"
                      "beef \x1f"
                      "0"),
    QString::fromUtf8("日本語のフォルダー/Ünïcødé"),
    QString(),
};

TEST_F(UserSettingsTest, EveryValueComesBackAsItWasWritten)
{
    for (std::size_t i = 0; i < std::size(AwkwardValues); ++i) {
        const QString& value = AwkwardValues[i];
        SCOPED_TRACE(value.toStdString());
        // A file each: QSettings would not read a file again that has the same size and time.
        const QString path = FilePath() + QString::number(i);
        TUserSettings settings(path);
        ASSERT_TRUE(settings.SetDialogFolder(QStringLiteral("SaveDialog1"), value));
        EXPECT_EQ(settings.DialogFolder(QStringLiteral("SaveDialog1")), value);
        // QSettings reads the same file independently. The key "Dialogs/SaveDialog1" is group
        // Dialogs, key SaveDialog1, so the escaping TUserSettings writes must match what QSettings
        // expects for INI files.
        const QSettings reader(path, QSettings::IniFormat);
        EXPECT_EQ(reader.value(QStringLiteral("Dialogs/SaveDialog1")).toString(), value);
    }
}

// The file of a user who ran an earlier Loupex, which wrote it with QSettings: every value is
// read, and after a change every other value is still there for either reader.
TEST_F(UserSettingsTest, AFileQSettingsWroteKeepsItsValues)
{
    {
        // The writer lives in its own scope, and sync plus the status check make sure the file is
        // complete on disk before TUserSettings opens it.
        QSettings writer(FilePath(), QSettings::IniFormat);
        // Numbers and booleans are stored as text such as "2" and "true", so TUserSettings must
        // parse that text into 2 and true.
        writer.setValue(QStringLiteral("Language/Chosen"), QStringLiteral("2"));
        writer.setValue(QStringLiteral("Overlays/CheckBox1"), QStringLiteral("true"));
        writer.setValue(QStringLiteral("TimeLapse/Folder"), QStringLiteral("/d/ü, e"));
        for (std::size_t i = 0; i < std::size(AwkwardValues); ++i)
            writer.setValue(QStringLiteral("Dialogs/Dialog%1").arg(i), AwkwardValues[i]);
        writer.sync();
        ASSERT_EQ(writer.status(), QSettings::NoError);
    }
    TUserSettings settings(FilePath());
    EXPECT_EQ(settings.Language(), 2);
    EXPECT_EQ(settings.CheckBox(QStringLiteral("CheckBox1")), true);
    EXPECT_EQ(settings.TimeLapseFolder(), QStringLiteral("/d/ü, e"));
    for (std::size_t i = 0; i < std::size(AwkwardValues); ++i)
        EXPECT_EQ(settings.DialogFolder(QStringLiteral("Dialog%1").arg(i)), AwkwardValues[i]) << i;

    // A single change rewrites the file. The QSettings reader below then checks that every value
    // written earlier survived, in a form QSettings still understands.
    ASSERT_TRUE(settings.SetCheckBox(QStringLiteral("CheckBox2"), false));

    const QSettings reader(FilePath(), QSettings::IniFormat);
    EXPECT_EQ(reader.value(QStringLiteral("Language/Chosen")).toString(), QStringLiteral("2"));
    EXPECT_EQ(
        reader.value(QStringLiteral("Overlays/CheckBox1")).toString(), QStringLiteral("true"));
    EXPECT_EQ(
        reader.value(QStringLiteral("Overlays/CheckBox2")).toString(), QStringLiteral("false"));
    EXPECT_EQ(
        reader.value(QStringLiteral("TimeLapse/Folder")).toString(), QStringLiteral("/d/ü, e"));
    for (std::size_t i = 0; i < std::size(AwkwardValues); ++i) {
        EXPECT_EQ(
            reader.value(QStringLiteral("Dialogs/Dialog%1").arg(i)).toString(), AwkwardValues[i])
            << i;
    }
    // Only the file itself: no lock or temporary file beside it.
    EXPECT_EQ(QDir(QFileInfo(FilePath()).absolutePath()).entryList(QDir::Files | QDir::Hidden),
        QStringList { QStringLiteral("Loupex.ini") });
}

// A huge file (one of 50 MB was rewritten on every change, 2 s and 265 MB each time) is refused:
// not read, and replaced once by a file of what is set from then on.
TEST_F(UserSettingsTest, AnOversizedFileIsRefusedAndReplacedByASmallOneOnce)
{
    // Each padding line is prefixed with the current size, so keys never repeat. The header is 30
    // bytes, so the first line is "30Key=" plus 100 x and a newline, 107 bytes in all, giving 137.
    // The next line starts "137Key=". The loop stops at the first size above MaxFileSize.
    QByteArray huge = "[Language]\nChosen=2\n[Padding]\n";
    const QByteArray line = "Key=" + QByteArray(100, 'x') + '\n';
    while (huge.size() <= TUserSettings::MaxFileSize)
        huge += QByteArray::number(huge.size()) + line;
    WriteFile(huge);

    TUserSettings settings(FilePath());
    // The "Chosen=2" at the top of the oversized file is not read.
    EXPECT_EQ(settings.Language(), std::nullopt);

    ASSERT_TRUE(settings.SetCheckBox(QStringLiteral("CheckBox1"), true));
    const qint64 replaced = QFileInfo(FilePath()).size();
    // Under 100 bytes means the replacement holds only the new CheckBox1 value and none of the
    // padding.
    EXPECT_LT(replaced, 100);
    EXPECT_EQ(settings.CheckBox(QStringLiteral("CheckBox1")), true);
    ASSERT_TRUE(settings.SetLanguage(4));
    // Growing by less than 40 bytes for the language shows the second write does not bring any
    // padding back.
    EXPECT_LT(QFileInfo(FilePath()).size(), replaced + 40);
    EXPECT_EQ(settings.Language(), 4);
    EXPECT_EQ(settings.CheckBox(QStringLiteral("CheckBox1")), true);
}

} // namespace
