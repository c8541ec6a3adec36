// SPDX-License-Identifier: GPL-3.0-or-later
// Writing a file whole: whatever step fails, the old file stays as it was, no temporary file is
// left, and the one result names the step and the system's reason. Failures come from the kernel
// where it can make them without special rights (the file size limit, a read-only folder) and
// from replaced system calls where it cannot (a full disk, a failed sync or close).
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/file_write.h"
#include "platform/file_write_posix.h"

namespace {

namespace fs = std::filesystem;
using platform::FILE_WRITE_RESULT;
using platform::FileOperations;
using platform::TExisting;
using platform::TWriteError;
using platform::TWriteStep;
using platform::WriteFileWhole;

std::vector<std::uint8_t> Bytes(const std::string& text)
{
    return { text.begin(), text.end() };
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
}

void MakeFile(const fs::path& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

std::set<std::string> Names(const fs::path& folder)
{
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

std::string Reason(int error)
{
    return std::system_category().message(error);
}

// A folder of its own, which every user may enter (a test below drops to another user), and the
// system calls back as they were.
class FileWriteTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = testing::TempDir() + "file_write_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        fs::permissions(folder_, fs::perms(0755));
    }
    void TearDown() override
    {
        FileOperations = platform::SystemFileOperations();
        std::error_code error;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder_, error))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, error);
        fs::remove_all(folder_, error);
    }

    fs::path Path(const std::string& name) const { return folder_ / name; }
    const fs::path& Folder() const { return folder_; }

private:
    fs::path folder_;
};

TEST_F(FileWriteTest, WritesANewFileAndReplacesAnOldOneKeepingItsPermissions)
{
    const fs::path target = Path("picture.jpg");
    const mode_t oldMask = ::umask(022);
    ASSERT_TRUE(WriteFileWhole(target, Bytes("first")));
    EXPECT_EQ(ReadFile(target), "first");
    // As any new file: 0666 less the umask.
    EXPECT_EQ(fs::status(target).permissions(), fs::perms(0644));

    fs::permissions(target, fs::perms(0600));
    ASSERT_TRUE(WriteFileWhole(target, Bytes("second, longer")));
    EXPECT_EQ(ReadFile(target), "second, longer");
    EXPECT_EQ(fs::status(target).permissions(), fs::perms(0600));
    ::umask(oldMask);

    // Through a link: the file it points to takes the bytes, the link stays a link.
    const fs::path link = Path("link.jpg");
    fs::create_symlink(target, link);
    ASSERT_TRUE(WriteFileWhole(link, Bytes("third")));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadFile(target), "third");

    // Nothing at all is a file too.
    ASSERT_TRUE(WriteFileWhole(Path("empty"), {}));
    EXPECT_EQ(fs::file_size(Path("empty")), 0u);
    EXPECT_EQ(Names(Folder()), (std::set<std::string> { "picture.jpg", "link.jpg", "empty" }));
}

// Calls that stand in for the system's: each fails the way a full disk or a busy file system
// makes it fail, or gets in the way between two steps.
int Failed(int error)
{
    errno = error;
    return -1;
}
int OpenDenied(const char*, int, mode_t)
{
    return Failed(EACCES);
}
// Takes a part, then finds the disk full.
ssize_t WriteUntilFull(int fd, const void* data, size_t size)
{
    static bool full = false;
    if (full) {
        full = false;
        errno = ENOSPC;
        return -1;
    }
    full = true;
    return ::write(fd, data, std::min<size_t>(size, 3));
}
int SyncFails(int)
{
    return Failed(EIO);
}
// The descriptor goes whatever close says.
int CloseFails(int fd)
{
    ::close(fd);
    return Failed(EIO);
}
int RenameFails(const char*, const char*)
{
    return Failed(EIO);
}
// Somebody cleaning the folder takes the temporary file away.
int RenameAfterTheTemporaryWentAway(const char* from, const char* to)
{
    ::unlink(from);
    return platform::SystemFileOperations().Rename(from, to);
}
int RenameNoReplaceAfterTheTemporaryWentAway(const char* from, const char* to)
{
    ::unlink(from);
    return platform::SystemFileOperations().RenameNoReplace(from, to);
}
// Somebody replaces the file with a folder of that name.
int RenameAfterAFolderTookTheName(const char* from, const char* to)
{
    ::unlink(to);
    ::mkdir(to, 0755);
    return platform::SystemFileOperations().Rename(from, to);
}

