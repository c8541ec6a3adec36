// SPDX-License-Identifier: GPL-3.0-or-later
// Which folder Loupex reads its data files from: the working folder that holds them, else the
// installed data folder found from the program's own folder.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "ui/data_folder.h"

namespace {

// The installation's own folders, as configured (absolute).
const QString BinDir = QStringLiteral(LOUPEX_TEST_FULL_BINDIR);
// The data files sit in a "loupex" folder under the configured data folder.
const QString DataDir = QStringLiteral(LOUPEX_TEST_FULL_DATADIR "/loupex");

TEST(DataFolder, TheInstalledFolderIsFoundFromTheProgramsFolderWhereverTheTreeLies)
{
    // An empty root tests the configured paths as they are; a staging prefix and a path with a
    // space show that the result moves with the whole tree.
    const QString roots[] = { QString(), QStringLiteral("/tmp/stage"), QStringLiteral("/a b/c") };
    for (const QString& root : roots) {
        SCOPED_TRACE(root.toStdString());
        // The program's folder alone decides the answer: the same root prefix must come out on the
        // data folder.
        EXPECT_EQ(InstalledDataFolder(root + BinDir), root + DataDir);
        // A trailing separator or a dot in the program's folder changes nothing.
        EXPECT_EQ(InstalledDataFolder(root + BinDir + QStringLiteral("/./")), root + DataDir);
    }
}

TEST(DataFolder, TheWorkingFolderWinsWhenItHoldsTheSettings)
{
    // System.ini can be a file, absent, or a folder of that name, which must not count as
    // settings.
    enum class TWorking { WithSettings, Empty, SettingsIsAFolder };
    // EmptyFolder creates the installed folder without its System.ini; Missing does not create it
    // at all.
    enum class TInstalled { WithFiles, EmptyFolder, Missing };
    enum class TChosen { Working, Installed };
    const struct Case {
        const char* What;
        TWorking Working;
        TInstalled Installed;
        TChosen Chosen;
    } cases[] = {
        { "run from its build folder, also installed", TWorking::WithSettings,
            TInstalled::WithFiles, TChosen::Working },
        { "run from its build folder", TWorking::WithSettings, TInstalled::Missing,
            TChosen::Working },
        { "installed, started from elsewhere", TWorking::Empty, TInstalled::WithFiles,
            TChosen::Installed },
        { "installed folder without its files: named in the box", TWorking::Empty,
            TInstalled::EmptyFolder, TChosen::Installed },
        { "a folder, not a settings file", TWorking::SettingsIsAFolder, TInstalled::WithFiles,
            TChosen::Installed },
        { "neither: the working folder is named in the box", TWorking::Empty, TInstalled::Missing,
            TChosen::Working },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        // The working folder's name holds a space, and it sits outside the installed tree.
        const QString working = root.filePath(QStringLiteral("somewhere else"));
        // The program and installed folders are laid out under the temporary root as in the
        // configured install, so ChooseStartFolder can find one from the other.
        const QString program = root.path() + BinDir;
        const QString installed = root.path() + DataDir;
        ASSERT_TRUE(QDir().mkpath(working));
        ASSERT_TRUE(QDir().mkpath(program));
        if (c.Working == TWorking::WithSettings) {
            QFile settings(working + QStringLiteral("/System.ini"));
            ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        } else if (c.Working == TWorking::SettingsIsAFolder) {
            ASSERT_TRUE(QDir().mkpath(working + QStringLiteral("/System.ini")));
        }
        if (c.Installed != TInstalled::Missing) {
            ASSERT_TRUE(QDir().mkpath(installed));
        }
        if (c.Installed == TInstalled::WithFiles) {
            QFile settings(installed + QStringLiteral("/System.ini"));
            ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        }

        // E.g. "neither": the working folder is empty and the installed folder is missing, so the
        // working folder is still the answer.
        const QString expected = c.Chosen == TChosen::Working ? working : installed;
        EXPECT_EQ(ChooseStartFolder(working, program), expected);
    }
}

// The installed data folder is the package's, whichever way a start reached it; a copy of the
// files anywhere else is the user's own.
TEST(DataFolder, OnlyTheInstalledFolderCountsAsInstalled)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString program = root.path() + BinDir;
    const QString installed = root.path() + DataDir;
    const QString copy = root.filePath(QStringLiteral("my copy"));
    for (const QString& folder : { program, installed, copy })
        ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(IsInstalledDataFolder(installed, program));
    // A ".." that leads back into the same folder, plus a trailing separator, must still count as
    // the installed folder.
    EXPECT_TRUE(IsInstalledDataFolder(installed + QStringLiteral("/../loupex/"), program));
    EXPECT_FALSE(IsInstalledDataFolder(copy, program));
    // The program's own folder exists but is not the data folder.
    EXPECT_FALSE(IsInstalledDataFolder(program, program));
}

} // namespace
