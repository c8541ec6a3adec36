// SPDX-License-Identifier: GPL-3.0-or-later
// Runs a check in a child process whose address space may grow only a little beyond what it has:
// a picture that would take more memory fails to get it there instead of taking the machine's.
#pragma once

#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

// The child's exit code: 0 when every check held, else the number of the first that failed.
// Runs only single-threaded code: a fork copies the calling thread alone.
inline ::testing::AssertionResult ExitsCleanlyWithin(
    unsigned long long extraBytes, const std::function<int()>& checks)
{
    const pid_t child = ::fork();
    if (child < 0)
        return ::testing::AssertionFailure() << "fork failed";
    if (child == 0) {
        // /proc/self/statm: the whole address space in pages, first.
        unsigned long long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        const rlim_t limit = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + extraBytes;
        const rlimit cap { limit, limit };
        if (pages == 0 || ::setrlimit(RLIMIT_AS, &cap) != 0)
            ::_exit(100);
        ::_exit(checks());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child)
        return ::testing::AssertionFailure() << "waitpid failed";
    if (WIFSIGNALED(status))
        return ::testing::AssertionFailure() << "the child was killed by signal " << WTERMSIG(status);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return ::testing::AssertionFailure()
            << "check " << WEXITSTATUS(status) << " failed in the child (100: no limit set)";
    return ::testing::AssertionSuccess();
}
