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
