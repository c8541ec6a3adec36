// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/file_write.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <random>

#include "platform/system_message_win.h"

namespace platform {

namespace {

// Maps a Win32 error code to the kinds callers act on. A sharing or lock violation, where another
// handle holds the file, is reported as Permission. Any code not listed, such as the ERROR_BUSY
// set by CreateTemporary, becomes Other.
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

// Pairs the mapped kind with the step and the system's message for the same code, so Reason
// carries the system's own words.
FILE_WRITE_RESULT Failure(TWriteStep step, DWORD error)
{
    return { ErrorKind(error), step, SystemMessage(error) };
}

// Builds a name beside the target from "~", at most 160 characters of the target's file name, the
// process id, a random number drawn once per process and a counter. For example, "a.bin" in
// process 1234 gives "~a.bin.1234-<hex>-0.tmp", and the next call ends in "-1". The counter is
// atomic, so threads calling at once get different names.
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

// Tries up to 100 names. CREATE_NEW fails with ERROR_FILE_EXISTS when a name is taken, and only
// that error leads to another try. Share mode 0 keeps every other open of the file out while this
// handle lives.
HANDLE CreateTemporary(const std::filesystem::path& target, std::filesystem::path& temporary)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = TemporaryName(target);
        const HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
            FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS)
            return file;
    }
    // ERROR_BUSY rather than ERROR_FILE_EXISTS, which ErrorKind would report as Exists as though
    // the target were there.
    SetLastError(ERROR_BUSY);
    return INVALID_HANDLE_VALUE;
}

// Writes in chunks of at most 2^30 bytes so each count fits the DWORD that WriteFile takes; 3 GiB
// goes as three 1 GiB calls. On false the thread's last error says why.
bool WriteAll(HANDLE file, std::span<const std::uint8_t> bytes)
{
    constexpr std::size_t MaxChunk = std::size_t(1) << 30;
    while (!bytes.empty()) {
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), static_cast<DWORD>(std::min(bytes.size(), MaxChunk)),
                &written, nullptr))
            return false;
        // A call that succeeds yet writes nothing counts as a full disk, which also keeps the loop
        // from spinning forever.
        if (written == 0) {
            SetLastError(ERROR_DISK_FULL);
            return false;
        }
        bytes = bytes.subspan(written);
    }
    return true;
}

} // namespace

// Order: create the temporary file, write, flush when Synced, close, then move it onto target.
// Every failure before the move deletes the temporary, so the target is untouched.
FILE_WRITE_RESULT WriteFileWhole(const std::filesystem::path& target,
    std::span<const std::uint8_t> bytes, TExisting existing, TDurability durability)
{
    std::filesystem::path temporary;
    const HANDLE file = CreateTemporary(target, temporary);
    if (file == INVALID_HANDLE_VALUE)
        return Failure(TWriteStep::CreateTemporary, GetLastError());
    // Callers close the handle before calling fail: the file was opened with no sharing, so
    // DeleteFileW could not remove it while the handle is open.
    const auto fail = [&temporary](TWriteStep step, DWORD error) {
        DeleteFileW(temporary.c_str());
        return Failure(step, error);
    };
    if (!WriteAll(file, bytes)) {
        // The error is read before CloseHandle, which may overwrite the thread's last error.
        const DWORD error = GetLastError();
        CloseHandle(file);
        return fail(TWriteStep::Write, error);
    }
    if (durability == TDurability::Synced && !FlushFileBuffers(file)) {
        const DWORD error = GetLastError();
        CloseHandle(file);
        return fail(TWriteStep::Sync, error);
    }
    // After a failed CloseHandle the handle is not closed again; only the temporary file is
    // deleted.
    if (!CloseHandle(file))
        return fail(TWriteStep::Close, GetLastError());
    // Without MOVEFILE_REPLACE_EXISTING the move fails on a file of that name: the claim of Keep.
    // Through the same volume a move is a rename, so the name changes in one step.
    DWORD flags = durability == TDurability::Synced ? MOVEFILE_WRITE_THROUGH : 0;
    if (existing == TExisting::Replace)
        flags |= MOVEFILE_REPLACE_EXISTING;
    // With MOVEFILE_WRITE_THROUGH the call returns only once the move has been flushed, so no
    // SyncFolder step follows here. A failed move deletes the temporary file and leaves the target
    // as it was.
    if (!MoveFileExW(temporary.c_str(), target.c_str(), flags))
        return fail(TWriteStep::Rename, GetLastError());
    return {};
}

