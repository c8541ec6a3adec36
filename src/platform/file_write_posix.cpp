// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/file_write.h"

#include "platform/file_write_posix.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>

namespace platform {

namespace {

int SystemOpen(const char* path, int flags, mode_t mode)
{
    return ::open(path, flags, mode);
}

int SystemRenameNoReplace(const char* from, const char* to)
{
#ifdef RENAME_NOREPLACE
    return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
#else
    (void)from;
    (void)to;
    errno = ENOSYS;
    return -1;
#endif
}

const FILE_OPERATIONS SystemCalls {
    SystemOpen,
    ::write,
    ::lseek,
    ::fsync,
    ::close,
    ::rename,
    SystemRenameNoReplace,
    ::link,
    ::unlink,
};

TWriteError ErrorKind(int error)
{
    switch (error) {
    case EEXIST:
        return TWriteError::Exists;
    case ENOSPC:
    case EDQUOT:
    // The process's file size limit: to the user the same as a full disk.
    case EFBIG:
        return TWriteError::NoSpace;
    case EACCES:
    case EPERM:
    case EROFS:
        return TWriteError::Permission;
    default:
        return TWriteError::Other;
    }
}

FILE_WRITE_RESULT Failure(TWriteStep step, int error)
{
    return { ErrorKind(error), step, std::system_category().message(error) };
}

// Where a link points, so the file is replaced and the link kept; a dangling link is replaced.
std::filesystem::path FollowLink(const std::filesystem::path& target)
{
    std::error_code error;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(target, error)))
        return target;
    std::filesystem::path resolved = std::filesystem::canonical(target, error);
    return error ? target : resolved;
}

// A name beside the target that no other writer picks: the process id keeps copies apart, the
// counter threads, the random part processes of the same id in other containers.
std::filesystem::path TemporaryName(const std::filesystem::path& target)
{
    static const unsigned processRandom = std::random_device {}();
    static std::atomic<unsigned> counter { 0 };
    // Short enough that a target name near the system's limit still leaves room.
    std::string name = target.filename().string().substr(0, 160);
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".%ld-%x-%u.tmp", long(::getpid()), processRandom,
        counter.fetch_add(1));
    return target.parent_path() / ("." + name + suffix);
}

// Opens a new temporary file beside target; -1 with errno set when none can be made.
int CreateTemporary(const std::filesystem::path& target, std::filesystem::path& temporary)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = TemporaryName(target);
        // Created as any new file is (0666 less the umask).
        const int fd
            = FileOperations.Open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    // Not EEXIST, which would read as the target being there.
    errno = EAGAIN;
    return -1;
}

// False with errno set.
bool WriteAll(int fd, std::span<const std::uint8_t> bytes)
{
    constexpr std::size_t MaxChunk = std::size_t(1) << 30;
    while (!bytes.empty()) {
        const ssize_t written
            = FileOperations.Write(fd, bytes.data(), std::min(bytes.size(), MaxChunk));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0) {
            // A regular file that takes nothing has no room left.
            errno = ENOSPC;
            return false;
        }
        bytes = bytes.subspan(std::size_t(written));
    }
    return true;
}

