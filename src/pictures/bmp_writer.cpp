// SPDX-License-Identifier: GPL-3.0-or-later
#include "pictures/bmp_writer.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <stdexcept>

#include <QDir>
#include <QFile>

#include "link/protocol.h"
#include "pictures/working_file.h"
#include "platform/file_write.h"

void EncodeBmp24(const QImage& picture, QByteArray& bytes)
{
    // Made in one pass and written with one call, where the general image writer writes row by
    // row.
    constexpr int HeaderBytes = 14 + 40;
    const int width = picture.width(), height = picture.height();
    const int rowBytes = (width * 3 + 3) & ~3;
    bytes.resize(HeaderBytes + qsizetype(rowBytes) * height);
    auto* out = reinterpret_cast<std::uint8_t*>(bytes.data());
    std::fill_n(out, HeaderBytes, std::uint8_t(0));
    const auto put32
        = [out](int offset, std::uint32_t value) { WriteU32LE(std::span(out + offset, 4), value); };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, std::uint32_t(bytes.size()));
    put32(10, HeaderBytes);
    put32(14, 40);
    put32(18, std::uint32_t(width));
    put32(22, std::uint32_t(height));
    out[26] = 1; // planes
    out[28] = 24; // bits per pixel
    put32(34, std::uint32_t(rowBytes * height));
    put32(38, 3780); // 96 dots per inch
    put32(42, 3780);
    for (int y = 0; y < height; ++y) {
        const auto* pixel = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        std::uint8_t* row = out + HeaderBytes + qsizetype(rowBytes) * (height - 1 - y);
        for (int x = 0; x < width; ++x, row += 3) {
            row[0] = std::uint8_t(qBlue(pixel[x]));
            row[1] = std::uint8_t(qGreen(pixel[x]));
            row[2] = std::uint8_t(qRed(pixel[x]));
        }
        std::fill(row, row + (rowBytes - width * 3), std::uint8_t(0));
    }
}

void WritePictureFile(const QByteArray& bytes, const QString& path)
{
    // A new file that takes the name when complete: a full disk leaves no cut-off file that would
    // fail only later, when it is shown or saved. Not synced: a crash makes working files
    // worthless anyway, and a download writes dozens in a row. The old file goes first: a file
    // renamed over another is flushed to disk at once (ext4), which doubled the time of a
    // download's rendering; a working file is made anew from its picture whenever it is needed.
    QFile::remove(path);
    const platform::FILE_WRITE_RESULT result = platform::WriteFileWhole(FileSystemPath(path),
        std::span(
            reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size())),
        platform::TExisting::Replace, platform::TDurability::Unsynced);
    if (!result)
        throw platform::TFileWriteError(QDir::toNativeSeparators(path).toStdString(), result);
}
