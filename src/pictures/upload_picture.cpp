// SPDX-License-Identifier: GPL-3.0-or-later
#include "pictures/upload_picture.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>

#include <tiffio.h>

#include "pictures/jpeg_conversion.h"
#include "pictures/picture_file.h"

namespace {

// Returned rather than thrown, so every caller writes throw LoadError(...) and each message names
// the file first, then the reason.
std::runtime_error LoadError(const QString& path, const std::string& why)
{
    return std::runtime_error("Cannot load " + path.toStdString() + ": " + why);
}

QByteArray ReadPictureFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw LoadError(path, file.errorString().toStdString());
    // The size is checked before readAll, so a PNG or TIFF over the limit is refused without its
    // bytes being taken into memory; the message gives the limit in whole MiB.
    if (file.size() > UploadFileMaxBytes)
        throw LoadError(path,
            "the file is larger than " + std::to_string(UploadFileMaxBytes / (1024 * 1024))
                + " MiB");
    QByteArray bytes = file.readAll();
    // readAll hands back whatever it got even when reading fails part-way, so the device's error
    // is checked to keep a short read from being decoded as a whole file.
    if (file.error() != QFileDevice::NoError)
        throw LoadError(path, file.errorString().toStdString());
    return bytes;
}

// Refused before any pixel memory is taken, as a JPEG is.
void CheckPictureSize(std::int64_t width, std::int64_t height, const QString& path)
{
    if (width <= 0 || height <= 0)
        throw LoadError(path, "the picture's header is damaged");
    // Reckoned at 4 bytes a pixel, in 64 bits; the limit is shown in MiB by shifting out 20 bits.
    if (std::uint64_t(width) * std::uint64_t(height) * 4 > JpegMaxDecodeBytes)
        throw LoadError(path,
            "the picture is " + std::to_string(width) + " x " + std::to_string(height)
                + " pixels, more than " + std::to_string(JpegMaxDecodeBytes >> 20)
                + " MiB of memory");
}

QImage PngToImage(QByteArray bytes, const QString& path)
{
    // bytes is taken by value, so the buffer reads this function's own copy, which lives until the
    // reader is done.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "PNG");
    // size() reads only the header; a header it cannot parse gives an invalid size of -1 x -1,
    // which CheckPictureSize reports as damaged before any pixels are read.
    const QSize size = reader.size();
    CheckPictureSize(size.width(), size.height(), path);
    // The reader's own fence, in whole MiB, behind the check of the header.
    reader.setAllocationLimit(int(JpegMaxDecodeBytes >> 20));
    QImage picture = reader.read();
    if (picture.isNull())
        throw LoadError(path, reader.errorString().toStdString());
    return picture;
}

// libtiff reads the file's bytes from memory through these.
struct TIFF_SOURCE {
    // A view of the caller's QByteArray, which must outlive the TIFF handle; At is the read offset
    // and may lie past the end after a seek.
    std::span<const std::uint8_t> Bytes;
    toff_t At = 0;
    std::string Error; // the first error libtiff reported
};

TIFF_SOURCE& SourceOf(thandle_t handle)
{
    return *static_cast<TIFF_SOURCE*>(handle);
}

// Reads stop at the end of the bytes: with 10 bytes, At 8 and size 4, two bytes are copied and At
// becomes 10; past the end it returns 0.
tmsize_t TiffRead(thandle_t handle, void* buffer, tmsize_t size)
{
    TIFF_SOURCE& source = SourceOf(handle);
    if (size <= 0 || source.At >= source.Bytes.size())
        return 0;
    const std::size_t count = std::min(std::size_t(size), source.Bytes.size() - source.At);
    std::copy_n(source.Bytes.begin() + std::ptrdiff_t(source.At), count,
        static_cast<std::uint8_t*>(buffer));
    source.At += count;
    return tmsize_t(count);
}

// The handle is opened read-only, and -1 reports any write as failed.
tmsize_t TiffWrite(thandle_t, void*, tmsize_t)
{
    return -1;
}

// SEEK_SET keeps offset as given; SEEK_CUR and SEEK_END add the current offset or the length, so
// At 100 with SEEK_CUR and 20 gives 120.
toff_t TiffSeek(thandle_t handle, toff_t offset, int whence)
{
    TIFF_SOURCE& source = SourceOf(handle);
    if (whence == SEEK_CUR)
        offset += source.At;
    else if (whence == SEEK_END)
        offset += source.Bytes.size();
    source.At = offset;
    return offset;
}