// Gives temporary the target's name when no file has it. Keep's fall-backs, for file systems
// that cannot do the one before: a rename that refuses to replace, a second link to the file,
// and last an empty file created exclusively under the name, which the temporary then replaces.
// Each claims the name in one step; none looks first and writes after.
int ClaimName(const std::filesystem::path& temporary, const std::filesystem::path& target)
{
    if (FileOperations.RenameNoReplace(temporary.c_str(), target.c_str()) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return -1;
    if (FileOperations.Link(temporary.c_str(), target.c_str()) == 0) {
        FileOperations.Unlink(temporary.c_str());
        return 0;
    }
    // vfat and some network file systems have no hard links.
    if (errno != EPERM && errno != ENOTSUP && errno != ENOSYS && errno != EMLINK)
        return -1;
    const int placeholder
        = FileOperations.Open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (placeholder < 0)
        return -1;
    FileOperations.Close(placeholder);
    if (FileOperations.Rename(temporary.c_str(), target.c_str()) != 0) {
        const int error = errno;
        FileOperations.Unlink(target.c_str());
        errno = error;
        return -1;
    }
    return 0;
}

// Makes the new name last across a crash. File systems that cannot sync a folder say so with
// EINVAL; theirs is as lasting as it gets.
int SyncFolder(const std::filesystem::path& folder)
{
    const int fd = FileOperations.Open(
        folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    const int result = FileOperations.Sync(fd);
    const int error = errno;
    FileOperations.Close(fd);
    if (result != 0 && error != EINVAL && error != ENOTSUP) {
        errno = error;
        return -1;
    }
    return 0;
}

} // namespace

const FILE_OPERATIONS& SystemFileOperations()
{
    return SystemCalls;
}

FILE_OPERATIONS FileOperations = SystemCalls;

FILE_WRITE_RESULT WriteFileWhole(const std::filesystem::path& requested,
    std::span<const std::uint8_t> bytes, TExisting existing, TDurability durability)
{
    const std::filesystem::path target
        = existing == TExisting::Replace ? FollowLink(requested) : requested;
    std::filesystem::path temporary;
    const int fd = CreateTemporary(target, temporary);
    if (fd < 0)
        return Failure(TWriteStep::CreateTemporary, errno);
    // Whatever fails from here, the temporary file goes and the target stays as it was.
    const auto fail = [&temporary](TWriteStep step, int error) {
        FileOperations.Unlink(temporary.c_str());
        return Failure(step, error);
    };

    struct stat old { };
    if (existing == TExisting::Replace && ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        // Best effort: a file the user made private stays private; a failure here loses no data.
        (void)::fchmod(fd, old.st_mode & 07777);

    if (!WriteAll(fd, bytes)) {
        const int error = errno;
        FileOperations.Close(fd);
        return fail(TWriteStep::Write, error);
    }
    if (durability == TDurability::Synced && FileOperations.Sync(fd) != 0) {
        const int error = errno;
        FileOperations.Close(fd);
        return fail(TWriteStep::Sync, error);
    }
    // Network file systems report a failed write only here. The descriptor is gone whatever
    // close says, so it is never closed twice.
    if (FileOperations.Close(fd) != 0)
        return fail(TWriteStep::Close, errno);

    const int renamed = existing == TExisting::Replace
        ? FileOperations.Rename(temporary.c_str(), target.c_str())
        : ClaimName(temporary, target);
    if (renamed != 0)
        return fail(TWriteStep::Rename, errno);

    if (durability == TDurability::Synced && SyncFolder(target.parent_path()) != 0)
        return Failure(TWriteStep::SyncFolder, errno);
    return {};
}

TGrowingFile::~TGrowingFile()
{
    Abandon();
}

FILE_WRITE_RESULT TGrowingFile::Open(const std::filesystem::path& target)
{
    Abandon();
    target_ = target;
    const int fd = CreateTemporary(target, temporary_);
    if (fd < 0)
        return Failure(TWriteStep::CreateTemporary, errno);
    file_ = fd;
    reserveSpent_ = false;
    return {};
}

FILE_WRITE_RESULT TGrowingFile::Write(std::span<const std::uint8_t> bytes)
{
    if (file_ == Closed)
        return Failure(TWriteStep::Write, EBADF);
    // A write cut short by the full disk goes on from where it stopped.
    while (!bytes.empty()) {
        const ssize_t written = FileOperations.Write(int(file_), bytes.data(), bytes.size());
        if (written > 0) {
            bytes = bytes.subspan(std::size_t(written));
            continue;
        }
        const int error = written == 0 ? ENOSPC : errno;
        if (written < 0 && error == EINTR)
            continue;
        if (ErrorKind(error) == TWriteError::NoSpace && reserved_ > 0) {
            DropReserve();
            reserveSpent_ = true;
            continue;
        }
        return Failure(TWriteStep::Write, error);
    }
    return {};
}

FILE_WRITE_RESULT TGrowingFile::Seek(std::uint64_t position)
{
    if (file_ == Closed)
        return Failure(TWriteStep::Write, EBADF);
    if (FileOperations.Seek(int(file_), off_t(position), SEEK_SET) < 0)
        return Failure(TWriteStep::Write, errno);
    return {};
}

FILE_WRITE_RESULT TGrowingFile::Reserve(std::uint64_t bytes)
{
    if (file_ == Closed)
        return Failure(TWriteStep::Write, EBADF);
    if (bytes <= reserved_)
        return {};
    const bool made = reserveFile_.empty();
    int fd = -1;
    if (made) {
        fd = CreateTemporary(target_, reserveFile_);
        if (fd < 0) {
            const int error = errno;
            reserveFile_.clear();
            return Failure(TWriteStep::CreateTemporary, error);
        }
    } else {
        fd = FileOperations.Open(reserveFile_.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC, 0);
        if (fd < 0)
            return Failure(TWriteStep::CreateTemporary, errno);
    }
    // Written, not only sized: a file with holes would hold no disk space.
    static const std::array<std::uint8_t, 64 * 1024> Zeros {};
    std::uint64_t grown = reserved_;
    int error = 0;
    while (grown < bytes) {
        const std::size_t chunk = std::size_t(std::min<std::uint64_t>(Zeros.size(), bytes - grown));
        const ssize_t written = FileOperations.Write(fd, Zeros.data(), chunk);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            error = written == 0 ? ENOSPC : errno;
            break;
        }
        grown += std::uint64_t(written);
    }
    // Blocks of a failed try stay reserved too; they are the file's and count.
    reserved_ = grown;
    if (error == 0 && FileOperations.Sync(fd) != 0)
        error = errno;
    FileOperations.Close(fd);
    if (error != 0)
        return Failure(TWriteStep::Write, error);
    return {};
}

void TGrowingFile::DropReserve()
{
    if (!reserveFile_.empty())
        FileOperations.Unlink(reserveFile_.c_str());
    reserveFile_.clear();
    reserved_ = 0;
}

FILE_WRITE_RESULT TGrowingFile::Finish(TExisting existing)
{
    if (file_ == Closed)
        return Failure(TWriteStep::Close, EBADF);
    const int fd = int(file_);
    file_ = Closed;
    const auto fail = [this](TWriteStep step, int error) {
        FileOperations.Unlink(temporary_.c_str());
        DropReserve();
        return Failure(step, error);
    };
    if (FileOperations.Sync(fd) != 0) {
        const int error = errno;
        FileOperations.Close(fd);
        return fail(TWriteStep::Sync, error);
    }
    if (FileOperations.Close(fd) != 0)
        return fail(TWriteStep::Close, errno);
    DropReserve();
    const std::filesystem::path target
        = existing == TExisting::Replace ? FollowLink(target_) : target_;
    const int renamed = existing == TExisting::Replace
        ? FileOperations.Rename(temporary_.c_str(), target.c_str())
        : ClaimName(temporary_, target);
    if (renamed != 0) {
        // The file is whole: kept, not lost for want of its name.
        FILE_WRITE_RESULT failure = Failure(TWriteStep::Rename, errno);
        keptAs_ = temporary_;
        failure.Reason += "; kept as " + keptAs_.string();
        return failure;
    }
    if (SyncFolder(target.parent_path()) != 0)
        return Failure(TWriteStep::SyncFolder, errno);
    return {};
}

void TGrowingFile::Abandon()
{
    if (file_ != Closed) {
        FileOperations.Close(int(file_));
        file_ = Closed;
        FileOperations.Unlink(temporary_.c_str());
    }
    DropReserve();
}

} // namespace platform
