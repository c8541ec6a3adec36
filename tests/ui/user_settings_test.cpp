// The per-user settings file: what comes back at the next start, and what an edited or broken
// file gives (nothing, so the usual choice stands).
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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

TEST_F(UserSettingsTest, WhatIsWrittenComesBack)
{
    // Written by one, read by another, as at the next start.
    const QString nested = QFileInfo(FilePath()).absolutePath() + QStringLiteral("/new/Loupex.ini");
    {
        TUserSettings settings(nested);
        EXPECT_TRUE(settings.SetLanguage(5));
        EXPECT_TRUE(
            settings.SetDialogFolder(QStringLiteral("SaveDialog1"), QStringLiteral("/a, b/ç")));
        EXPECT_TRUE(
            settings.SetDialogFolder(QStringLiteral("OpenPictureDialog1"), QStringLiteral("/c")));
        EXPECT_TRUE(settings.SetCheckBox(QStringLiteral("CheckBox1"), true));
        EXPECT_TRUE(settings.SetCheckBox(QStringLiteral("CheckBox2"), false));
        EXPECT_TRUE(settings.SetTimeLapseFolder(QStringLiteral("/d/ü, e")));
    }
    const TUserSettings settings(nested);
    EXPECT_EQ(settings.Language(), 5);
    EXPECT_EQ(settings.DialogFolder(QStringLiteral("SaveDialog1")), QStringLiteral("/a, b/ç"));
    EXPECT_EQ(settings.DialogFolder(QStringLiteral("OpenPictureDialog1")), QStringLiteral("/c"));
    EXPECT_EQ(settings.DialogFolder(QStringLiteral("SavePictureDialog1")), QString());
    EXPECT_EQ(settings.CheckBox(QStringLiteral("CheckBox1")), true);
    EXPECT_EQ(settings.CheckBox(QStringLiteral("CheckBox2")), false);
    EXPECT_EQ(settings.TimeLapseFolder(), QStringLiteral("/d/ü, e"));
}

TEST_F(UserSettingsTest, ValuesLoupexNeverWritesReadAsNothing)
{
    static const char Junk[] = "\xff\xfe\x00[Lang\x01uage]\nChosen\x00=2\n";
    struct Case {
        const char* What;
        QByteArray Content;
    } const cases[] = {
        { "no file", {} },
        { "empty values", "[Language]\nChosen=\n[Overlays]\nCheckBox1=\n" },
        { "not numbers", "[Language]\nChosen=ja\n[Overlays]\nCheckBox1=yes\n" },
        { "no language", "[Language]\nChosen=6\n[Overlays]\nCheckBox1=1\n" },
        { "negative", "[Language]\nChosen=-1\n" },
        { "lists", "[Language]\nChosen=1, 2\n[Overlays]\nCheckBox1=true, false\n" },
        { "binary junk", QByteArray(Junk, sizeof Junk - 1) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        QFile::remove(FilePath());
        if (!c.Content.isNull())
            WriteFile(c.Content);
        const TUserSettings settings(FilePath());
        EXPECT_EQ(settings.Language(), std::nullopt);
        EXPECT_EQ(settings.CheckBox(QStringLiteral("CheckBox1")), std::nullopt);
    }
}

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
    TEnvironmentGuard::Set("XDG_CONFIG_HOME", config.toUtf8().constData());
    QCoreApplication::setApplicationName(QStringLiteral("Loupex"));
    EXPECT_EQ(TUserSettings::DefaultPath(), config + QStringLiteral("/Loupex/Loupex.ini"));
}

TEST_F(UserSettingsTest, ABrokenFileTakesTheNextChoice)
{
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

TEST_F(UserSettingsTest, AFileThatCannotBeWrittenSaysSo)
{
    // A folder where the file should be.
    ASSERT_TRUE(QDir().mkpath(FilePath()));
    TUserSettings settings(FilePath());
    EXPECT_FALSE(settings.SetLanguage(2));
    EXPECT_EQ(settings.Language(), std::nullopt);
}

} // namespace
