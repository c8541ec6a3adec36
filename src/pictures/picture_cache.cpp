// SPDX-License-Identifier: GPL-3.0-or-later
#include "pictures/picture_cache.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <array>
#include <cstring>

#include "pictures/jpeg_codec.h"
#include "platform/trace.h"

namespace {

// "LPXCACH1", the kind, the identity (tag, size), the payload's length and its SHA-256, all
// little-endian, then the payload.
constexpr std::array<char, 8> Magic { 'L', 'P', 'X', 'C', 'A', 'C', 'H', '1' };
// Length of a SHA-256 digest, the hash stored in each cache file's header.
constexpr qsizetype HashBytes = 32;
// 8 bytes of magic, four 32-bit fields (kind at 8, tag at 12, size at 16, payload length at 20),
// then the hash at 24, so 56 bytes in all before the payload.
constexpr qsizetype HeaderBytes = qsizetype(Magic.size()) + 4 * 4 + HashBytes;
// Far above a device picture (under 64 KiB): a bigger file is no file of ours.
constexpr qsizetype MaxPayload = 1024 * 1024;
// JPEG quality used by Store when it encodes the thumbnail anew; the picture itself is stored as
// given.
constexpr int ThumbnailQuality = 90;

// Written as the first field after the magic; Unwrap rejects a file of the other kind, so a
// picture file is never read as a thumbnail or the reverse.
enum class TKind : std::uint32_t { Picture = 1, Thumbnail = 2 };

void Note(const std::string& text)
{
    platform::Trace(platform::TTraceArea::Pictures, text);
}

// Appends value as four little-endian bytes.
void PutU32(QByteArray& out, std::uint32_t value)
{
    std::array<std::uint8_t, 4> bytes;
    WriteU32LE(bytes, value);
    out.append(reinterpret_cast<const char*>(bytes.data()), 4);
}

// Reads four bytes at `at` with no bounds check: callers must first make sure in holds at least at
// + 4 bytes.
std::uint32_t GetU32(const QByteArray& in, qsizetype at)
{
    return ReadU32LE(std::span(reinterpret_cast<const std::uint8_t*>(in.constData() + at), 4));
}

QByteArray Hash(QByteArrayView payload)
{
    return QCryptographicHash::hash(payload, QCryptographicHash::Sha256);
}

// Lays out the header in exactly the order and at the offsets that Unwrap reads. The payload
// length is cut to 32 bits, so callers keep payloads within MaxPayload.
QByteArray Wrap(TKind kind, const CATALOGUE_ENTRY& identity, QByteArrayView payload)
{
    QByteArray out;
    out.reserve(HeaderBytes + payload.size());
    out.append(Magic.data(), qsizetype(Magic.size()));
    PutU32(out, std::uint32_t(kind));
    PutU32(out, identity.Tag);
    PutU32(out, identity.Size);
    PutU32(out, std::uint32_t(payload.size()));
    out.append(Hash(payload));
    out.append(payload);
    return out;
}

// The payload of a file of this kind and identity; nothing when the file is missing. A file
// that is there but not whole and right is removed.
std::optional<QByteArray> Unwrap(const QString& path, TKind kind, const CATALOGUE_ENTRY& identity)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Asks for one byte more than the largest valid file, so an oversized file shows up as too
    // long without being read whole.
    const QByteArray data = file.read(HeaderBytes + MaxPayload + 1);
    file.close();
    const char* problem = nullptr;
    // Checks run from cheapest to dearest, and the first size check is what makes every later
    // GetU32 and the hash slice stay in range.
    if (data.size() < HeaderBytes || data.size() > HeaderBytes + MaxPayload
        || std::memcmp(data.constData(), Magic.data(), Magic.size()) != 0)
        problem = "not a cache file";
    else if (GetU32(data, 8) != std::uint32_t(kind) || GetU32(data, 12) != identity.Tag
        || GetU32(data, 16) != identity.Size)
        problem = "another picture's file";
    else if (GetU32(data, 20) != std::uint32_t(data.size() - HeaderBytes))
        problem = "cut short or too long";
    else if (data.mid(24, HashBytes) != Hash(QByteArrayView(data).sliced(HeaderBytes)))
        problem = "damaged";
    // A bad file is deleted, so the next Store writes it afresh; the caller sees it the same as a
    // missing file.
    if (problem) {
        Note("cache: " + path.toStdString() + " " + problem + ", removed");
        QFile::remove(path);
        return std::nullopt;
    }
    return data.sliced(HeaderBytes);
}

bool WriteWhole(const QString& path, const QByteArray& bytes)
{
    // QSaveFile writes to a temporary file and replaces path only on commit, so a failed write
    // leaves any earlier file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        Note("cache: " + path.toStdString() + " not written: " + file.errorString().toStdString());
        return false;
    }
    return true;
}

