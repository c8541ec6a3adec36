#include "platform/file_write.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <random>

#include "platform/system_message_win.h"

namespace platform {

namespace {

TWriteError ErrorKind(DWORD error)
{
    switch (error) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return TWriteError::Exists;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return TWriteError::NoSpace;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return TWriteError::Permission;
    default:
        return TWriteError::Other;
    }
}

FILE_WRITE_RESULT Failure(TWriteStep step, DWORD error)
{
    return { ErrorKind(error), step, SystemMessage(error) };
}

std::filesystem::path TemporaryName(const std::filesystem::path& target)
{
    static const unsigned processRandom = std::random_device {}();
    static std::atomic<unsigned> counter { 0 };
    std::wstring name = target.filename().wstring().substr(0, 160);
    wchar_t suffix[64];
    std::swprintf(suffix, 64, L".%lu-%x-%u.tmp", static_cast<unsigned long>(GetCurrentProcessId()),
        processRandom, counter.fetch_add(1));
    return target.parent_path() / (L"~" + name + suffix);
}

HANDLE CreateTemporary(const std::filesystem::path& target, std::filesystem::path& temporary)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = TemporaryName(target);
        const HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
            FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS)
            return file;
    }
    SetLastError(ERROR_BUSY);
    return INVALID_HANDLE_VALUE;
}

bool WriteAll(HANDLE file, std::span<const std::uint8_t> bytes)
{
    constexpr std::size_t MaxChunk = std::size_t(1) << 30;
    while (!bytes.empty()) {
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), static_cast<DWORD>(std::min(bytes.size(), MaxChunk)),
                &written, nullptr))
            return false;
        if (written == 0) {
            SetLastError(ERROR_DISK_FULL);
            return false;
        }
        bytes = bytes.subspan(written);
    }
    return true;
}

} // namespace

FILE_WRITE_RESULT WriteFileWhole(const std::filesystem::path& target,
    std::span<const std::uint8_t> bytes, TExisting existing, TDurability durability)
{
    std::filesystem::path temporary;
    const HANDLE file = CreateTemporary(target, temporary);
    if (file == INVALID_HANDLE_VALUE)
        return Failure(TWriteStep::CreateTemporary, GetLastError());
    const auto fail = [&temporary](TWriteStep step, DWORD error) {
        DeleteFileW(temporary.c_str());
        return Failure(step, error);
    };
    if (!WriteAll(file, bytes)) {
        const DWORD error = GetLastError();
        CloseHandle(file);
        return fail(TWriteStep::Write, error);
    }
    if (durability == TDurability::Synced && !FlushFileBuffers(file)) {
        const DWORD error = GetLastError();
        CloseHandle(file);
        return fail(TWriteStep::Sync, error);
    }
    if (!CloseHandle(file))
        return fail(TWriteStep::Close, GetLastError());
    // Without MOVEFILE_REPLACE_EXISTING the move fails on a file of that name: the claim of Keep.
    // Through the same volume a move is a rename, so the name changes in one step.
    DWORD flags = durability == TDurability::Synced ? MOVEFILE_WRITE_THROUGH : 0;
    if (existing == TExisting::Replace)
        flags |= MOVEFILE_REPLACE_EXISTING;
    if (!MoveFileExW(temporary.c_str(), target.c_str(), flags))
        return fail(TWriteStep::Rename, GetLastError());
    return {};
}

} // namespace platform
