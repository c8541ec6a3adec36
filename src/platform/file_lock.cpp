// SPDX-License-Identifier: GPL-3.0-or-later
// What a lock does alike on every system: it is released when it goes, and moves.
#include "platform/file_lock.h"

#include <utility>

namespace platform {

TFileLock::~TFileLock()
{
    Release();
}

TFileLock::TFileLock(TFileLock&& other) noexcept
    : handle_(std::exchange(other.handle_, NoHandle))
    , file_(std::move(other.file_))
    , error_(std::move(other.error_))
    , heldElsewhere_(other.heldElsewhere_)
{
}

TFileLock& TFileLock::operator=(TFileLock&& other) noexcept
{
    if (this != &other) {
        Release();
        handle_ = std::exchange(other.handle_, NoHandle);
        file_ = std::move(other.file_);
        error_ = std::move(other.error_);
        heldElsewhere_ = other.heldElsewhere_;
    }
    return *this;
}

} // namespace platform
