// SPDX-License-Identifier: GPL-3.0-or-later
// Writing a file whole: the one way the program puts a file on disk. The bytes go to a new file
// beside the target, which takes the target's name only when every step has succeeded, so a
// full disk, a read-only folder or a crash never leaves a cut-off file or an emptied old one.
// One .cpp per OS.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>

namespace platform {

// What becomes of a file already at the target.
enum class TExisting {
    // Replaced in one step; a replaced file's permission bits carry over (POSIX).
    Replace,
    // Never replaced: the write fails with TWriteError::Exists. The name is claimed by the write
    // itself, so two writers that want one free name never both get it.
    Keep,
};

// Whether the bytes must have reached the disk before the call returns. Working files, which a
// crash makes worthless anyway, skip the wait; everything the user keeps waits for it.
enum class TDurability {
    Synced,
    Unsynced,
};

// The step that failed.
enum class TWriteStep {
    None,
    CreateTemporary, // the new file beside the target
    Write,
    Sync,
    Close,
    Rename, // giving the new file the target's name
    SyncFolder, // the rename itself reaching the disk; the new file is in place already
};

// Why, mapped from the system's error at the failing call.
enum class TWriteError {
    None,
    Exists, // TExisting::Keep found a file of that name
    NoSpace, // the disk, a quota or the file size limit is full
    Permission, // the folder or file may not be written, or the file system is read-only
    Other,
};

struct FILE_WRITE_RESULT {
    TWriteError Kind = TWriteError::None;
    TWriteStep Step = TWriteStep::None;
    // The system's own words for the error (UTF-8); empty on success.
    std::string Reason;

    explicit operator bool() const { return Kind == TWriteError::None; }
};

// Writes bytes as the whole content of target. On any failure the file that was there is as it
// was and no temporary file is left behind (apart from TWriteStep::SyncFolder, which comes after
// the new file took the name). Never writes into the existing file itself, even where the folder
// is read-only and the file is not. On POSIX systems a symbolic link at target is followed
// (Replace): the file it points to is replaced, the link stays.
[[nodiscard]] FILE_WRITE_RESULT WriteFileWhole(const std::filesystem::path& target,
    std::span<const std::uint8_t> bytes, TExisting existing = TExisting::Replace,
    TDurability durability = TDurability::Synced);

// A file written piece by piece while something runs (a recording): made beside the target under
// a temporary name and given the target's name by Finish, so nothing at the target is touched
// before the file is whole. A reserve of disk space kept in a second temporary file is given back
// when a write finds the disk full, so that the rest of that write and the file's closing parts
// (an index, a header patched in place) still fit; the caller then finishes the file.
// Destroying an unfinished file removes it. Used by one thread at a time.
class TGrowingFile {
public:
    TGrowingFile() = default;
    ~TGrowingFile();
    TGrowingFile(const TGrowingFile&) = delete;
    TGrowingFile& operator=(const TGrowingFile&) = delete;

    // Creates the temporary file for target; the target itself is not looked at before Finish.
    [[nodiscard]] FILE_WRITE_RESULT Open(const std::filesystem::path& target);
    // At the current position. On a full disk the reserve is given back and the write tried
    // again; ReserveSpent() then says the caller should finish now.
    [[nodiscard]] FILE_WRITE_RESULT Write(std::span<const std::uint8_t> bytes);
    // The next write goes to position, counted from the start of the file.
    [[nodiscard]] FILE_WRITE_RESULT Seek(std::uint64_t position);
    // Grows the reserve to at least bytes; it never shrinks. Fails (NoSpace) when the disk has
    // not that much room left, and keeps what was reserved before.
    [[nodiscard]] FILE_WRITE_RESULT Reserve(std::uint64_t bytes);
    std::uint64_t Reserved() const { return reserved_; }
    // A write found the disk full and used the reserve.
    bool ReserveSpent() const { return reserveSpent_; }
    // Syncs and closes the file, drops what is left of the reserve and gives the file the
    // target's name. When only the name cannot be taken (another file took it meanwhile), the
    // whole file stays under its temporary name, which the failure's Reason ends with and
    // KeptAs() gives; on any other failure the temporary file is removed.
    [[nodiscard]] FILE_WRITE_RESULT Finish(TExisting existing);
    const std::filesystem::path& KeptAs() const { return keptAs_; }
    // Closes and removes the temporary file and the reserve. Safe more than once.
    void Abandon();
    bool IsOpen() const { return file_ != Closed; }

private:
    void DropReserve();

    static constexpr std::intptr_t Closed = -1;
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    std::filesystem::path keptAs_;
    std::filesystem::path reserveFile_;
    std::intptr_t file_ = Closed; // a descriptor, or a HANDLE on Windows
    std::uint64_t reserved_ = 0;
    bool reserveSpent_ = false;
};

// For callers that end what they are doing when a write fails: what() reads "Cannot write
// <file>: <reason>" in English; File() and Result() let the window say it in the user's language.
class TFileWriteError : public std::runtime_error {
public:
    TFileWriteError(std::string file, FILE_WRITE_RESULT result)
        : std::runtime_error("Cannot write " + file + ": " + result.Reason)
        , file_(std::move(file))
        , result_(std::move(result))
    {
    }

    // As the caller named it (UTF-8).
    const std::string& File() const { return file_; }
    const FILE_WRITE_RESULT& Result() const { return result_; }

private:
    std::string file_;
    FILE_WRITE_RESULT result_;
};

} // namespace platform
