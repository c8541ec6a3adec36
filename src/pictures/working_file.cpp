// SPDX-License-Identifier: GPL-3.0-or-later
#include "pictures/working_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <mutex>
#include <system_error>

#include "link/protocol.h"
#include "platform/file_lock.h"
#include "platform/file_write.h"

namespace {

QString WithSeparator(const QString& folder)
{
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\')))
        return folder;
    return folder + QLatin1Char('/');
}

QString WithoutSeparator(QString folder)
{
    while (folder.size() > 1
        && (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\'))))
        folder.chop(1);
    return folder;
}

// "copy-<process id>-<random>": the id for a person looking into the folder, the random part so
// that a copy never takes the name of one before it with the same id.
const QRegularExpression& WorkingFolderName()
{
    static const QRegularExpression name(QStringLiteral("^copy-[0-9]+-[0-9a-f]+$"));
    return name;
}

const QString LockSuffix = QStringLiteral(".lock");

// What cannot be removed now (a file another program holds open, on Windows) is left for the next
// start.
void RemoveFolder(const QString& folder)
{
    QDir(folder).removeRecursively();
}

} // namespace

QString NumberText(std::int32_t n)
{
    return QString::number(n);
}

std::filesystem::path FileSystemPath(const QString& path)
{
    return std::filesystem::path(path.toStdU16String());
}

bool FolderWritable(const QString& folder, QString* reason)
{
    if (folder.isEmpty()) {
        if (reason)
            *reason = QString::fromStdString(std::system_category().message(ENOENT));
        return false;
    }
    // Permissions alone do not tell (root writes everywhere, a full disk takes nothing): try.
    const QString probe = WithSeparator(folder) + QStringLiteral("probe");
    const std::uint8_t byte = 'x';
    const platform::FILE_WRITE_RESULT result = platform::WriteFileWhole(FileSystemPath(probe),
        std::span(&byte, 1), platform::TExisting::Replace, platform::TDurability::Unsynced);
    QFile::remove(probe);
    if (!result && reason)
        *reason = QString::fromStdString(result.Reason);
    return bool(result);
}

QString WorkingPictureFile(const QString& folder, std::uint32_t tag)
{
    return WithSeparator(folder) + NumberText(std::int32_t(PictureNumber(tag)))
        + QStringLiteral(".bmp");
}

QString SnapshotWorkingFile(const QString& folder)
{
    return WithSeparator(folder) + QStringLiteral("snapshot.bmp");
}

TPictureFolder::~TPictureFolder()
{
    std::lock_guard guard(lock_);
    RemoveLocked();
}

void TPictureFolder::RemoveLocked()
{
    if (made_)
        RemoveFolder(path_);
    made_ = false;
    path_.clear();
}

void TPictureFolder::PlaceIn(const QString& parent)
{
    std::lock_guard guard(lock_);
    RemoveLocked();
    parent_ = WithSeparator(parent);
    // A parent that is not there yet is made by its owner; the folder follows at the next Make.
    (void)MakeLocked(nullptr);
}

bool TPictureFolder::MakeLocked(QString* reason)
{
    namespace fs = std::filesystem;
    if (parent_.isEmpty()) {
        if (reason)
            *reason = QString::fromStdString(std::system_category().message(ENOENT));
        return false;
    }
    // Ours already, and still there.
    if (made_ && fs::is_directory(FileSystemPath(WithoutSeparator(path_))))
        return true;
    std::error_code error;
    for (int attempt = 0;; ++attempt) {
        if (!made_) {
            path_ = parent_
                + QStringLiteral("microscope-%1/")
                      .arg(QRandomGenerator::global()->generate(), 0, 16);
        }
        // Made here, or taken by another microscope: a folder that exists already is not ours.
        if (fs::create_directory(FileSystemPath(WithoutSeparator(path_)), error)) {
            made_ = true;
            return true;
        }
        if (error || made_ || attempt == 10) {
            if (reason)
                *reason = QString::fromStdString(
                    error ? error.message() : std::system_category().message(EEXIST));
            return false;
        }
    }
}

bool TPictureFolder::Make(QString* problem)
{
    std::lock_guard guard(lock_);
    QString reason;
    if (!MakeLocked(&reason) || !FolderWritable(path_, &reason)) {
        if (problem)
            *problem = QStringLiteral("%1 (%2)").arg(
                QDir::toNativeSeparators(WithoutSeparator(path_.isEmpty() ? parent_ : path_)),
                reason);
        return false;
    }
    return true;
}

QString TPictureFolder::Path() const
{
    std::lock_guard guard(lock_);
    return path_;
}

QString TPictureFolder::WorkingPictureFile(std::uint32_t tag) const
{
    return ::WorkingPictureFile(Path(), tag);
}

QString TPictureFolder::SnapshotWorkingFile() const
{
    return ::SnapshotWorkingFile(Path());
}

TWorkingFolder::TWorkingFolder(QString shared)
    : shared_(WithSeparator(std::move(shared)))
    , name_(QStringLiteral("copy-%1-%2")
                .arg(QCoreApplication::applicationPid())
                .arg(QRandomGenerator::global()->generate(), 0, 16))
    , path_(shared_ + name_ + QLatin1Char('/'))
{
}

TWorkingFolder::~TWorkingFolder()
{
    if (!lock_ || !lock_->Held())
        return;
    RemoveFolder(path_);
    lock_->ReleaseAndRemove();
}

bool TWorkingFolder::Fail(const QString& folder, const std::string& reason)
{
    failedFolder_ = QDir::toNativeSeparators(WithoutSeparator(folder));
    error_ = QString::fromStdString(reason);
    return false;
}

bool TWorkingFolder::Make()
{
    namespace fs = std::filesystem;
    std::error_code error;
    if (!lock_ || !lock_->Held()) {
        // One level only: the profile folder itself must exist.
        const fs::path shared = FileSystemPath(WithoutSeparator(shared_));
        if (!fs::is_directory(shared) && !fs::create_directory(shared, error) && error)
            return Fail(shared_, error.message());
        RemoveLeftWorkingFolders(shared_);
        // The lock comes first, the folder after: a working folder without its lock file is one
        // whose copy has ended.
        for (int attempt = 0;; ++attempt) {
            lock_ = std::make_unique<platform::TFileLock>(
                FileSystemPath(shared_ + name_ + LockSuffix));
            if (lock_->Held())
                break;
            if (!lock_->HeldElsewhere() || attempt == 10)
                return Fail(shared_, lock_->Error());
            // Taken by another copy: another name.
            name_ = QStringLiteral("copy-%1-%2")
                        .arg(QCoreApplication::applicationPid())
                        .arg(QRandomGenerator::global()->generate(), 0, 16);
            path_ = shared_ + name_ + QLatin1Char('/');
        }
        // A crashed copy with the same name left it: nothing in it is ours.
        RemoveFolder(path_);
    }
    const fs::path own = FileSystemPath(WithoutSeparator(path_));
    if (!fs::is_directory(own) && !fs::create_directory(own, error) && error)
        return Fail(path_, error.message());
    failedFolder_.clear();
    error_.clear();
    return true;
}

void RemoveLeftWorkingFolders(const QString& shared)
{
    const QDir folder(shared);
    for (const QString& name : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        if (!WorkingFolderName().match(name).hasMatch())
            continue;
        const QString lockPath = folder.filePath(name + LockSuffix);
        if (!QFileInfo::exists(lockPath)) {
            // Its copy has ended and a clean-up stopped half-way.
            RemoveFolder(folder.filePath(name));
            continue;
        }
        platform::TFileLock lock(FileSystemPath(lockPath));
        if (!lock.Held())
            continue; // its copy runs
        RemoveFolder(folder.filePath(name));
        lock.ReleaseAndRemove();
    }
    // Locks whose folders are gone already.
    for (const QString& name :
        folder.entryList({ QStringLiteral("copy-*") + LockSuffix }, QDir::Files | QDir::Hidden)) {
        if (!WorkingFolderName().match(name.chopped(LockSuffix.size())).hasMatch()
            || QFileInfo::exists(folder.filePath(name.chopped(LockSuffix.size()))))
            continue;
        platform::TFileLock lock(FileSystemPath(folder.filePath(name)));
        if (lock.Held())
            lock.ReleaseAndRemove();
    }
}
