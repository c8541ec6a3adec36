// SPDX-License-Identifier: GPL-3.0-or-later
#include "pty.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Leaves error alone when the caller passed none; it reads errno, so it must run straight after
// the failing call.
void SetError(std::string* error, const char* what)
{
    if (error)
        *error = std::string(what) + ": " + std::strerror(errno);
}

} // namespace

std::unique_ptr<TPty> TPty::Open(std::string* error)
{
    std::unique_ptr<TPty> pty(new TPty);
    pty->master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (pty->master_ < 0) {
        SetError(error, "posix_openpt");
        return nullptr;
    }
    // Either call failing gets the same message. Returning null destroys pty, and its destructor
    // closes the master already opened.
    if (::grantpt(pty->master_) != 0 || ::unlockpt(pty->master_) != 0) {
        SetError(error, "unlockpt");
        return nullptr;
    }
    const char* name = ::ptsname(pty->master_);
    if (!name) {
        SetError(error, "ptsname");
        return nullptr;
    }
    pty->slavePath_ = name;
    // The runner uses this descriptor to count unread bytes, and the raw settings below are
    // applied through it.
    pty->slaveKeepAlive_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (pty->slaveKeepAlive_ < 0) {
        SetError(error, "open slave");
        return nullptr;
    }
    // Raw from the start, so nothing the device writes before the host opens is echoed back.
    termios tio {};
    // If the attributes cannot be read, the line keeps its default mode and no error is reported.
    if (::tcgetattr(pty->slaveKeepAlive_, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(pty->slaveKeepAlive_, TCSANOW, &tio);
    }
    return pty;
}

TPty::~TPty()
{
    HangUp();
}

bool TPty::LinkAt(const std::string& path, std::string* error)
{
    ::unlink(path.c_str());
    // The unlink above removes whatever is at path, so a link left by an earlier run does not make
    // symlink fail.
    if (::symlink(slavePath_.c_str(), path.c_str()) != 0) {
        SetError(error, "symlink");
        return false;
    }
    linkPath_ = path;
    return true;
}

std::size_t TPty::UnreadByHost() const
{
    int queued = 0;
    // FIONREAD on the slave counts bytes waiting on the host's side. A closed slave or a failed
    // ioctl reads as 0, which the runner takes as drained.
    if (slaveKeepAlive_ < 0 || ::ioctl(slaveKeepAlive_, FIONREAD, &queued) != 0 || queued < 0)
        return 0;
    return static_cast<std::size_t>(queued);
}

void TPty::HangUp()
{
    if (!linkPath_.empty()) {
        ::unlink(linkPath_.c_str());
        linkPath_.clear();
    }
    // Each descriptor is set to -1 once closed, so the destructor's call after an explicit hang-up
    // closes nothing twice.
    if (slaveKeepAlive_ >= 0) {
        ::close(slaveKeepAlive_);
        slaveKeepAlive_ = -1;
    }
    if (master_ >= 0) {
        ::close(master_);
        master_ = -1;
    }
}
