// SPDX-License-Identifier: GPL-3.0-or-later
#include "pictures/picture_file.h"

#include <cstdlib>
#include <span>
#include <stdexcept>
#include <string>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>

#include "link/protocol.h"
#include "pictures/jpeg_codec.h"

namespace {

// Sizes from the BMP layout: a 14-byte file header, then an info header whose own first four bytes
// give its size. That size is 12 for the old core header and 40 or more for the later ones.
constexpr std::size_t BitmapFileHeaderBytes = 14;
constexpr std::size_t BitmapCoreHeaderBytes = 12;
constexpr std::size_t BitmapInfoHeaderBytes = 40;
// Compression codes of the info header: 0 is plain rows, and 1 and 2 are run-length with 8 and 4
// bits a pixel. Any other code is checked below as plain rows.
constexpr std::uint32_t BitmapRgb = 0;
constexpr std::uint32_t BitmapRle8 = 1;
constexpr std::uint32_t BitmapRle4 = 2;

// The message names the path as given, while LoadPictureFile turns it into the platform's form.
std::runtime_error LoadError(const QString& path, const std::string& why)
{
    return std::runtime_error("Cannot load " + path.toStdString() + ": " + why);
}

// The same four bytes taken as two's complement, so a stored 0xFFFFFFFE reads as -2.
std::int32_t ReadS32LE(std::span<const std::uint8_t> bytes)
{
    return std::int32_t(ReadU32LE(bytes));
}

// Run-length pixels end with the end-of-bitmap code (00 01); data that stops before it is cut
// short, whatever Qt's reader would make of it.
bool RunLengthDataComplete(std::span<const std::uint8_t> data, bool fourBit)
{
    // Walks the data in pairs. A non-zero first byte is a two-byte run; a zero one is an escape
    // whose second byte says what follows. As soon as fewer than two bytes are left it ends false,
    // so a missing end code is never taken for one.
    std::size_t at = 0;
    while (at + 2 <= data.size()) {
        const std::uint8_t count = data[at];
        const std::uint8_t code = data[at + 1];
        at += 2;
        if (count != 0)
            continue; // a run of count pixels
        if (code == 1)
            return true;
        if (code == 2) {
            // A jump carries two more bytes. at may step past the end here, and the loop condition
            // then stops the walk.
            at += 2; // a jump
        } else if (code >= 3) {
            // code pixels given one by one, padded to an even byte count
            const std::size_t bytes = fourBit ? (code + 1u) / 2 : code;
            at += bytes + (bytes & 1);
        }
    }
    return false;
}

// Qt's reader fills a truncated bitmap up with whatever it likes, so the header's promises are
// checked against the file first.
void CheckBitmapHeader(std::span<const std::uint8_t> file, const QString& path)
{
    // The reads below take the data offset at byte 10 and the info header's size at byte 14, both
    // inside the 26 bytes demanded here.
    if (file.size() < BitmapFileHeaderBytes + BitmapCoreHeaderBytes || file[0] != 'B'
        || file[1] != 'M')
        throw LoadError(path, "not a bitmap file");
    const std::uint32_t dataOffset = ReadU32LE(file.subspan(10));
    const std::uint32_t infoBytes = ReadU32LE(file.subspan(BitmapFileHeaderBytes));
    const auto info = file.subspan(BitmapFileHeaderBytes);
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::uint32_t bitsPerPixel = 0;
    std::uint32_t compression = BitmapRgb;
    // The core header's sides are unsigned 16-bit and it has no compression field, so such a file
    // is always checked as plain rows.
    if (infoBytes == BitmapCoreHeaderBytes) {
        width = ReadU16LE(info.subspan(4));
        height = ReadU16LE(info.subspan(6));
        bitsPerPixel = ReadU16LE(info.subspan(10));
    } else if (infoBytes >= BitmapInfoHeaderBytes
        && file.size() >= BitmapFileHeaderBytes + BitmapInfoHeaderBytes) {
        // Only the first 40 bytes are read, whatever size the header claims, so the larger header
        // versions are read by their common fields.
        width = ReadS32LE(info.subspan(4));
        // Negative: the rows run top to bottom.
        height = std::abs(std::int64_t(ReadS32LE(info.subspan(8))));
        bitsPerPixel = ReadU16LE(info.subspan(14));
        compression = ReadU32LE(info.subspan(16));
    } else {
        throw LoadError(path, "the bitmap header is damaged");
    }
    if (width <= 0 || height <= 0 || width > JpegMaxSide || height > JpegMaxSide)
        throw LoadError(path,
            "the bitmap is " + std::to_string(width) + " x " + std::to_string(height)
                + " pixels; at most " + std::to_string(JpegMaxSide)
                + " on each side can be loaded");
    // As for any picture: no more memory than a JPEG may take, whatever the file's size.
    if (std::uint64_t(width) * std::uint64_t(height) * 4 > JpegMaxDecodeBytes)
        throw LoadError(path,
            "the bitmap is " + std::to_string(width) + " x " + std::to_string(height)
                + " pixels, more than " + std::to_string(JpegMaxDecodeBytes >> 20)
                + " MiB of memory");
    // The pixel data must at least start inside the file; then run-length data is walked to its
    // end code, and plain data is measured row by row.
    if (dataOffset >= file.size())
        throw LoadError(path, "the file ends before its pixels");
    if (compression == BitmapRle8 || compression == BitmapRle4) {
        if (!RunLengthDataComplete(file.subspan(dataOffset), compression == BitmapRle4))
            throw LoadError(path, "the file ends before its last pixels");
        return;
    }
    // Plain rows and bit fields: every row in full.
    const std::int64_t rowBytes = (width * bitsPerPixel + 31) / 32 * 4;
    // A pixel size of 0 would make every row zero bytes long and pass the length test, so it is
    // refused on its own.
    if (bitsPerPixel == 0
        || std::int64_t(dataOffset) + rowBytes * height > std::int64_t(file.size()))
        throw LoadError(path, "the file ends before its last row of pixels");
}

} // namespace

// With format nullptr, QImageReader picks the format itself; a null result becomes the exception,
// carrying the reader's own error text.
QImage LoadPictureFile(const QString& path, const char* format, const char* what)
{
    QImageReader reader(path, format);
    QImage picture = reader.read();
    if (picture.isNull())
        throw std::runtime_error(std::string("Cannot load the ") + what + " "
            + QDir::toNativeSeparators(path).toStdString() + ": "
            + reader.errorString().toStdString());
    return picture;
}

QImage BitmapFileToImage(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw LoadError(path, file.errorString().toStdString());
    // Refused by its size before any byte is read, so an oversized file costs no memory.
    if (file.size() > BitmapFileMaxBytes)
        throw LoadError(path,
            "the file is larger than " + std::to_string(BitmapFileMaxBytes / (1024 * 1024))
                + " MiB");
    // The file is read once. The header is checked and the pixels decoded from these same bytes,
    // so the file cannot change between the check and the decoding.
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw LoadError(path, file.errorString().toStdString());
    CheckBitmapHeader(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                          std::size_t(bytes.size())),
        path);
    // The reader works on the checked bytes through a buffer, with the format fixed to BMP so that
    // no other format is tried.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "BMP");
    QImage picture = reader.read();
    if (picture.isNull())
        throw LoadError(path, reader.errorString().toStdString());
    return picture;
}