struct FAILURE_CASE {
    const char* What;
    void (*Install)();
    TWriteStep Step;
    TWriteError Kind;
    int Errno;
};

const FAILURE_CASE FailureCases[] = {
    { "the temporary file cannot be made", [] { FileOperations.Open = OpenDenied; },
        TWriteStep::CreateTemporary, TWriteError::Permission, EACCES },
    { "the disk is full after a few bytes", [] { FileOperations.Write = WriteUntilFull; },
        TWriteStep::Write, TWriteError::NoSpace, ENOSPC },
    { "the data does not reach the disk", [] { FileOperations.Sync = SyncFails; }, TWriteStep::Sync,
        TWriteError::Other, EIO },
    { "close reports a lost write", [] { FileOperations.Close = CloseFails; }, TWriteStep::Close,
        TWriteError::Other, EIO },
    { "the new file cannot take the name",
        [] {
            FileOperations.Rename = RenameFails;
            FileOperations.RenameNoReplace = RenameFails;
        },
        TWriteStep::Rename, TWriteError::Other, EIO },
    { "the temporary file is removed under it",
        [] {
            FileOperations.Rename = RenameAfterTheTemporaryWentAway;
            FileOperations.RenameNoReplace = RenameNoReplaceAfterTheTemporaryWentAway;
        },
        TWriteStep::Rename, TWriteError::Other, ENOENT },
};

TEST_F(FileWriteTest, AFailedStepKeepsTheOldFileAndLeavesNoTemporaryFile)
{
    const std::string old(64, 'o');
    const std::vector<std::uint8_t> bytes(8192, 'n');
    for (const FAILURE_CASE& c : FailureCases) {
        for (const TExisting existing : { TExisting::Replace, TExisting::Keep }) {
            SCOPED_TRACE(c.What);
            SCOPED_TRACE(existing == TExisting::Replace ? "replacing" : "claiming a new name");
            fs::remove_all(Path("picture.jpg"));
            if (existing == TExisting::Replace)
                MakeFile(Path("picture.jpg"), old);
            c.Install();

            const FILE_WRITE_RESULT result = WriteFileWhole(Path("picture.jpg"), bytes, existing);
            FileOperations = platform::SystemFileOperations();

            EXPECT_FALSE(result);
            EXPECT_EQ(result.Step, c.Step);
            EXPECT_EQ(result.Kind, c.Kind);
            EXPECT_EQ(result.Reason, Reason(c.Errno));
            if (existing == TExisting::Replace) {
                EXPECT_EQ(ReadFile(Path("picture.jpg")), old);
                EXPECT_EQ(Names(Folder()), std::set<std::string> { "picture.jpg" });
            } else {
                EXPECT_TRUE(Names(Folder()).empty());
            }
        }
    }
}

TEST_F(FileWriteTest, AFolderThatTakesTheNameMeanwhileStaysAndTheTemporaryFileGoes)
{
    MakeFile(Path("picture.jpg"), "old");
    FileOperations.Rename = RenameAfterAFolderTookTheName;
    const FILE_WRITE_RESULT result = WriteFileWhole(Path("picture.jpg"), Bytes("new"));
    FileOperations = platform::SystemFileOperations();
    EXPECT_FALSE(result);
    EXPECT_EQ(result.Step, TWriteStep::Rename);
    EXPECT_EQ(result.Reason, Reason(EISDIR));
    EXPECT_TRUE(fs::is_directory(Path("picture.jpg")));
    EXPECT_EQ(Names(Folder()), std::set<std::string> { "picture.jpg" });
}

// Interrupted calls and short writes are a normal part of writing; the file comes out whole.
ssize_t WriteOneByteOrInterrupted(int fd, const void* data, size_t size)
{
    static bool interrupt = true;
    interrupt = !interrupt;
    if (interrupt) {
        errno = EINTR;
        return -1;
    }
    return ::write(fd, data, std::min<size_t>(size, 1));
}

TEST_F(FileWriteTest, ShortAndInterruptedWritesStillWriteEverything)
{
    FileOperations.Write = WriteOneByteOrInterrupted;
    std::string content;
    for (int i = 0; i < 300; ++i)
        content += char('a' + i % 26);
    ASSERT_TRUE(WriteFileWhole(Path("picture.jpg"), Bytes(content)));
    EXPECT_EQ(ReadFile(Path("picture.jpg")), content);
}

