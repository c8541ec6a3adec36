// SPDX-License-Identifier: GPL-3.0-or-later
// The system calls WriteFileWhole makes on POSIX systems, in a table the tests replace to make
// each step fail as a full disk, a lost device or a busy file system would.
#pragma once

#include <sys/types.h>

namespace platform {

struct FILE_OPERATIONS {
    int (*Open)(const char* path, int flags, mode_t mode);
    ssize_t (*Write)(int fd, const void* data, size_t size);
    off_t (*Seek)(int fd, off_t offset, int whence);
    int (*Sync)(int fd);
    int (*Close)(int fd);
    int (*Rename)(const char* from, const char* to);
    // rename that fails with EEXIST rather than replace; EINVAL or ENOSYS where the file system
    // or the kernel cannot.
    int (*RenameNoReplace)(const char* from, const char* to);
    int (*Link)(const char* from, const char* to);
    int (*Unlink)(const char* path);
};

// The system's own calls.
const FILE_OPERATIONS& SystemFileOperations();

// What WriteFileWhole and TGrowingFile call: the system's calls unless a test put others in. The
// file system is the process's, so its seam is one for the process too. Not guarded: a test changes
// it only while no write runs.
extern FILE_OPERATIONS FileOperations;

} // namespace platform
