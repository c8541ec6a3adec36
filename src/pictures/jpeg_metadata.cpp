// SPDX-License-Identifier: GPL-3.0-or-later
// The facts of a saved picture written into JPEG bytes, the picture data untouched: libexiv2
// writes the EXIF block, and the JFIF header's density is made to say the same.
#include <cmath>
#include <cstring>
#include <stdexcept>

// libexiv2 0.27 hands its images out in std::auto_ptr, deprecated since C++11; kept to this file.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

#include "pictures/picture_formats.h"

namespace {

// Resolutions are kept to 1/1000 pixel, finer than any table step.
constexpr std::uint32_t ResolutionDenominator = 1000;
constexpr std::uint16_t ResolutionUnitCentimetre = 3;

void Erase(Exiv2::ExifData& exif, const char* key)
{
    const auto found = exif.findKey(Exiv2::ExifKey(key));
    if (found != exif.end())
        exif.erase(found);
}

std::uint16_t ReadBigEndian16(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return std::uint16_t(bytes[at] << 8 | bytes[at + 1]);
}

void WriteBigEndian16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint16_t value)
{
    bytes[at] = std::uint8_t(value >> 8);
    bytes[at + 1] = std::uint8_t(value & 0xFF);
}

// The JFIF header's density in dots per centimetre, as the EXIF block says; only an aspect ratio
// of 1:1 where the scale is unknown or beyond what its 16 bits hold. No JFIF header: nothing.
void SetJfifDensity(std::vector<std::uint8_t>& jpeg, PICTURE_SCALE scale)
{
    long perCentimetre = 0;
    if (scale.Known())
        perCentimetre = std::lround(10.0 / scale.MillimetresPerPixel);
    const bool density = perCentimetre >= 1 && perCentimetre <= 0xFFFF;
    std::size_t at = 2;
    while (at + 4 <= jpeg.size() && jpeg[at] == 0xFF) {
        const std::uint8_t marker = jpeg[at + 1];
        if (marker == 0xDA || marker == 0xD9)
            return; // the scan: no header follows
        const std::size_t length = ReadBigEndian16(jpeg, at + 2);
        if (length < 2 || at + 2 + length > jpeg.size())
            return;
        constexpr std::size_t JfifLength = 16; // up to the thumbnail's size
        if (marker == 0xE0 && length >= JfifLength
            && std::memcmp(&jpeg[at + 4], "JFIF\0", 5) == 0) {
            jpeg[at + 11] = density ? 2 : 0;
            WriteBigEndian16(jpeg, at + 12, density ? std::uint16_t(perCentimetre) : 1);
            WriteBigEndian16(jpeg, at + 14, density ? std::uint16_t(perCentimetre) : 1);
            return;
        }
        at += 2 + length;
    }
}

} // namespace

std::vector<std::uint8_t> JpegWithMetadata(
    std::span<const std::uint8_t> jpeg, const PICTURE_FACTS& facts)
{
    if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8)
        throw std::runtime_error("Not a JPEG picture");
    std::vector<std::uint8_t> written;
    try {
        // Its warnings would go to the terminal; what matters comes back as an exception.
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(jpeg.data(), long(jpeg.size()));
        if (!image.get() || image->imageType() != Exiv2::ImageType::jpeg)
            throw std::runtime_error("Not a JPEG picture");
        image->readMetadata();
        // What the device wrote stays; what this program knows replaces it.
        Exiv2::ExifData exif = image->exifData();
        exif["Exif.Image.ImageDescription"] = PictureDescription(facts).toStdString();
        if (facts.Scale.Known()) {
            const double perCentimetre = 10.0 / facts.Scale.MillimetresPerPixel;
            const Exiv2::URational resolution(
                std::uint32_t(std::lround(perCentimetre * ResolutionDenominator)),
                ResolutionDenominator);
            exif["Exif.Image.XResolution"] = resolution;
            exif["Exif.Image.YResolution"] = resolution;
            exif["Exif.Image.ResolutionUnit"] = ResolutionUnitCentimetre;
        } else {
            // No scale is better than a made-up one.
            for (const char* key :
                { "Exif.Image.XResolution", "Exif.Image.YResolution", "Exif.Image.ResolutionUnit" })
                Erase(exif, key);
        }
        if (facts.CaptureTime)
            exif["Exif.Photo.DateTimeOriginal"]
                = facts.CaptureTime->toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")).toStdString();
        image->setExifData(exif);
        image->writeMetadata();
        Exiv2::BasicIo& io = image->io();
        io.seek(0, Exiv2::BasicIo::beg);
        const Exiv2::DataBuf bytes = io.read(long(io.size()));
        if (bytes.size_ <= 0)
            throw std::runtime_error("The EXIF block could not be written");
        written.assign(bytes.pData_, bytes.pData_ + bytes.size_);
    } catch (const Exiv2::AnyError& error) {
        throw std::runtime_error(
            std::string("The EXIF block could not be written: ") + error.what());
    }
    SetJfifDensity(written, facts.Scale);
    return written;
}

#pragma GCC diagnostic pop
