// SPDX-License-Identifier: GPL-3.0-or-later
#include "pictures/picture_formats.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>

#include <QBuffer>
#include <QFileInfo>

#include <tiffio.h>

#include "link/protocol.h"
#include "pictures/measurement_files.h"
#include "pictures/overlays.h"

namespace {

// ImageJ's own metadata: a TIFF tag of byte counts and one of the bytes they count, which
// ImageJ reads whatever wrote the file. Its "info" is what Image > Show Info shows.
constexpr ttag_t ImageJMetadataByteCounts = 50838;
constexpr ttag_t ImageJMetadata = 50839;
constexpr std::uint32_t ImageJMagic = 0x494A494A; // "IJIJ"
constexpr std::uint32_t ImageJInfo = 0x696E666F; // "info"
constexpr std::uint32_t ImageJOverlayEntry = 0x6F766572; // "over"

// Most significant byte first: 0x0000000C appends 00 00 00 0C.
void AppendBigEndian32(std::vector<std::uint8_t>& bytes, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(std::uint8_t(value >> shift));
}

// For a big-endian file, as ImageJ writes its own: a header naming each kind of entry and how
// many there are, then the entries: the info text in UTF-16, then each overlay ROI's bytes. The
// byte counts tag holds the header's size, then each entry's.
void SetImageJMetadata(
    TIFF* tiff, const QString& info, const std::vector<std::vector<std::uint8_t>>& overlay)
{
    // Registers both tags with this handle so that TIFFSetField accepts them. With TIFF_VARIABLE2,
    // each takes a 32-bit count before its pointer, as the two calls at the end pass.
    static const TIFFFieldInfo fields[] = {
        { ImageJMetadataByteCounts, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_LONG, FIELD_CUSTOM, 1, 1,
            const_cast<char*>("IJMetadataByteCounts") },
        { ImageJMetadata, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_BYTE, FIELD_CUSTOM, 1, 1,
            const_cast<char*>("IJMetadata") },
    };
    TIFFMergeFieldInfo(tiff, fields, 2);
    // Header: the magic, then a (type, count) pair for each kind of entry. Info comes once, and
    // the overlay with its ROI count only when there is one.
    std::vector<std::uint8_t> bytes;
    AppendBigEndian32(bytes, ImageJMagic);
    AppendBigEndian32(bytes, ImageJInfo);
    AppendBigEndian32(bytes, 1);
    if (!overlay.empty()) {
        AppendBigEndian32(bytes, ImageJOverlayEntry);
        AppendBigEndian32(bytes, std::uint32_t(overlay.size()));
    }
    // The first count is the header's size, fixed before any entry is appended: 12 bytes without
    // an overlay, 20 with one.
    std::vector<std::uint32_t> counts { std::uint32_t(bytes.size()) };
    // Each UTF-16 unit goes high byte first, so 40 characters count 80 bytes. A character outside
    // the basic plane stays as its two surrogate units.
    for (const QChar c : info) {
        bytes.push_back(std::uint8_t(c.unicode() >> 8));
        bytes.push_back(std::uint8_t(c.unicode() & 0xFF));
    }
    counts.push_back(std::uint32_t(info.size()) * 2);
    // Each ROI's bytes go in unchanged with one count each. Two ROIs of 64 and 80 bytes add the
    // counts 64 and 80 after the header's and the info's.
    for (const std::vector<std::uint8_t>& roi : overlay) {
        bytes.insert(bytes.end(), roi.begin(), roi.end());
        counts.push_back(std::uint32_t(roi.size()));
    }
    // The counts let a reader split the single byte array back into the header, the info and each
    // ROI, in that order.
    TIFFSetField(tiff, ImageJMetadataByteCounts, std::uint32_t(counts.size()), counts.data());
    TIFFSetField(tiff, ImageJMetadata, std::uint32_t(bytes.size()), bytes.data());
}

// libtiff writing into memory, so the file is written whole or not at all like every save.
struct TIFF_MEMORY {
    std::vector<std::uint8_t> Bytes;
    // Where the next read or write happens. After a seek it may lie past the end, and a write
    // there fills the gap.
    std::size_t Position = 0;
};

tmsize_t TiffRead(thandle_t handle, void* buffer, tmsize_t size)
{
    auto& memory = *static_cast<TIFF_MEMORY*>(handle);
    // A read from at or past the end gives zero bytes instead of failing.
    const std::size_t available
        = memory.Position < memory.Bytes.size() ? memory.Bytes.size() - memory.Position : 0;
    const std::size_t count = std::min(available, std::size_t(size));
    std::memcpy(buffer, memory.Bytes.data() + memory.Position, count);
    memory.Position += count;
    return tmsize_t(count);
}

tmsize_t TiffWrite(thandle_t handle, void* buffer, tmsize_t size)
{
    auto& memory = *static_cast<TIFF_MEMORY*>(handle);
    // A write past the end first grows the vector, which zero-fills any gap a seek left. It always
    // reports every byte as written.
    const std::size_t end = memory.Position + std::size_t(size);
    if (end > memory.Bytes.size())
        memory.Bytes.resize(end);
    std::memcpy(memory.Bytes.data() + memory.Position, buffer, std::size_t(size));
    memory.Position = end;
    return size;
}

toff_t TiffSeek(thandle_t handle, toff_t offset, int whence)
{
    auto& memory = *static_cast<TIFF_MEMORY*>(handle);
    // Any whence other than SEEK_CUR and SEEK_END counts from the start.
    const auto base = whence == SEEK_CUR ? memory.Position
        : whence == SEEK_END             ? memory.Bytes.size()
                                         : 0;
    memory.Position = base + std::size_t(offset);
    return memory.Position;
}

// Nothing to release here: the bytes belong to the caller's TIFF_MEMORY, which must outlive the
// TIFF handle.
int TiffClose(thandle_t)
{
    return 0;
}

toff_t TiffSize(thandle_t handle)
{
    return static_cast<TIFF_MEMORY*>(handle)->Bytes.size();
}

// Returning 0 declines memory mapping, so libtiff reads through TiffRead.
int TiffMap(thandle_t, void**, toff_t*)
{
    return 0;
}

void TiffUnmap(thandle_t, void*, toff_t) { }

// Drops every chunk of this type from a PNG file's bytes.
void RemovePngChunk(std::vector<std::uint8_t>& png, const char (&type)[5])
{
    // Each chunk is a 4-byte big-endian length, a 4-byte type, the data and a 4-byte CRC, so a
    // chunk with 9 data bytes spans 21.
    std::size_t at = 8; // the signature
    while (at + 12 <= png.size()) {
        const std::uint32_t length = std::uint32_t(png[at]) << 24 | std::uint32_t(png[at + 1]) << 16
            | std::uint32_t(png[at + 2]) << 8 | png[at + 3];
        const std::size_t chunk = 12 + std::size_t(length);
        // A chunk running past the end stops the walk and leaves the rest as it is.
        if (at + chunk > png.size())
            return;
        // After an erase the next chunk has moved to at, so at stays put. Every chunk of the type
        // is dropped, not only the first.
        if (std::memcmp(&png[at + 4], type, 4) == 0)
            png.erase(png.begin() + std::ptrdiff_t(at), png.begin() + std::ptrdiff_t(at + chunk));
        else
            at += chunk;
    }
}

} // namespace