// Nothing to close: the bytes belong to the caller and the source lives on TiffToImage's stack.
int TiffClose(thandle_t)
{
    return 0;
}

toff_t TiffSize(thandle_t handle)
{
    return SourceOf(handle).Bytes.size();
}

// Returning 0 declines mapping, so libtiff reads through TiffRead.
int TiffMap(thandle_t, void**, toff_t*)
{
    return 0;
}

void TiffUnmap(thandle_t, void*, toff_t) { }

// Kept, not printed: a damaged file is the user's to hear about, in words.
int NoteTiffError(TIFF*, void* handle, const char*, const char* format, va_list arguments)
{
    // Only the first error is kept, since later ones tend to follow from it; vsnprintf cuts the
    // text at 255 characters.
    TIFF_SOURCE& source = SourceOf(handle);
    if (source.Error.empty()) {
        char text[256];
        std::vsnprintf(text, sizeof text, format, arguments);
        source.Error = text;
    }
    return 1;
}

int IgnoreTiffWarning(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

QImage TiffToImage(const QByteArray& bytes, const QString& path)
{
    TIFF_SOURCE source;
    source.Bytes = std::span(
        reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()));
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        throw LoadError(path, "out of memory");
    // No single allocation libtiff makes may exceed what a JPEG decode may take.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(JpegMaxDecodeBytes));
    TIFFOpenOptionsSetErrorHandlerExtR(options, NoteTiffError, &source);
    TIFFOpenOptionsSetWarningHandlerExtR(options, IgnoreTiffWarning, nullptr);
    // "m": no memory mapping; the bytes are in memory already.
    const std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(
        TIFFClientOpenExt("picture", "rm", &source, TiffRead, TiffWrite, TiffSeek, TiffClose,
            TiffSize, TiffMap, TiffUnmap, options),
        TIFFClose);
    // The options are needed only while opening, so they are freed whether the open succeeded or
    // not.
    TIFFOpenOptionsFree(options);
    // libtiff's own first error, when it reported one, is preferred to the general wording.
    const auto why = [&source](const char* otherwise) {
        return source.Error.empty() ? std::string(otherwise) : source.Error;
    };
    if (!tiff)
        throw LoadError(path, why("not a TIFF picture"));
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // A missing size tag leaves its value at 0, which CheckPictureSize turns into a damaged-header
    // error.
    TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
    CheckPictureSize(width, height, path);
    // libtiff fills a raster of packed ABGR words, top row first, rows without padding, as a
    // 32-bit image's rows are; the words are turned into the image's own in place.
    QImage picture(int(width), int(height), QImage::Format_ARGB32);
    if (picture.isNull() || picture.bytesPerLine() != qsizetype(width) * 4)
        throw LoadError(path, "out of memory");
    auto* raster = reinterpret_cast<std::uint32_t*>(picture.bits());
    // The last argument makes libtiff stop at the first error instead of returning a partly filled
    // raster.
    if (!TIFFReadRGBAImageOriented(tiff.get(), width, height, raster, ORIENTATION_TOPLEFT, 1))
        throw LoadError(path, why("the picture is damaged"));
    // The count is taken in size_t so width times height cannot overflow an int.
    for (std::size_t i = 0, count = std::size_t(width) * height; i < count; ++i) {
        const std::uint32_t abgr = raster[i];
        raster[i] = qRgba(int(TIFFGetR(abgr)), int(TIFFGetG(abgr)), int(TIFFGetB(abgr)),
            int(TIFFGetA(abgr)));
    }
    return picture;
}

} // namespace

