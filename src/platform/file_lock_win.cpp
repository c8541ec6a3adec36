// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/file_lock.h"

#include <windows.h>

#include <utility>

#include "platform/system_message_win.h"

namespace platform {

TFileLock::TFileLock(const std::filesystem::path& file)
    : file_(file)
{
    // Opened without sharing: while this handle is open nobody else opens the file, and the
    // system closes it when the process ends.
    const HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        heldElsewhere_ = error == ERROR_SHARING_VIOLATION;
        error_ = SystemMessage(error);
        return;
    }
    handle_ = reinterpret_cast<std::intptr_t>(handle);
}

void TFileLock::ReleaseAndRemove()
{
    // An open file without delete sharing cannot be deleted: closed first.
    const bool held = Held();
    Release();
    if (held)
        DeleteFileW(file_.c_str());
}

void TFileLock::Release()
{
    if (!Held())
        return;
    CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = NoHandle;
}

} // namespace platform
