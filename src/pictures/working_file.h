// SPDX-License-Identifier: GPL-3.0-or-later
// Working picture files: the 320 x 240 rendition of each stored picture, in its microscope's
// picture folder, named after the picture's number.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>

#include <QString>

namespace platform {
class TFileLock;
}

// The decimal digits of n, a minus sign when negative, no padding or grouping.
QString NumberText(std::int32_t n);

// Tries a file in folder: false, with the system's reason, when working files could not be
// written there.
bool FolderWritable(const QString& folder, QString* reason = nullptr);

// The working picture file of the picture with this tag in folder: folder + NumberText(tag bits 0
// to 23) + ".bmp" (a missing separator after folder is added). Writing, reading and deleting all
// take the name from here, so the name has one spelling (case matters outside Windows). Tags that
// differ only in the zoom code share it.
QString WorkingPictureFile(const QString& folder, std::uint32_t tag);

// The working file a snapshot is rendered into before it is saved: a name no picture number
// gives, so a snapshot never replaces or deletes a downloaded picture's working file.
QString SnapshotWorkingFile(const QString& folder);

// One microscope's folder of working picture files, inside the running copy's working folder
// (TWorkingFolder): two microscopes in one copy number their pictures alike, so each has its own.
// Its name is made up and claimed when the folder is made, never taken from another microscope.
// The folder goes with the object; a crashed copy's folder goes with the copy's.
class TPictureFolder {
public:
    TPictureFolder() = default;
    // Removes the folder, with whatever is still in it.
    ~TPictureFolder();
    TPictureFolder(const TPictureFolder&) = delete;
    TPictureFolder& operator=(const TPictureFolder&) = delete;

    // From now on the working files go to a folder of this microscope's own inside parent, made
    // at once where parent allows it (else by the next Make). The one used so far is removed.
    void PlaceIn(const QString& parent);
    // Makes the folder when it is missing (again if it has gone meanwhile) and tries a file in
    // it. False, with the folder and the system's reason in problem, when working files cannot
    // be written there.
    bool Make(QString* problem = nullptr);

    // The folder, with a trailing separator; empty before PlaceIn. Any thread.
    QString Path() const;
    QString WorkingPictureFile(std::uint32_t tag) const;
    QString SnapshotWorkingFile() const;

private:
    // Makes path_ as a folder of its own, choosing another name while the one chosen is taken.
    // Called with lock_ held.
    bool MakeLocked(QString* reason);
    void RemoveLocked();

    mutable std::mutex lock_; // guards the three below: the UI and command threads ask for paths
    QString parent_;
    QString path_;
    bool made_ = false; // path_ was made by this object (and is removed with it)
};

// A path of the file system from a path of the window's.
std::filesystem::path FileSystemPath(const QString& path);

// A running copy's own working folder inside the folder every copy of the program shares (the
// profile's temp_pic), so two copies never write, show or delete each other's working files.
// Beside it lies a lock file that the copy holds while it runs; the system lets go of it when the
// copy ends, even by a crash, so a folder whose lock can be taken was left by a copy that has
// ended, and the next copy that starts removes it. A running copy's folder is never touched.
class TWorkingFolder {
public:
    // Nothing on disk until Make.
    explicit TWorkingFolder(QString shared);
    // Removes the folder, with whatever is still in it, and its lock.
    ~TWorkingFolder();
    TWorkingFolder(const TWorkingFolder&) = delete;
    TWorkingFolder& operator=(const TWorkingFolder&) = delete;

    // Makes the shared folder when it is missing (one level: its parent must exist), the first
    // time removes what ended copies left there, and makes this copy's folder, again if it has
    // gone meanwhile. False, with FailedFolder and Error set, when it cannot.
    bool Make();

    // This copy's folder, with a trailing separator: where it is or will be.
    const QString& Path() const { return path_; }
    // The folder that could not be made, and the system's reason.
    const QString& FailedFolder() const { return failedFolder_; }
    const QString& Error() const { return error_; }

private:
    bool Fail(const QString& folder, const std::string& reason);

    QString shared_;
    QString name_;
    QString path_;
    std::unique_ptr<platform::TFileLock> lock_;
    QString failedFolder_;
    QString error_;
};

// Removes the working folders in shared whose copies have ended, with their locks; a running
// copy's folder stays, and so does anything that is not a working folder.
void RemoveLeftWorkingFolders(const QString& shared);