std::span<const std::uint8_t> Bytes(const QByteArray& data)
{
    return { reinterpret_cast<const std::uint8_t*>(data.constData()), std::size_t(data.size()) };
}

QImage RgbImage(const RGB_PICTURE& picture)
{
    // The QImage only wraps the decoded pixel buffer, with rows of Width * 3 bytes; copy() gives
    // it its own pixels so it outlives picture.
    return QImage(picture.Pixels.data(), picture.Width, picture.Height, picture.Width * 3,
        QImage::Format_RGB888)
        .copy();
}

} // namespace

QImage MakeThumbnail(std::span<const std::uint8_t> jpeg)
{
    // The fit size is only a request to the decoder: the result can still be larger, which the
    // check below handles.
    JPEG_DECODE_OPTIONS options;
    options.FitWidth = ThumbnailWidth;
    options.FitHeight = ThumbnailHeight;
    const JPEG_DECODE_RESULT decoded = DecodeJpeg(jpeg, options);
    if (!decoded.Ok || decoded.Picture.Width <= 0 || decoded.Picture.Height <= 0)
        return {};
    QImage thumbnail = RgbImage(decoded.Picture);
    // Only shrinks, keeping the aspect ratio; a picture already within the thumbnail size is left
    // as decoded.
    if (thumbnail.width() > ThumbnailWidth || thumbnail.height() > ThumbnailHeight)
        thumbnail = thumbnail.scaled(
            ThumbnailWidth, ThumbnailHeight, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return thumbnail;
}

// Turns a port name into one folder-name part: ASCII letters and digits are kept, '.' and '-' only
// after the first kept character, and each run of anything else becomes one '_'. Leading and
// trailing runs are dropped, so "/dev/ttyUSB0" gives "dev_ttyUSB0".
QString DeviceKey(const std::string& portName)
{
    QString key;
    bool separated = false;
    for (const QChar c : QString::fromStdString(portName)) {
        if (c.isLetterOrNumber() && c.unicode() < 128) {
            key += c;
            separated = false;
        } else if ((c == u'.' || c == u'-') && !key.isEmpty()) {
            key += c;
            separated = false;
        } else if (!separated && !key.isEmpty()) {
            key += u'_';
            separated = true;
        }
    }
    while (key.endsWith(u'_'))
        key.chop(1);
    return key;
}

QString IdentityName(const CATALOGUE_ENTRY& identity)
{
    // Tag as 8 zero-padded lowercase hex digits, then the size in decimal: tag 0x1A2B, size 4096
    // gives "00001a2b-4096".
    return QStringLiteral("%1-%2").arg(identity.Tag, 8, 16, QLatin1Char('0')).arg(identity.Size);
}

void TPictureCache::SetFolder(const QString& folder)
{
    folder_.Set(folder);
}

QString TPictureCache::Folder() const
{
    return folder_.Get();
}

QString TPictureCache::PictureFile(const QString& device, const CATALOGUE_ENTRY& identity) const
{
    // With no folder or no device, caching is off: the empty path makes Picture, Thumbnail and
    // Store do nothing.
    const QString folder = Folder();
    if (folder.isEmpty() || device.isEmpty())
        return {};
    return QDir(folder).filePath(
        device + u'/' + IdentityName(identity) + QStringLiteral(".jpeg-cache"));
}

QString TPictureCache::ThumbnailFile(const QString& device, const CATALOGUE_ENTRY& identity) const
{
    const QString folder = Folder();
    if (folder.isEmpty() || device.isEmpty())
        return {};
    return QDir(folder).filePath(
        device + u'/' + IdentityName(identity) + QStringLiteral(".thumbnail-cache"));
}

std::optional<std::vector<std::uint8_t>> TPictureCache::Picture(
    const QString& device, const CATALOGUE_ENTRY& identity) const
{
    const QString path = PictureFile(device, identity);
    if (path.isEmpty())
        return std::nullopt;
    const std::optional<QByteArray> payload = Unwrap(path, TKind::Picture, identity);
    // An empty payload counts as no picture; Store never writes one, since it refuses empty input.
    if (!payload || payload->isEmpty())
        return std::nullopt;
    const std::span<const std::uint8_t> bytes = Bytes(*payload);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

QImage TPictureCache::Thumbnail(const QString& device, const CATALOGUE_ENTRY& identity) const
{
    const QString path = ThumbnailFile(device, identity);
    if (path.isEmpty())
        return {};
    const std::optional<QByteArray> payload = Unwrap(path, TKind::Thumbnail, identity);
    if (!payload)
        return {};
    const JPEG_DECODE_RESULT decoded = DecodeJpeg(Bytes(*payload));
    // A file whose hash matches can still hold something other than a thumbnail; a decoder warning
    // or a size over the thumbnail bounds rejects it.
    if (!decoded.Ok || decoded.Warning || decoded.Picture.Width > ThumbnailWidth
        || decoded.Picture.Height > ThumbnailHeight) {
        // Whole, yet not a thumbnail of ours: not to be shown.
        Note("cache: " + path.toStdString() + " holds no thumbnail, removed");
        QFile::remove(path);
        return {};
    }
    return RgbImage(decoded.Picture);
}

bool TPictureCache::Store(const QString& device, const CATALOGUE_ENTRY& identity,
    std::span<const std::uint8_t> jpeg, QImage thumbnail)
{
    const QString picturePath = PictureFile(device, identity);
    // The same MaxPayload limit that Unwrap enforces, so anything stored here can be read back.
    if (picturePath.isEmpty() || jpeg.empty() || jpeg.size() > std::size_t(MaxPayload))
        return false;
    if (thumbnail.isNull())
        thumbnail = MakeThumbnail(jpeg);
    if (thumbnail.isNull())
        return false;
    // RGB888 gives three bytes per pixel; bytesPerLine is passed as the row stride because QImage
    // can pad rows.
    thumbnail = thumbnail.convertToFormat(QImage::Format_RGB888);
    const JPEG_ENCODE_RESULT encoded = EncodeJpeg(
        std::span(thumbnail.constBits(), std::size_t(thumbnail.sizeInBytes())), thumbnail.width(),
        thumbnail.height(), std::size_t(thumbnail.bytesPerLine()), ThumbnailQuality);
    if (!encoded.Ok)
        return false;
    // Makes the device's subfolder, which PictureFile puts under the cache folder.
    if (!QDir().mkpath(QFileInfo(picturePath).path())) {
        Note("cache: folder " + QFileInfo(picturePath).path().toStdString() + " not made");
        return false;
    }
    const auto view = [](std::span<const std::uint8_t> bytes) {
        return QByteArrayView(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    };
    // The picture is written first, and && skips the thumbnail when it fails; a failed thumbnail
    // write still leaves the picture file in place.
    return WriteWhole(picturePath, Wrap(TKind::Picture, identity, view(jpeg)))
        && WriteWhole(
            ThumbnailFile(device, identity), Wrap(TKind::Thumbnail, identity, view(encoded.Bytes)));
}

void TPictureRecord::SetFolder(const QString& folder)
{
    // lock_ guards folder_ and makes each read-modify-write of a record file happen as one step.
    std::lock_guard guard(lock_);
    folder_ = folder;
}

QString TPictureRecord::Folder() const
{
    std::lock_guard guard(lock_);
    return folder_;
}

QString TPictureRecord::RecordFile(const QString& device) const
{
    const QString folder = Folder();
    if (folder.isEmpty() || device.isEmpty())
        return {};
    return QDir(folder).filePath(device + QStringLiteral(".txt"));
}

// Reads folder_ without taking lock_: the caller must already hold it, as Known and Remember do.
TPictureRecord::TIdentities TPictureRecord::Load(const QString& device) const
{
    TIdentities known;
    if (folder_.isEmpty() || device.isEmpty())
        return known;
    QFile file(QDir(folder_).filePath(device + QStringLiteral(".txt")));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return known;
    while (!file.atEnd()) {
        // Each line is capped at 256 bytes and its whitespace collapsed; a line that does not
        // split into exactly two fields, such as "00001a2b 4096", is skipped.
        const QList<QByteArray> fields = file.readLine(256).simplified().split(' ');
        if (fields.size() != 2)
            continue;
        bool tagOk = false;
        bool sizeOk = false;
        // Hex tag and decimal size, the format Remember writes.
        const std::uint32_t tag = fields[0].toUInt(&tagOk, 16);
        const std::uint32_t size = fields[1].toUInt(&sizeOk, 10);
        if (tagOk && sizeOk)
            known.insert({ tag, size });
    }
    return known;
}

bool TPictureRecord::Known(const QString& device, const CATALOGUE_ENTRY& identity) const
{
    std::lock_guard guard(lock_);
    return Load(device).contains({ identity.Tag, identity.Size });
}

bool TPictureRecord::Remember(const QString& device, std::span<const CATALOGUE_ENTRY> identities)
{
    std::lock_guard guard(lock_);
    if (folder_.isEmpty() || device.isEmpty())
        return false;
    TIdentities known = Load(device);
    const std::size_t before = known.size();
    for (const CATALOGUE_ENTRY& identity : identities)
        known.insert({ identity.Tag, identity.Size });
    // Nothing new: the file is not rewritten, and the call counts as a success.
    if (known.size() == before)
        return true;
    QByteArray text;
    for (const auto& [tag, size] : known)
        text += QStringLiteral("%1 %2\n").arg(tag, 8, 16, QLatin1Char('0')).arg(size).toLatin1();
    // The whole record is rewritten through WriteWhole, so a failed write leaves the old record in
    // place.
    return QDir().mkpath(folder_)
        && WriteWhole(QDir(folder_).filePath(device + QStringLiteral(".txt")), text);
}
