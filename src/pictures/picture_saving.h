// Saving pictures as JPEG files: the downloaded pictures and snapshots are kept as their 320 x 240
// working files, encoded anew.
#pragma once

#include <cstdint>

#include <QString>

class IMAGE_BUFFER;

// Quality of the selected picture (SaveBtn); Save All and snapshots use DefaultJpegQuality.
inline constexpr int SelectedPictureJpegQuality = 60;

// "%08d.jpg" of the whole tag taken as signed 32-bit: 00000005.jpg, 587202565.jpg for zoom code
// 0x23, a minus sign for zoom codes of 0x80 and more.
QString DefaultPictureFileName(std::uint32_t tag);

// Reads the BMP working file and writes it as a JPEG of the given quality to target, replacing
// it. Throws std::runtime_error naming the file when either side fails.
void SaveWorkingFileAsJpeg(const QString& workingFile, const QString& target, int quality);

// Deletes the working file of every entry of list; files that are not there are skipped.
void DeletePictureFiles(const IMAGE_BUFFER& list);
