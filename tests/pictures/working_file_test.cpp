// SPDX-License-Identifier: GPL-3.0-or-later
// NumberText, the one name every user of a working picture file builds, and the working folder
// that keeps the files of one running copy apart from another's.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <system_error>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "pictures/working_file.h"

namespace {

TEST(NumberText, DigitsWithoutPaddingOrGrouping)
{
    struct Case {
        std::int32_t Number;
        const char* Text;
    } const cases[] = {
        { 0, "0" },
        { 7, "7" },
        { 1234, "1234" },
        { 16777215, "16777215" },
        { -5, "-5" },
        { std::numeric_limits<std::int32_t>::max(), "2147483647" },
        { std::numeric_limits<std::int32_t>::min(), "-2147483648" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Number);
        EXPECT_EQ(NumberText(c.Number).toStdString(), c.Text);
    }
}

TEST(WorkingPictureFile, NamedAfterThePictureNumberOnly)
{
    struct Case {
        const char* Folder;
        std::uint32_t Tag;
        const char* Path;
    } const cases[] = {
        { "/tmp/temp_pic/", 0x00000000, "/tmp/temp_pic/0.bmp" },
        { "/tmp/temp_pic", 0x00000005, "/tmp/temp_pic/5.bmp" }, // separator added
        { "/tmp/temp_pic/", 0x23000005, "/tmp/temp_pic/5.bmp" }, // zoom code ignored
        { "/tmp/temp_pic/", 0xF0000005, "/tmp/temp_pic/5.bmp" },
        { "/tmp/temp_pic/", 0x00FFFFFF, "/tmp/temp_pic/16777215.bmp" },
        { "/tmp/temp_pic/", 0x2FFFFFFF, "/tmp/temp_pic/16777215.bmp" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Tag);
        EXPECT_EQ(WorkingPictureFile(QString::fromUtf8(c.Folder), c.Tag).toStdString(), c.Path);
    }
}

} // namespace

namespace {

namespace fs = std::filesystem;

// A folder every working folder test makes its shared folder in.
class WorkingFolderTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(profile_.isValid()); }

    QString Shared() const { return profile_.filePath(QStringLiteral("temp_pic")); }
    QStringList SharedEntries() const
    {
        QStringList entries
            = QDir(Shared()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        entries.sort();
        return entries;
    }

private:
    QTemporaryDir profile_;
};

void WriteText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

QByteArray ReadText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString NameOf(const TWorkingFolder& folder)
{
    return QDir(folder.Path()).dirName();
}

TEST_F(WorkingFolderTest, TwoCopiesNeverShareOrRemoveEachOthersFiles)
{
    auto first = std::make_unique<TWorkingFolder>(Shared());
    auto second = std::make_unique<TWorkingFolder>(Shared());
    ASSERT_TRUE(first->Make()) << first->Error().toStdString();
    ASSERT_TRUE(second->Make()) << second->Error().toStdString();
    EXPECT_NE(first->Path(), second->Path());
    EXPECT_EQ(QFileInfo(QDir::cleanPath(first->Path())).absolutePath(), Shared());
    // The same picture number in each: two files.
    WriteText(first->Path() + QStringLiteral("5.bmp"), "first");
    WriteText(second->Path() + QStringLiteral("5.bmp"), "second");

    // A third copy starting cleans up only what ended copies left.
    {
        TWorkingFolder third(Shared());
        ASSERT_TRUE(third.Make());
        EXPECT_EQ(ReadText(first->Path() + QStringLiteral("5.bmp")), "first");
        EXPECT_EQ(ReadText(second->Path() + QStringLiteral("5.bmp")), "second");
    }

    // One copy ending takes its own folder and lock away, nothing else.
    const QString secondName = NameOf(*second);
    second.reset();
    const QStringList expected = { NameOf(*first), NameOf(*first) + QStringLiteral(".lock") };
    EXPECT_EQ(SharedEntries(), expected);
    EXPECT_EQ(ReadText(first->Path() + QStringLiteral("5.bmp")), "first");
    EXPECT_FALSE(SharedEntries().join(QLatin1Char(' ')).contains(secondName));
}

// A copy in a process of its own that makes its working folder and a file in it, tells its
// folder's name, and then either ends at once without cleaning up (as a crash does) or runs on
// until killed.
struct OTHER_COPY {
    pid_t Pid = -1;
    QString Name;
};