namespace {

// file_ holds the HANDLE as an integer; this turns it back.
HANDLE AsHandle(std::intptr_t file)
{
    return reinterpret_cast<HANDLE>(file);
}

} // namespace

TGrowingFile::~TGrowingFile()
{
    Abandon();
}

// Abandon first discards any file and reserve left from an earlier Open, so one object can be
// opened again. reserved_ is already 0 afterwards, set by DropReserve.
FILE_WRITE_RESULT TGrowingFile::Open(const std::filesystem::path& target)
{
    Abandon();
    target_ = target;
    const HANDLE file = CreateTemporary(target, temporary_);
    if (file == INVALID_HANDLE_VALUE)
        return Failure(TWriteStep::CreateTemporary, GetLastError());
    file_ = reinterpret_cast<std::intptr_t>(file);
    reserveSpent_ = false;
    return {};
}

// Keeps writing until every byte is in. For example, with a 10 MiB reserve, a 4 MiB write stopping
// after 1 MiB deletes the reserve file and writes the other 3 MiB into the freed space. A second
// full disk finds reserved_ at 0 and fails.
FILE_WRITE_RESULT TGrowingFile::Write(std::span<const std::uint8_t> bytes)
{
    if (file_ == Closed)
        return Failure(TWriteStep::Write, ERROR_INVALID_HANDLE);
    while (!bytes.empty()) {
        DWORD written = 0;
        const BOOL ok = WriteFile(AsHandle(file_), bytes.data(),
            static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30)), &written, nullptr);
        if (ok && written > 0) {
            bytes = bytes.subspan(written);
            continue;
        }
        // Success with nothing written is treated as a full disk.
        const DWORD error = ok ? DWORD(ERROR_DISK_FULL) : GetLastError();
        if (ErrorKind(error) == TWriteError::NoSpace && reserved_ > 0) {
            DropReserve();
            reserveSpent_ = true;
            continue;
        }
        return Failure(TWriteStep::Write, error);
    }
    return {};
}

// Failures are reported as the Write step, as TWriteStep has no step for seeking.
FILE_WRITE_RESULT TGrowingFile::Seek(std::uint64_t position)
{
    if (file_ == Closed)
        return Failure(TWriteStep::Write, ERROR_INVALID_HANDLE);
    LARGE_INTEGER to;
    to.QuadPart = static_cast<LONGLONG>(position);
    if (!SetFilePointerEx(AsHandle(file_), to, nullptr, FILE_BEGIN))
        return Failure(TWriteStep::Write, GetLastError());
    return {};
}

