// SPDX-License-Identifier: GPL-3.0-or-later
// A lock on a file that the system itself lets go of when the process ends, however it ends: a
// crashed process holds no lock, so a lock that can be taken tells that its owner is gone.
// One .cpp per OS.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace platform {

class TFileLock {
public:
    TFileLock() = default;
    // Opens file, creating it when missing, and tries once to lock it: never waits. Two locks
    // on one file exclude each other within one process too.
    explicit TFileLock(const std::filesystem::path& file);
    ~TFileLock();
    TFileLock(TFileLock&& other) noexcept;
    TFileLock& operator=(TFileLock&& other) noexcept;
    TFileLock(const TFileLock&) = delete;
    TFileLock& operator=(const TFileLock&) = delete;

    bool Held() const { return handle_ != NoHandle; }
    // The system's words for why the lock is not held; empty when it is.
    const std::string& Error() const { return error_; }
    // Busy when the lock is held elsewhere (rather than the file being unusable).
    bool HeldElsewhere() const { return heldElsewhere_; }

    // Deletes the file and lets go of the lock. On POSIX systems the file goes while still
    // locked, so nobody takes the lock of a file on its way out.
    void ReleaseAndRemove();
    void Release();

private:
    // A POSIX file descriptor or a Windows HANDLE.
    static constexpr std::intptr_t NoHandle = -1;
    std::intptr_t handle_ = NoHandle;
    std::filesystem::path file_;
    std::string error_;
    bool heldElsewhere_ = false;
};

} // namespace platform