// Whatever way the test ends, no copy is left running.
class TKillOnExit {
public:
    explicit TKillOnExit(pid_t pid)
        : pid_(pid)
    {
    }
    ~TKillOnExit() { Kill(); }
    TKillOnExit(const TKillOnExit&) = delete;
    TKillOnExit& operator=(const TKillOnExit&) = delete;

    // True when the process was running and has now ended.
    bool Kill()
    {
        if (pid_ <= 0)
            return false;
        const bool killed = ::kill(pid_, SIGKILL) == 0 && ::waitpid(pid_, nullptr, 0) == pid_;
        pid_ = -1;
        return killed;
    }

private:
    pid_t pid_;
};

OTHER_COPY StartOtherCopy(const QString& shared, bool keepRunning)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::close(channel[0]);
        // Never destroyed: the process ends as a crashed copy would.
        auto* folder = new TWorkingFolder(shared);
        if (!folder->Make())
            std::_Exit(1);
        QFile file(folder->Path() + QStringLiteral("5.bmp"));
        if (!file.open(QIODevice::WriteOnly) || file.write("other") != 5)
            std::_Exit(1);
        file.close();
        const QByteArray name = QDir(folder->Path()).dirName().toUtf8() + '\n';
        if (::write(channel[1], name.constData(), std::size_t(name.size())) != name.size())
            std::_Exit(1);
        ::close(channel[1]);
        while (keepRunning)
            ::pause();
        std::_Exit(0);
    }
    ::close(channel[1]);
    QByteArray name;
    char buffer[128];
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        name.append(buffer, got);
    ::close(channel[0]);
    return { child, QString::fromUtf8(name.trimmed()) };
}

TEST_F(WorkingFolderTest, WhatEndedCopiesLeftIsRemovedAtStartAndRunningCopiesKeepTheirs)
{
    // The running copy first: a copy that starts removes what ended copies left.
    const OTHER_COPY running = StartOtherCopy(Shared(), true);
    TKillOnExit runningCopy(running.Pid);
    ASSERT_FALSE(running.Name.isEmpty());
    const OTHER_COPY crashed = StartOtherCopy(Shared(), false);
    ASSERT_FALSE(crashed.Name.isEmpty());
    ASSERT_EQ(::waitpid(crashed.Pid, nullptr, 0), crashed.Pid);
    // A clean-up that stopped half-way left a folder without its lock; an older version left its
    // files loose; the user keeps a folder of their own there.
    ASSERT_TRUE(QDir(Shared()).mkdir(QStringLiteral("copy-1-abc")));
    WriteText(Shared() + QStringLiteral("/copy-1-abc/7.bmp"), "left");
    WriteText(Shared() + QStringLiteral("/5.bmp"), "old");
    ASSERT_TRUE(QDir(Shared()).mkdir(QStringLiteral("kept")));
    ASSERT_TRUE(SharedEntries().contains(crashed.Name));

    TWorkingFolder starting(Shared());
    ASSERT_TRUE(starting.Make());

    QStringList expected = { QStringLiteral("5.bmp"), QStringLiteral("kept"), running.Name,
        running.Name + QStringLiteral(".lock"), NameOf(starting),
        NameOf(starting) + QStringLiteral(".lock") };
    expected.sort();
    EXPECT_EQ(SharedEntries(), expected);
    EXPECT_EQ(
        ReadText(Shared() + QLatin1Char('/') + running.Name + QStringLiteral("/5.bmp")), "other");

    // Once the running copy is gone too, the next start removes its folder.
    ASSERT_TRUE(runningCopy.Kill());
    TWorkingFolder next(Shared());
    ASSERT_TRUE(next.Make());
    EXPECT_FALSE(SharedEntries().contains(running.Name));
    EXPECT_FALSE(SharedEntries().contains(running.Name + QStringLiteral(".lock")));
    EXPECT_TRUE(SharedEntries().contains(NameOf(starting)));
}

