// Working picture files: the 320 x 240 rendition of each stored picture, in TempPicDir, named
// after the picture's number.
#pragma once

#include <cstdint>

#include <QString>

// The decimal digits of n, a minus sign when negative, no padding or grouping.
QString NumberText(std::int32_t n);

// The folder of the working picture files. Start-up sets it (tests too); a missing trailing
// separator is added.
void SetTempPicDir(const QString& folder);
QString TempPicDir();

// Creates TempPicDir when it is missing (one level, as start-up does) and tries a file in it.
// False when the working files could not be written there.
bool TempPicDirWritable();

// The working picture file of the picture with this tag: TempPicDir + NumberText(tag bits 0 to
// 23) + ".bmp". Writing, reading and deleting all take the name from here, so the name has one
// spelling (case matters outside Windows). Tags that differ only in the zoom code share it.
QString WorkingPictureFile(std::uint32_t tag);

// The working file a snapshot is rendered into before it is saved: a name no picture number
// gives, so a snapshot never replaces or deletes a downloaded picture's working file.
QString SnapshotWorkingFile();