QRect FittedRectangle(int width, int height)
{
    // W / 320 and H / 240, held in single precision as the layout was first computed.
    const float sx = float(width * 0.003125);
    const float sy = float(height * 0.0041666666666666667);
    // Equal scales take the width branch: 640 x 480 gives sy 2, a width of 320, and the whole
    // frame.
    if (sx > sy) {
        int fittedHeight = int(height / sx + 0.5);
        // Rounding can reach 240 for a picture only a little wider than 4:3, and then the whole
        // frame is used.
        if (fittedHeight >= PICTURE_HEIGHT)
            return { 0, 0, PICTURE_WIDTH, PICTURE_HEIGHT };
        fittedHeight = std::max(fittedHeight, 0);
        return { 0, (PICTURE_HEIGHT - fittedHeight) / 2, PICTURE_WIDTH, fittedHeight };
    }
    // 100 x 300 gives sy 1.25 and a width of int(80.5) = 80, placed at x = 120.
    int fittedWidth = int(width / sy + 0.5);
    if (fittedWidth >= PICTURE_WIDTH)
        return { 0, 0, PICTURE_WIDTH, PICTURE_HEIGHT };
    fittedWidth = std::max(fittedWidth, 0);
    return { (PICTURE_WIDTH - fittedWidth) / 2, 0, fittedWidth, PICTURE_HEIGHT };
}

std::optional<TUploadFileKind> UploadFileKindOf(std::span<const std::uint8_t> start)
{
    // A start shorter than a signature never matches it, so a two-byte file can only be taken for
    // a bitmap.
    const auto startsWith = [start](std::initializer_list<std::uint8_t> signature) {
        return start.size() >= signature.size()
            && std::equal(signature.begin(), signature.end(), start.begin());
    };
    if (startsWith({ 0xFF, 0xD8, 0xFF }))
        return TUploadFileKind::Jpeg;
    if (startsWith({ 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A }))
        return TUploadFileKind::Png;
    // Little- and big-endian, classic and big TIFF.
    if (startsWith({ 'I', 'I', 42, 0 }) || startsWith({ 'M', 'M', 0, 42 })
        || startsWith({ 'I', 'I', 43, 0 }) || startsWith({ 'M', 'M', 0, 43 }))
        return TUploadFileKind::Tiff;
    if (startsWith({ 'B', 'M' }))
        return TUploadFileKind::Bitmap;
    return std::nullopt;
}

QImage LoadPictureToSend(const QString& path)
{
    // Zeroed, and only the got bytes read are passed on, so a short file is judged on what it
    // holds.
    std::array<std::uint8_t, 8> start {};
    qint64 got = 0;
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw LoadError(path, file.errorString().toStdString());
        got = file.read(reinterpret_cast<char*>(start.data()), qint64(start.size()));
        if (got < 0)
            throw LoadError(path, file.errorString().toStdString());
    }
    const std::optional<TUploadFileKind> kind = UploadFileKindOf(std::span(start).first(std::size_t(got)));
    if (!kind)
        throw LoadError(
            path, got == 0 ? "the file is empty" : "not a JPEG, PNG, TIFF or bitmap picture");
    switch (*kind) {
    case TUploadFileKind::Jpeg: {
        // Only 320 x 240 is sent, so a large picture, or a small file that claims to be one, is
        // not decoded whole: 8192 x 8192 would take 256 MiB, reduced it takes 4.
        JPEG_DECODE_OPTIONS reduced;
        reduced.FitWidth = PICTURE_WIDTH;
        reduced.FitHeight = PICTURE_HEIGHT;
        reduced.FitAbovePixels = UploadWholeJpegMaxPixels;
        return JpegFileToBitmap(path, reduced);
    }
    case TUploadFileKind::Bitmap:
        return BitmapFileToImage(path);
    case TUploadFileKind::Png:
        // PNG and TIFF are read whole into memory, within UploadFileMaxBytes; JPEG and bitmap
        // files are read by their own loaders from the path.
        return PngToImage(ReadPictureFile(path), path);
    case TUploadFileKind::Tiff:
        return TiffToImage(ReadPictureFile(path), path);
    }
    // Each kind returns above; this keeps the function from ending without a value.
    throw LoadError(path, "not a picture");
}

QImage UploadBitmap(const QImage& picture)
{
    // An opaque frame: drawImage blends any transparent parts of the picture onto the black fill.
    QImage bitmap(PICTURE_WIDTH, PICTURE_HEIGHT, QImage::Format_RGB32);
    if (bitmap.isNull())
        throw std::runtime_error("Cannot make the picture to send: out of memory");
    bitmap.fill(Qt::black);
    const QRect fitted = FittedRectangle(picture.width(), picture.height());
    // The rectangle is empty when a side rounds to 0, and then a black frame is sent.
    if (!fitted.isEmpty()) {
        QPainter painter(&bitmap);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(fitted, picture);
    }
    return bitmap;
}