// Appends zeros in 64 KiB chunks until the reserve reaches bytes. For example, going from 100 KiB
// to 200 KiB appends 64 KiB, then 36 KiB.
FILE_WRITE_RESULT TGrowingFile::Reserve(std::uint64_t bytes)
{
    if (file_ == Closed)
        return Failure(TWriteStep::Write, ERROR_INVALID_HANDLE);
    // A request at or below the current size succeeds and changes nothing.
    if (bytes <= reserved_)
        return {};
    HANDLE reserve = INVALID_HANDLE_VALUE;
    // The first reserve gets its own temporary name beside the target. On failure the path is
    // cleared, so the next call tries to create the file again.
    if (reserveFile_.empty()) {
        reserve = CreateTemporary(target_, reserveFile_);
        if (reserve == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            reserveFile_.clear();
            return Failure(TWriteStep::CreateTemporary, error);
        }
    } else {
        // Later calls reopen the reserve for appending, so new zeros land after the old ones.
        reserve = CreateFileW(reserveFile_.c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_EXISTING,
            FILE_ATTRIBUTE_NORMAL, nullptr);
        if (reserve == INVALID_HANDLE_VALUE)
            return Failure(TWriteStep::CreateTemporary, GetLastError());
    }
    static const std::array<std::uint8_t, 64 * 1024> Zeros {};
    std::uint64_t grown = reserved_;
    DWORD error = 0;
    while (grown < bytes) {
        DWORD written = 0;
        const auto chunk = static_cast<DWORD>(std::min<std::uint64_t>(Zeros.size(), bytes - grown));
        if (!WriteFile(reserve, Zeros.data(), chunk, &written, nullptr) || written == 0) {
            // A write that wrote nothing without an error code is taken as a full disk.
            error = written == 0 && GetLastError() == 0 ? DWORD(ERROR_DISK_FULL) : GetLastError();
            break;
        }
        grown += written;
    }
    // Zeros written before a failure stay counted, since they are in the file.
    reserved_ = grown;
    if (error == 0 && !FlushFileBuffers(reserve))
        error = GetLastError();
    CloseHandle(reserve);
    if (error != 0)
        return Failure(TWriteStep::Write, error);
    return {};
}

// Deleting the reserve file gives its space back to the disk; clearing the path and the count lets
// a later Reserve start afresh.
void TGrowingFile::DropReserve()
{
    if (!reserveFile_.empty())
        DeleteFileW(reserveFile_.c_str());
    reserveFile_.clear();
    reserved_ = 0;
}

// Order: flush, close, drop the reserve, move. Failures before the move delete the temporary file
// and the reserve.
FILE_WRITE_RESULT TGrowingFile::Finish(TExisting existing)
{
    if (file_ == Closed)
        return Failure(TWriteStep::Close, ERROR_INVALID_HANDLE);
    const HANDLE file = AsHandle(file_);
    // Marked closed first, so a later Abandon or the destructor neither closes the handle twice
    // nor deletes a file that has been moved or kept.
    file_ = Closed;
    const auto fail = [this](TWriteStep step, DWORD error) {
        DeleteFileW(temporary_.c_str());
        DropReserve();
        return Failure(step, error);
    };
    if (!FlushFileBuffers(file)) {
        const DWORD error = GetLastError();
        CloseHandle(file);
        return fail(TWriteStep::Sync, error);
    }
    if (!CloseHandle(file))
        return fail(TWriteStep::Close, GetLastError());
    // The reserve is not needed once the file is closed; dropping it before the move frees its
    // space.
    DropReserve();
    DWORD flags = MOVEFILE_WRITE_THROUGH;
    if (existing == TExisting::Replace)
        flags |= MOVEFILE_REPLACE_EXISTING;
    if (!MoveFileExW(temporary_.c_str(), target_.c_str(), flags)) {
        // The file is whole: kept, not lost for want of its name.
        FILE_WRITE_RESULT failure = Failure(TWriteStep::Rename, GetLastError());
        keptAs_ = temporary_;
        // Reason is UTF-8, so the path goes through u8string and is copied byte for byte.
        const std::u8string name = keptAs_.u8string();
        failure.Reason += "; kept as " + std::string(name.begin(), name.end());
        return failure;
    }
    return {};
}

// The temporary file is closed and deleted only while still open. After Finish, file_ is already
// Closed, so a moved or kept file is never deleted. Dropping the reserve again does nothing.
void TGrowingFile::Abandon()
{
    if (file_ != Closed) {
        CloseHandle(AsHandle(file_));
        file_ = Closed;
        DeleteFileW(temporary_.c_str());
    }
    DropReserve();
}

} // namespace platform