// The kernel's own refusal: over the process's file size limit write() fails with EFBIG (once
// SIGXFSZ no longer ends the process), as it fails with ENOSPC on a full disk.
TEST_F(FileWriteTest, TheFileSizeLimitLeavesTheOldFileWhole)
{
    const std::string old(64, 'o');
    MakeFile(Path("picture.jpg"), old);
    rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);

    const FILE_WRITE_RESULT replaced
        = WriteFileWhole(Path("picture.jpg"), std::vector<std::uint8_t>(65536, 'n'));
    const FILE_WRITE_RESULT claimed
        = WriteFileWhole(Path("other.jpg"), std::vector<std::uint8_t>(65536, 'n'), TExisting::Keep);

    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
    std::signal(SIGXFSZ, oldHandler);
    for (const FILE_WRITE_RESULT& result : { replaced, claimed }) {
        EXPECT_FALSE(result);
        EXPECT_EQ(result.Step, TWriteStep::Write);
        EXPECT_EQ(result.Kind, TWriteError::NoSpace);
        EXPECT_EQ(result.Reason, Reason(EFBIG));
    }
    EXPECT_EQ(ReadFile(Path("picture.jpg")), old);
    EXPECT_EQ(Names(Folder()), std::set<std::string> { "picture.jpg" });
}

// What a write in a folder it may not write to did, told by a process that folder permissions
// apply to.
struct UNPRIVILEGED_WRITE {
    bool FileWritable = false; // a write into the old file itself would have worked
    bool FolderWritable = true;
    FILE_WRITE_RESULT Result;
};

UNPRIVILEGED_WRITE WriteInReadOnlyFolder(const fs::path& target, TExisting existing)
{
    const auto attempt = [&target, existing] {
        UNPRIVILEGED_WRITE seen;
        seen.FileWritable = ::access(target.c_str(), W_OK) == 0;
        seen.FolderWritable = ::access(target.parent_path().c_str(), W_OK) == 0;
        seen.Result = WriteFileWhole(target, std::vector<std::uint8_t>(8192, 'n'), existing);
        return seen;
    };
    if (::geteuid() != 0)
        return attempt();
    // Root writes into any folder: the attempt runs in a child that has become nobody.
    int channel[2];
    if (::pipe(channel) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        const UNPRIVILEGED_WRITE seen = attempt();
        const std::string report = std::string(seen.FileWritable ? "1" : "0")
            + (seen.FolderWritable ? "1" : "0") + char('0' + int(seen.Result.Kind))
            + char('0' + int(seen.Result.Step)) + seen.Result.Reason;
        const bool sent
            = ::write(channel[1], report.data(), report.size()) == ssize_t(report.size());
        ::_exit(sent ? 0 : 3);
    }
    ::close(channel[1]);
    std::string report;
    char buffer[256];
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, std::size_t(got));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the child could not become an unprivileged user";
    UNPRIVILEGED_WRITE seen;
    if (report.size() < 4)
        return seen;
    seen.FileWritable = report[0] == '1';
    seen.FolderWritable = report[1] == '1';
    seen.Result.Kind = TWriteError(report[2] - '0');
    seen.Result.Step = TWriteStep(report[3] - '0');
    seen.Result.Reason = report.substr(4);
    return seen;
}

// A file the user may write in a folder the user may not: the file is never written in place
// (which a full disk or a crash would leave cut off), and nothing new appears beside it.
TEST_F(FileWriteTest, AReadOnlyFolderIsReportedAndItsWritableFileStaysWhole)
{
    const fs::path folder = Path("read-only");
    fs::create_directory(folder);
    const fs::path target = folder / "picture.jpg";
    const std::string old(64, 'o');
    MakeFile(target, old);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
    }
    fs::permissions(target, fs::perms(0644));
    fs::permissions(folder, fs::perms(0555));

    for (const TExisting existing : { TExisting::Replace, TExisting::Keep }) {
        SCOPED_TRACE(existing == TExisting::Replace ? "replacing" : "claiming a new name");
        const fs::path written = existing == TExisting::Replace ? target : folder / "new.jpg";
        const UNPRIVILEGED_WRITE seen = WriteInReadOnlyFolder(written, existing);
        if (existing == TExisting::Replace) {
            EXPECT_TRUE(seen.FileWritable);
        }
        EXPECT_FALSE(seen.FolderWritable);
        EXPECT_EQ(seen.Result.Kind, TWriteError::Permission);
        EXPECT_EQ(seen.Result.Step, TWriteStep::CreateTemporary);
        EXPECT_EQ(seen.Result.Reason, Reason(EACCES));
        EXPECT_EQ(ReadFile(target), old);
        EXPECT_EQ(Names(folder), std::set<std::string> { "picture.jpg" });
    }
}

