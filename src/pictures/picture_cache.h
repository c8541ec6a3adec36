// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures kept between runs: each downloaded picture's bytes and its thumbnail, per device and
// picture identity, so the next download of the same picture needs no transfer; and the record
// of the identities downloaded or saved per device, which "Download new" leaves out.
//
// A picture's identity is what the catalogue says of it: its tag (number and zoom code) and its
// size. The device is known only by its port (the protocol carries no serial number), so the
// device key is the port's system name made into a file name. Another microscope on the same
// port is told apart by the download, which compares one picture with the cache's first.
#pragma once

#include <QImage>
#include <QString>

#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "link/protocol.h"
#include "platform/locked_value.h"

// The thumbnail's largest size: a quarter of a device picture, which the JPEG decoder reduces
// to in the DCT.
inline constexpr int ThumbnailWidth = PICTURE_WIDTH / 4;
inline constexpr int ThumbnailHeight = PICTURE_HEIGHT / 4;

// The thumbnail of a JPEG: decoded reduced in the DCT to the smallest size that still covers
// ThumbnailWidth x ThumbnailHeight, then fitted into it with its proportions kept (a device
// picture needs no second step). Null when the picture cannot be decoded.
QImage MakeThumbnail(std::span<const std::uint8_t> jpeg);

// The device key of a port's system name: the letters, digits, dots and dashes kept, anything
// else one underscore ("/dev/ttyUSB0" -> "dev_ttyUSB0"). Empty for an empty name.
QString DeviceKey(const std::string& portName);

// The file name of an identity inside a device's folder, without a suffix: the tag in eight hex
// digits and the size in decimal ("0a000005-40000").
QString IdentityName(const CATALOGUE_ENTRY& identity);

// A folder of cached pictures, one folder per device. Every file holds its identity and a
// SHA-256 of its contents: a damaged, cut short or misplaced file is removed when read and
// counts as not cached. Any thread; files are replaced whole, so two copies of Loupex may share
// the folder.
class TPictureCache {
public:
    // Off (nothing cached, nothing found) until a folder is given.
    void SetFolder(const QString& folder);
    QString Folder() const;

    // The picture's bytes as they came; nothing when none are kept or the file was damaged.
    std::optional<std::vector<std::uint8_t>> Picture(
        const QString& device, const CATALOGUE_ENTRY& identity) const;
    // Its thumbnail; null when none is kept or the file was damaged.
    QImage Thumbnail(const QString& device, const CATALOGUE_ENTRY& identity) const;
    // Keeps the picture and its thumbnail (given, or made from jpeg when null). False when
    // nothing could be kept: the cache is off, the picture cannot be decoded, or the disk said
    // no (a cache that cannot be written costs only the next transfer).
    bool Store(const QString& device, const CATALOGUE_ENTRY& identity,
        std::span<const std::uint8_t> jpeg, QImage thumbnail = {});

    // The files of a picture, for the tests that damage them.
    QString PictureFile(const QString& device, const CATALOGUE_ENTRY& identity) const;
    QString ThumbnailFile(const QString& device, const CATALOGUE_ENTRY& identity) const;

private:
    platform::TLockedValue<QString> folder_;
};

// The identities downloaded or saved, one text file per device ("<tag hex> <size>" a line) in
// its folder. Lines that do not read as an identity are skipped. Any thread.
class TPictureRecord {
public:
    // Off (nothing known, nothing kept) until a folder is given.
    void SetFolder(const QString& folder);
    QString Folder() const;

    bool Known(const QString& device, const CATALOGUE_ENTRY& identity) const;
    // Adds the identities not known yet. False when the file could not be written (they are
    // then asked for again by the next "Download new").
    bool Remember(const QString& device, std::span<const CATALOGUE_ENTRY> identities);

    QString RecordFile(const QString& device) const;

private:
    using TIdentities = std::set<std::pair<std::uint32_t, std::uint32_t>>;
    TIdentities Load(const QString& device) const; // with lock_ held

    mutable std::mutex lock_; // guards folder_ and the files
    QString folder_;
};
