// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/file_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <system_error>
#include <unistd.h>

#include <utility>

namespace platform {

TFileLock::TFileLock(const std::filesystem::path& file)
    : file_(file)
{
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        error_ = std::system_category().message(errno);
        return;
    }
    // flock, not fcntl: an fcntl lock belongs to the process, so a second lock in the same
    // process would be granted, and closing any descriptor of the file would drop it.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        heldElsewhere_ = error == EWOULDBLOCK;
        error_ = std::system_category().message(error);
        ::close(fd);
        return;
    }
    handle_ = fd;
}

void TFileLock::ReleaseAndRemove()
{
    if (Held())
        ::unlink(file_.c_str());
    Release();
}

void TFileLock::Release()
{
    if (!Held())
        return;
    ::close(int(handle_));
    handle_ = NoHandle;
}

} // namespace platform
