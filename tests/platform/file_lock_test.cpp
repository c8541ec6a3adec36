// SPDX-License-Identifier: GPL-3.0-or-later
// The lock that tells a running copy of the program from one that has ended: held by one owner
// at a time, in one process or two, and free again when its process dies without letting go.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#ifndef _WIN32
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "platform/file_lock.h"

namespace {

namespace fs = std::filesystem;
using platform::TFileLock;

class FileLockTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A folder of this test's own: tests run side by side.
        std::random_device random;
        do
            folder_ = fs::path(testing::TempDir()) / ("file_lock_" + std::to_string(random()));
        while (!fs::create_directory(folder_));
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path Path(const char* name) const { return folder_ / name; }

private:
    fs::path folder_;
};

TEST_F(FileLockTest, OneOwnerAtATimeWithinOneProcess)
{
    TFileLock first(Path("copy.lock"));
    ASSERT_TRUE(first.Held()) << first.Error();
    EXPECT_TRUE(first.Error().empty());

    TFileLock second(Path("copy.lock"));
    EXPECT_FALSE(second.Held());
    EXPECT_TRUE(second.HeldElsewhere());
    EXPECT_FALSE(second.Error().empty());

    // Moved, it is still held, and by one owner only.
    TFileLock moved = std::move(first);
    EXPECT_TRUE(moved.Held());
    EXPECT_FALSE(TFileLock(Path("copy.lock")).Held());

    moved.Release();
    EXPECT_TRUE(fs::exists(Path("copy.lock")));
    TFileLock third(Path("copy.lock"));
    EXPECT_TRUE(third.Held());
    third.ReleaseAndRemove();
    EXPECT_FALSE(third.Held());
    EXPECT_FALSE(fs::exists(Path("copy.lock")));
}

TEST_F(FileLockTest, AFileThatCannotBeMadeIsNoLockAndSaysWhy)
{
    const TFileLock lock(Path("missing/copy.lock"));
    EXPECT_FALSE(lock.Held());
    EXPECT_FALSE(lock.HeldElsewhere());
#ifdef _WIN32
    EXPECT_FALSE(lock.Error().empty());
#else
    EXPECT_EQ(lock.Error(), std::system_category().message(ENOENT));
#endif
}

#ifndef _WIN32
// A copy that crashes never lets go itself: the system does it for it.
TEST_F(FileLockTest, AKilledOwnersLockIsFreeAgain)
{
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const fs::path file = Path("copy.lock");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        const TFileLock lock(file);
        const char held = lock.Held() ? '1' : '0';
        if (::write(ready[1], &held, 1) != 1)
            ::_exit(1);
        // Holds the lock until killed.
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char held = 0;
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(held, '1');

    const TFileLock whileAlive(file);
    EXPECT_FALSE(whileAlive.Held());
    EXPECT_TRUE(whileAlive.HeldElsewhere());

    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_TRUE(TFileLock(file).Held());
}
#endif

} // namespace
