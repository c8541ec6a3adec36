#include "pictures/picture_formats.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>

#include <QBuffer>
#include <QFileInfo>

#include <libexif/exif-data.h>
#include <tiffio.h>

#include "link/protocol.h"
#include "pictures/overlays.h"
#include "pictures/picture_scale.h"

namespace {

// The tag libexif keeps resolutions in: 1/1000 pixel is finer than any table step.
constexpr std::uint32_t ResolutionDenominator = 1000;
constexpr std::uint16_t ResolutionUnitCentimetre = 3;

struct EXIF_DATA_RELEASE {
    void operator()(ExifData* data) const { exif_data_unref(data); }
};
struct EXIF_MEM_RELEASE {
    void operator()(ExifMem* mem) const { exif_mem_unref(mem); }
};

// A new entry of the tag's own format in ifd, owned by data.
ExifEntry* AddEntry(ExifData* data, ExifMem* mem, ExifIfd ifd, ExifTag tag, ExifFormat format,
    unsigned long components)
{
    ExifEntry* entry = exif_entry_new_mem(mem);
    if (!entry)
        throw std::runtime_error("Out of memory for EXIF");
    const unsigned long size = exif_format_get_size(format) * components;
    entry->data = static_cast<unsigned char*>(exif_mem_alloc(mem, ExifLong(size)));
    if (!entry->data) {
        exif_entry_unref(entry);
        throw std::runtime_error("Out of memory for EXIF");
    }
    entry->tag = tag;
    entry->format = format;
    entry->components = components;
    entry->size = static_cast<unsigned int>(size);
    exif_content_add_entry(data->ifd[ifd], entry);
    exif_entry_unref(entry);
    return entry;
}

void AddText(ExifData* data, ExifMem* mem, ExifIfd ifd, ExifTag tag, const QByteArray& text)
{
    ExifEntry* entry = AddEntry(data, mem, ifd, tag, EXIF_FORMAT_ASCII, unsigned(text.size()) + 1);
    std::memcpy(entry->data, text.constData(), std::size_t(text.size()) + 1);
}

void AddRational(ExifData* data, ExifMem* mem, ExifTag tag, double value)
{
    ExifEntry* entry = AddEntry(data, mem, EXIF_IFD_0, tag, EXIF_FORMAT_RATIONAL, 1);
    const ExifRational rational
        = { ExifLong(std::lround(value * ResolutionDenominator)), ResolutionDenominator };
    exif_set_rational(entry->data, exif_data_get_byte_order(data), rational);
}

void AddShort(ExifData* data, ExifMem* mem, ExifTag tag, std::uint16_t value)
{
    ExifEntry* entry = AddEntry(data, mem, EXIF_IFD_0, tag, EXIF_FORMAT_SHORT, 1);
    exif_set_short(entry->data, exif_data_get_byte_order(data), value);
}

// The EXIF block's bytes, "Exif\0\0" first, as an APP1 segment carries them.
std::vector<std::uint8_t> ExifBlock(const PICTURE_FACTS& facts)
{
    const std::unique_ptr<ExifMem, EXIF_MEM_RELEASE> mem(exif_mem_new_default());
    const std::unique_ptr<ExifData, EXIF_DATA_RELEASE> data(exif_data_new_mem(mem.get()));
    if (!mem || !data)
        throw std::runtime_error("Out of memory for EXIF");
    exif_data_set_byte_order(data.get(), EXIF_BYTE_ORDER_INTEL);
    exif_data_set_data_type(data.get(), EXIF_DATA_TYPE_COMPRESSED);
    AddText(data.get(), mem.get(), EXIF_IFD_0, EXIF_TAG_IMAGE_DESCRIPTION,
        PictureDescription(facts).toUtf8());
    if (facts.MillimetresPerPixel) {
        const double perCentimetre = 10.0 / *facts.MillimetresPerPixel;
        AddRational(data.get(), mem.get(), EXIF_TAG_X_RESOLUTION, perCentimetre);
        AddRational(data.get(), mem.get(), EXIF_TAG_Y_RESOLUTION, perCentimetre);
        AddShort(data.get(), mem.get(), EXIF_TAG_RESOLUTION_UNIT, ResolutionUnitCentimetre);
    }
    if (facts.CaptureTime)
        AddText(data.get(), mem.get(), EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL,
            facts.CaptureTime->toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")).toLatin1());
    unsigned char* bytes = nullptr;
    unsigned int size = 0;
    exif_data_save_data(data.get(), &bytes, &size);
    if (!bytes)
        throw std::runtime_error("The EXIF block could not be made");
    std::vector<std::uint8_t> block(bytes, bytes + size);
    exif_mem_free(mem.get(), bytes);
    return block;
}

// libtiff writing into memory, so the file is written whole or not at all like every save.
struct TIFF_MEMORY {
    std::vector<std::uint8_t> Bytes;
    std::size_t Position = 0;
};

tmsize_t TiffRead(thandle_t handle, void* buffer, tmsize_t size)
{
    auto& memory = *static_cast<TIFF_MEMORY*>(handle);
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
    const auto base = whence == SEEK_CUR ? memory.Position
        : whence == SEEK_END             ? memory.Bytes.size()
                                         : 0;
    memory.Position = base + std::size_t(offset);
    return memory.Position;
}

int TiffClose(thandle_t)
{
    return 0;
}

toff_t TiffSize(thandle_t handle)
{
    return static_cast<TIFF_MEMORY*>(handle)->Bytes.size();
}

int TiffMap(thandle_t, void**, toff_t*)
{
    return 0;
}

void TiffUnmap(thandle_t, void*, toff_t) { }

// Drops every chunk of this type from a PNG file's bytes.
void RemovePngChunk(std::vector<std::uint8_t>& png, const char (&type)[5])
{
    std::size_t at = 8; // the signature
    while (at + 12 <= png.size()) {
        const std::uint32_t length = std::uint32_t(png[at]) << 24 | std::uint32_t(png[at + 1]) << 16
            | std::uint32_t(png[at + 2]) << 8 | png[at + 3];
        const std::size_t chunk = 12 + std::size_t(length);
        if (at + chunk > png.size())
            return;
        if (std::memcmp(&png[at + 4], type, 4) == 0)
            png.erase(png.begin() + std::ptrdiff_t(at), png.begin() + std::ptrdiff_t(at + chunk));
        else
            at += chunk;
    }
}

} // namespace

std::optional<TPictureFormat> PictureFormatOfName(const QString& fileName)
{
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
    if (PictureFormatOfName(fileName))
        stem.chop(QFileInfo(fileName).suffix().size() + 1);
    return stem + QLatin1Char('.') + PictureFormatSuffix(format);
}

PICTURE_FACTS StoredPictureFacts(std::uint32_t tag, std::optional<QDateTime> captureTime)
{
    const std::uint8_t zoomCode = ZoomCode(tag);
    return { PictureNumber(tag), zoomCode, StoredMillimetresPerPixel(zoomCode), captureTime };
}

QString PictureDescription(const PICTURE_FACTS& facts)
{
    QStringList parts;
    const std::uint8_t magnification = Magnification(facts.ZoomCode);
    if (magnification != 0)
        parts << QStringLiteral("magnification %1X").arg(magnification);
    if (facts.MillimetresPerPixel)
        parts << QStringLiteral("%1 mm per pixel").arg(*facts.MillimetresPerPixel, 0, 'g', 6);
    parts << QStringLiteral("zoom code 0x%1").arg(facts.ZoomCode, 2, 16, QLatin1Char('0'))
          << QStringLiteral("picture %1").arg(facts.Number);
    if (facts.CaptureTime)
        parts << QStringLiteral("taken %1")
                     .arg(facts.CaptureTime->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    return QStringLiteral("Loupex microscope picture: ") + parts.join(QStringLiteral(", "));
}

std::vector<std::uint8_t> JpegWithExif(
    std::span<const std::uint8_t> jpeg, const PICTURE_FACTS& facts)
{
    if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8)
        throw std::runtime_error("Not a JPEG picture");
    // After SOI and the JFIF header, where readers look for it.
    std::size_t at = 2;
    if (jpeg.size() >= at + 4 && jpeg[at] == 0xFF && jpeg[at + 1] == 0xE0) {
        const std::size_t length = std::size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
        if (at + 2 + length > jpeg.size())
            throw std::runtime_error("Not a JPEG picture");
        at += 2 + length;
    }
    const std::vector<std::uint8_t> block = ExifBlock(facts);
    const std::size_t segmentLength = block.size() + 2;
    if (segmentLength > 0xFFFF)
        throw std::runtime_error("The EXIF block is too large");
    std::vector<std::uint8_t> out;
    out.reserve(jpeg.size() + segmentLength + 2);
    out.insert(out.end(), jpeg.begin(), jpeg.begin() + std::ptrdiff_t(at));
    out.insert(out.end(),
        { 0xFF, 0xE1, std::uint8_t(segmentLength >> 8), std::uint8_t(segmentLength & 0xFF) });
    out.insert(out.end(), block.begin(), block.end());
    out.insert(out.end(), jpeg.begin() + std::ptrdiff_t(at), jpeg.end());
    return out;
}

std::vector<std::uint8_t> PictureToTiff(const QImage& picture, const PICTURE_FACTS& facts)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    TIFF_MEMORY memory;
    TIFF* tiff = TIFFClientOpen("picture", "w", &memory, TiffRead, TiffWrite, TiffSeek, TiffClose,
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
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
    if (facts.MillimetresPerPixel) {
        // ImageJ's own convention: the unit in its description, the resolution in units.
        TIFFSetField(tiff, TIFFTAG_IMAGEDESCRIPTION, "ImageJ=1.54f\nunit=mm\n");
        const double perMillimetre = 1.0 / *facts.MillimetresPerPixel;
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, perMillimetre);
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, perMillimetre);
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_NONE);
    }
    bool written = true;
    for (std::uint32_t row = 0; row < height && written; ++row)
        written
            = TIFFWriteScanline(tiff, const_cast<uchar*>(rgb.constScanLine(int(row))), row, 0) == 1;
    written = written && TIFFWriteDirectory(tiff) == 1;
    TIFFClose(tiff);
    if (!written)
        throw std::runtime_error("The TIFF picture could not be made");
    return std::move(memory.Bytes);
}

std::vector<std::uint8_t> PictureToPng(const QImage& picture, const PICTURE_FACTS& facts)
{
    QImage image = picture;
    if (facts.MillimetresPerPixel) {
        const int perMetre = int(std::lround(1000.0 / *facts.MillimetresPerPixel));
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
    if (!facts.MillimetresPerPixel)
        RemovePngChunk(png, "pHYs");
    return png;
}