std::optional<TPictureFormat> PictureFormatOfName(const QString& fileName)
{
    // Only the last suffix counts, in any case: "scan.TIFF" is a TIFF, while "scan.tif.bak" is
    // none.
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        return TPictureFormat::Jpeg;
    if (suffix == QLatin1String("tif") || suffix == QLatin1String("tiff"))
        return TPictureFormat::Tiff;
    if (suffix == QLatin1String("png"))
        return TPictureFormat::Png;
    return std::nullopt;
}

QString PictureFormatSuffix(TPictureFormat format)
{
    // Jpeg breaks out to the return below, so any value outside the three also gets "jpg".
    switch (format) {
    case TPictureFormat::Tiff:
        return QStringLiteral("tif");
    case TPictureFormat::Png:
        return QStringLiteral("png");
    case TPictureFormat::Jpeg:
        break;
    }
    return QStringLiteral("jpg");
}

QString WithPictureFormatSuffix(const QString& fileName, TPictureFormat format)
{
    QString stem = fileName;
    // Only a known picture suffix is dropped: "shot.JPEG" becomes "shot.tif", "shot.bmp" becomes
    // "shot.bmp.tif", and "shot" becomes "shot.tif".
    if (PictureFormatOfName(fileName))
        stem.chop(QFileInfo(fileName).suffix().size() + 1);
    return stem + QLatin1Char('.') + PictureFormatSuffix(format);
}

PICTURE_FACTS PictureFacts(
    std::uint32_t tag, PICTURE_SCALE scale, std::optional<QDateTime> captureTime, bool asShown)
{
    // Both the number and the zoom code come from the tag; the scale and the time are kept as
    // given.
    return { PictureNumber(tag), ZoomCode(tag), scale, std::move(captureTime), asShown };
}