// Keep claims the name by the write itself, through whichever way the file system offers: a
// rename that refuses to replace, else a second link, else an empty file made exclusively.
int NoRenameNoReplace(const char*, const char*)
{
    return Failed(EINVAL);
}
int NoLinks(const char*, const char*)
{
    return Failed(EPERM);
}

struct CLAIM_WAY {
    const char* What;
    void (*Install)();
};

const CLAIM_WAY ClaimWays[] = {
    { "a rename that does not replace", [] {} },
    { "a second link", [] { FileOperations.RenameNoReplace = NoRenameNoReplace; } },
    { "an empty file made exclusively",
        [] {
            FileOperations.RenameNoReplace = NoRenameNoReplace;
            FileOperations.Link = NoLinks;
        } },
};

TEST_F(FileWriteTest, KeepNeverReplacesAFile)
{
    for (const CLAIM_WAY& way : ClaimWays) {
        SCOPED_TRACE(way.What);
        fs::remove(Path("picture.jpg"));
        fs::remove(Path("dangling.jpg"));
        MakeFile(Path("picture.jpg"), "old");
        fs::create_symlink(Path("nowhere"), Path("dangling.jpg"));
        way.Install();

        const FILE_WRITE_RESULT taken
            = WriteFileWhole(Path("picture.jpg"), Bytes("new"), TExisting::Keep);
        const FILE_WRITE_RESULT linked
            = WriteFileWhole(Path("dangling.jpg"), Bytes("new"), TExisting::Keep);
        const FILE_WRITE_RESULT free
            = WriteFileWhole(Path("free.jpg"), Bytes("new"), TExisting::Keep);
        FileOperations = platform::SystemFileOperations();

        for (const FILE_WRITE_RESULT& result : { taken, linked }) {
            EXPECT_EQ(result.Kind, TWriteError::Exists);
            EXPECT_EQ(result.Step, TWriteStep::Rename);
            EXPECT_EQ(result.Reason, Reason(EEXIST));
        }
        EXPECT_EQ(ReadFile(Path("picture.jpg")), "old");
        EXPECT_TRUE(fs::is_symlink(Path("dangling.jpg")));
        ASSERT_TRUE(free);
        EXPECT_EQ(ReadFile(Path("free.jpg")), "new");
        EXPECT_EQ(
            Names(Folder()), (std::set<std::string> { "picture.jpg", "dangling.jpg", "free.jpg" }));
        fs::remove(Path("free.jpg"));
    }
}

// Two time-lapses into one folder want the same names at the same moments; each takes the next
// free one when its first choice is gone. No picture replaces another.
TEST_F(FileWriteTest, TwoWritersClaimingTheSameNamesLoseNoFile)
{
    constexpr int PicturesEach = 60;
    for (const CLAIM_WAY& way : ClaimWays) {
        SCOPED_TRACE(way.What);
        const fs::path folder = Path(std::to_string(&way - ClaimWays));
        fs::create_directory(folder);
        way.Install();
        const auto writer = [&folder](char who) {
            for (int picture = 0; picture < PicturesEach; ++picture) {
                const std::string stem = "P" + std::to_string(picture / 3);
                const std::vector<std::uint8_t> content = Bytes(who + std::to_string(picture));
                for (int suffix = 1;; ++suffix) {
                    const std::string name
                        = stem + (suffix == 1 ? "" : "_" + std::to_string(suffix)) + ".jpg";
                    const FILE_WRITE_RESULT result = WriteFileWhole(
                        folder / name, content, TExisting::Keep, platform::TDurability::Unsynced);
                    if (result.Kind != TWriteError::Exists) {
                        ASSERT_TRUE(result) << result.Reason;
                        break;
                    }
                }
            }
        };
        std::thread first(writer, 'a');
        std::thread second(writer, 'b');
        first.join();
        second.join();
        FileOperations = platform::SystemFileOperations();

        std::multiset<std::string> contents;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder))
            contents.insert(ReadFile(entry.path()));
        std::multiset<std::string> expected;
        for (int picture = 0; picture < PicturesEach; ++picture)
            for (const char who : { 'a', 'b' })
                expected.insert(who + std::to_string(picture));
        EXPECT_EQ(contents, expected);
    }
}

} // namespace
