// Saving pictures as JPEG files: the downloaded pictures and snapshots are kept as their 320 x 240
// working files, encoded anew.
#pragma once

#include <cstdint>

#include <QString>

#include "pictures/picture_formats.h"

class IMAGE_BUFFER;

// Quality of the selected picture (SaveBtn); Save All and snapshots use DefaultJpegQuality.
inline constexpr int SelectedPictureJpegQuality = 60;

// The name a picture goes by, in the list's Name column and as the file Save and Save All write:
// "%08u.jpg" of the picture number (tag bits 0 to 23), so the zoom code never shows in it:
// 00000005.jpg for tags 0x00000005 and 0x23000005 alike.
QString PictureFileName(std::uint32_t tag);

// Reads the BMP working file and writes it as a JPEG of the given quality to target, replacing
// it. Throws std::runtime_error naming the file when either side fails.
void SaveWorkingFileAsJpeg(const QString& workingFile, const QString& target, int quality);

// Reads the BMP working file and writes it to target in the format, replacing it, with the
// picture's facts (its scale where known) in the file; withOverlays draws the magnification label
// and the scale bar in first, as the picture view shows them. quality is for JPEG. Throws
// std::runtime_error naming the file when either side fails.
void SaveWorkingFile(const QString& workingFile, const QString& target, TPictureFormat format,
    int quality, const PICTURE_FACTS& facts, bool withOverlays);

// Deletes the working file of every entry of list; files that are not there are skipped.
void DeletePictureFiles(const IMAGE_BUFFER& list);