QString PictureDescription(const PICTURE_FACTS& facts)
{
    QStringList parts;
    // A magnification of 0 is left out, as is a scale that is not Known.
    const std::uint8_t magnification = Magnification(facts.ZoomCode);
    if (magnification != 0)
        parts << QStringLiteral("magnification %1X").arg(magnification);
    if (facts.Scale.Known()) {
        // Up to six significant digits, so 0.0052083333 mm per pixel prints as 0.00520833.
        parts << QStringLiteral("%1 mm per pixel").arg(facts.Scale.MillimetresPerPixel, 0, 'g', 6);
        // A calibrated scale's moment is stored as seconds since the epoch and printed in UTC, so
        // every machine writes the same text.
        parts << (facts.Scale.Calibrated()
                ? QStringLiteral("scale calibrated %1 UTC")
                      .arg(QDateTime::fromSecsSinceEpoch(facts.Scale.CalibratedAt, Qt::UTC)
                               .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                : QStringLiteral("scale nominal (ruler table)"));
    }
    // The zoom code in two hex digits (5 gives 0x05) and the picture number always appear, so the
    // text after the prefix is never empty.
    parts << QStringLiteral("zoom code 0x%1").arg(facts.ZoomCode, 2, 16, QLatin1Char('0'))
          << QStringLiteral("picture %1").arg(facts.Number);
    if (facts.CaptureTime)
        parts << QStringLiteral("taken %1")
                     .arg(facts.CaptureTime->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    if (facts.AsShown)
        parts << QStringLiteral("as shown, enlarged by its digital zoom");
    return QStringLiteral("Loupex microscope picture: ") + parts.join(QStringLiteral(", "));
}

std::vector<std::uint8_t> PictureToTiff(const QImage& picture, const PICTURE_FACTS& facts)
{
    // Converted to 8-bit RGB, so each scan line is exactly the three contiguous samples that the
    // tags below declare.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    TIFF_MEMORY memory;
    // Big-endian, as ImageJ writes its own files and reads its metadata best.
    TIFF* tiff = TIFFClientOpen("picture", "wb", &memory, TiffRead, TiffWrite, TiffSeek, TiffClose,
        TiffSize, TiffMap, TiffUnmap);
    if (!tiff)
        throw std::runtime_error("The TIFF picture could not be made");
    const auto width = std::uint32_t(rgb.width());
    const auto height = std::uint32_t(rgb.height());
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    // Passing 0 to TIFFDefaultStripSize lets libtiff choose the rows per strip.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
    const QByteArray description = PictureDescription(facts).toUtf8();
    // With a known scale, ImageDescription holds ImageJ's header instead of the description line.
    // The line then reaches ImageJ only through the metadata set below.
    if (facts.Scale.Known()) {
        // ImageJ's own convention: the unit in its description, the resolution in units.
        TIFFSetField(tiff, TIFFTAG_IMAGEDESCRIPTION, "ImageJ=1.54f\nunit=mm\n");
        // Pixels per millimetre: 0.005 mm per pixel gives 200.
        const double perMillimetre = 1.0 / facts.Scale.MillimetresPerPixel;
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, perMillimetre);
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, perMillimetre);
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_NONE);
    } else {
        TIFFSetField(tiff, TIFFTAG_IMAGEDESCRIPTION, description.constData());
    }
    TIFFSetField(tiff, TIFFTAG_SOFTWARE, "Loupex");
    // TIFF's DateTime form separates the date with colons, unlike the description's dashes.
    if (facts.CaptureTime)
        TIFFSetField(tiff, TIFFTAG_DATETIME,
            facts.CaptureTime->toString(QStringLiteral("yyyy:MM:dd HH:mm:ss"))
                .toLatin1()
                .constData());
    // The description goes in again, ending in a newline, as ImageJ's info. The overlay is built
    // from the facts' scale and measurements.
    SetImageJMetadata(tiff, PictureDescription(facts) + QLatin1Char('\n'),
        ImageJOverlay({ QString(), facts.Scale, facts.Measurements }));
    bool written = true;
    // Writing stops at the first failed row. written then skips the directory, and the exception
    // comes only after the handle is closed.
    for (std::uint32_t row = 0; row < height && written; ++row)
        written
            = TIFFWriteScanline(tiff, const_cast<uchar*>(rgb.constScanLine(int(row))), row, 0) == 1;
    written = written && TIFFWriteDirectory(tiff) == 1;
    // TIFFClose flushes anything still pending through TiffWrite, so memory.Bytes is taken only
    // after it.
    TIFFClose(tiff);
    if (!written)
        throw std::runtime_error("The TIFF picture could not be made");
    return std::move(memory.Bytes);
}

std::vector<std::uint8_t> PictureToPng(const QImage& picture, const PICTURE_FACTS& facts)
{
    // The copy takes the text and resolution, leaving the caller's image untouched.
    QImage image = picture;
    image.setText(QStringLiteral("Description"), PictureDescription(facts));
    if (facts.CaptureTime)
        image.setText(QStringLiteral("Creation Time"), facts.CaptureTime->toString(Qt::ISODate));
    if (facts.Scale.Known()) {
        // Pixels per metre, rounded: 0.005 mm per pixel gives 1000 / 0.005 = 200000.
        const int perMetre = int(std::lround(1000.0 / facts.Scale.MillimetresPerPixel));
        image.setDotsPerMeterX(perMetre);
        image.setDotsPerMeterY(perMetre);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        throw std::runtime_error("The PNG picture could not be made");
    std::vector<std::uint8_t> png(bytes.begin(), bytes.end());
    // Qt always writes the picture's resolution, 72 dpi when nothing set it: no scale is
    // better than a made-up one.
    if (!facts.Scale.Known())
        RemovePngChunk(png, "pHYs");
    return png;
}
