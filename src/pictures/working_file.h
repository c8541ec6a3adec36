// Working picture files: the 320 x 240 rendition of each stored picture, in TempPicDir, named
// after the picture's number.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include <QString>

namespace platform {
class TFileLock;
}

// The decimal digits of n, a minus sign when negative, no padding or grouping.
QString NumberText(std::int32_t n);

// The folder of the working picture files: this running copy's own working folder (start-up sets
// it; tests set any folder). A missing trailing separator is added.
void SetTempPicDir(const QString& folder);
QString TempPicDir();

// Tries a file in TempPicDir: false, with the system's reason, when the working files could not
// be written there.
bool TempPicDirWritable(QString* reason = nullptr);

// The working picture file of the picture with this tag: TempPicDir + NumberText(tag bits 0 to
// 23) + ".bmp". Writing, reading and deleting all take the name from here, so the name has one
// spelling (case matters outside Windows). Tags that differ only in the zoom code share it.
QString WorkingPictureFile(std::uint32_t tag);

// The working file a snapshot is rendered into before it is saved: a name no picture number
// gives, so a snapshot never replaces or deletes a downloaded picture's working file.
QString SnapshotWorkingFile();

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