TEST_F(WorkingFolderTest, AFolderThatCannotBeMadeIsNamedWithTheReason)
{
    const QString missingParent = Shared() + QStringLiteral("/no/such");
    TWorkingFolder folder(missingParent + QStringLiteral("/temp_pic/"));
    EXPECT_FALSE(folder.Make());
    EXPECT_EQ(folder.FailedFolder(),
        QDir::toNativeSeparators(missingParent + QStringLiteral("/temp_pic")));
    EXPECT_EQ(folder.Error().toStdString(), std::system_category().message(ENOENT));
    EXPECT_FALSE(QFileInfo::exists(missingParent));

    // Made once, removed by somebody meanwhile: made again under the same name.
    TWorkingFolder made(Shared());
    ASSERT_TRUE(made.Make());
    const QString path = made.Path();
    ASSERT_TRUE(QDir(path).removeRecursively());
    EXPECT_TRUE(made.Make());
    EXPECT_EQ(made.Path(), path);
    EXPECT_TRUE(QFileInfo(path).isDir());
}

TEST_F(WorkingFolderTest, TheWritableProbeGivesTheSystemsReason)
{
    QString reason;
    EXPECT_FALSE(FolderWritable(Shared() + QStringLiteral("/missing"), &reason));
    EXPECT_EQ(reason.toStdString(), std::system_category().message(ENOENT));
    ASSERT_TRUE(QDir().mkpath(Shared()));
    EXPECT_TRUE(FolderWritable(Shared(), &reason));
    // The probe leaves nothing behind.
    EXPECT_TRUE(SharedEntries().isEmpty());
}

// Two microscopes in one copy number their pictures alike: each has a folder of its own in the
// copy's, and the one's working files never land in the other's.
TEST_F(WorkingFolderTest, EachMicroscopesPicturesHaveAFolderOfTheirOwn)
{
    ASSERT_TRUE(QDir().mkpath(Shared()));
    auto first = std::make_unique<TPictureFolder>();
    TPictureFolder second;
    first->PlaceIn(Shared());
    second.PlaceIn(Shared());
    ASSERT_NE(first->Path(), second.Path());
    for (const TPictureFolder* folder : { first.get(), &second }) {
        EXPECT_TRUE(folder->Path().startsWith(Shared() + QLatin1Char('/')));
        EXPECT_TRUE(QFileInfo(folder->Path()).isDir()) << folder->Path().toStdString();
        EXPECT_EQ(QFileInfo(folder->WorkingPictureFile(5)).absolutePath(),
            QFileInfo(folder->Path() + QStringLiteral("x")).absolutePath());
    }
    EXPECT_NE(first->WorkingPictureFile(5), second.WorkingPictureFile(5));
    EXPECT_NE(first->SnapshotWorkingFile(), second.SnapshotWorkingFile());
    QString problem;
    EXPECT_TRUE(first->Make(&problem)) << problem.toStdString();
    // A folder goes with its microscope, with what is in it; the other stays.
    const QString firstPath = first->Path();
    QFile file(first->WorkingPictureFile(5));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    first.reset();
    EXPECT_FALSE(QFileInfo::exists(firstPath));
    EXPECT_TRUE(QFileInfo(second.Path()).isDir());
}

TEST_F(WorkingFolderTest, APictureFolderIsMadeAgainOrSaysWhyNot)
{
    TPictureFolder pictures;
    // The copy's folder is not there yet: placed now, made once it is.
    pictures.PlaceIn(Shared());
    EXPECT_FALSE(QFileInfo::exists(Shared()));
    QString problem;
    EXPECT_FALSE(pictures.Make(&problem));
    EXPECT_TRUE(problem.contains(QDir::toNativeSeparators(Shared()))) << problem.toStdString();
    EXPECT_TRUE(problem.contains(QString::fromStdString(std::system_category().message(ENOENT))))
        << problem.toStdString();
    ASSERT_TRUE(QDir().mkpath(Shared()));
    ASSERT_TRUE(pictures.Make(&problem)) << problem.toStdString();
    const QString path = pictures.Path();
    EXPECT_TRUE(QFileInfo(path).isDir());
    // Removed by somebody meanwhile: made again under the same name.
    ASSERT_TRUE(QDir(path).removeRecursively());
    EXPECT_TRUE(pictures.Make(&problem)) << problem.toStdString();
    EXPECT_EQ(pictures.Path(), path);
    EXPECT_TRUE(QFileInfo(path).isDir());
}

} // namespace
