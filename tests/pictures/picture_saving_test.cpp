// SPDX-License-Identifier: GPL-3.0-or-later
// Saving pictures: the names pictures go by, working file to JPEG, removing the working files,
// and which downloaded picture a list row stands for.
#include <cmath>
#include <cstring>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <tiffio.h>

#include "commands/download.h"
#include "link/link_state.h"
#include "link/protocol.h"
#include "picture_test_support.h"
#include "pictures/picture_list.h"
#include "pictures/picture_saving.h"
#include "pictures/row_pictures.h"
#include "pictures/stored_picture.h"
#include "pictures/working_file.h"

namespace {

// The cases expect the zoom code in the top byte to be dropped and the low 24 bits printed as
// eight decimal digits: 0x20000012 keeps 0x12, which is 18, giving "00000018.jpg", and 0x80989680
// keeps 0x989680, giving "10000000.jpg".
TEST(PictureFileName, PictureNumberWithoutZoomCodeAsTheListShowsIt)
{
    struct Case {
        std::uint32_t Tag;
        const char* Name;
    } const cases[] = {
        { 0x00000005, "00000005.jpg" },
        { 0x00000000, "00000000.jpg" },
        { 0x00000012, "00000018.jpg" },
        { 0x20000012, "00000018.jpg" },
        { 0x23000005, "00000005.jpg" },
        { 0x80000001, "00000001.jpg" },
        { 0xFF000012, "00000018.jpg" },
        { 0x00FFFFFF, "16777215.jpg" },
        { 0x23FFFFFF, "16777215.jpg" },
        { 0x80989680, "10000000.jpg" },
        { 0xFFFFFFFF, "16777215.jpg" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tag 0x" << std::hex << c.Tag);
        EXPECT_EQ(PictureFileName(c.Tag).toStdString(), c.Name);
        // The list row shows the very name Save proposes.
        EXPECT_EQ(CatalogueRow({ c.Tag, 1234 }).Name, c.Name);
    }
}

// Each test gets its own temporary folder, so working files and saved files from one test never
// meet another's.
class PictureSavingTest : public testing::Test {
protected:
    // An ASSERT in SetUp stops the test before its body runs if the temporary folder could not be
    // made.
    void SetUp() override { ASSERT_TRUE(folder_.isValid()); }

    QString WorkingFile(std::uint32_t tag) const { return WorkingPictureFile(folder_.path(), tag); }
    QString SnapshotFile() const { return SnapshotWorkingFile(folder_.path()); }

    // A working file as the display writes it: the panel's 320 x 240 view, 24-bit BMP.
    void WriteWorkingFile(std::uint32_t tag, QColor colour)
    {
        QImage view(PICTURE_WIDTH, PICTURE_HEIGHT, QImage::Format_RGB32);
        // Only the file written as a side effect matters here; the view image is thrown away when
        // the method returns.
        ShowStoredPicture(view, JpegOf(FilledPicture(320, 240, colour)), tag, WorkingFile(tag));
    }

    QString Path(const QString& name) const { return folder_.filePath(name); }

    QTemporaryDir folder_;
};

// jpeg without its JFIF header, as some cameras write it.
std::vector<std::uint8_t> WithoutJfif(std::vector<std::uint8_t> jpeg)
{
    // A JPEG begins with FF D8, and an APP0 segment follows as FF E0 plus a big-endian length that
    // counts its own two bytes. Removing length + 2 bytes from offset 2 takes out marker and
    // segment: a length of 16 removes bytes 2 to 19. The size check keeps offsets 2 to 5 inside
    // the buffer.
    if (jpeg.size() > 6 && jpeg[2] == 0xFF && jpeg[3] == 0xE0) {
        const std::size_t length = std::size_t(jpeg[4]) << 8 | jpeg[5];
        jpeg.erase(jpeg.begin() + 2, jpeg.begin() + 2 + std::ptrdiff_t(length) + 2);
    }
    return jpeg;
}

// The JFIF header's density unit and values, or -1s without a header.
struct JFIF_DENSITY {
    int Unit = -1, X = -1, Y = -1;
};
JFIF_DENSITY JfifDensity(std::span<const std::uint8_t> jpeg)
{
    // Offsets 6 to 10 must hold "JFIF" and its terminating zero, which is why five bytes are
    // compared. The 20-byte minimum covers the density fields read below.
    if (jpeg.size() < 20 || jpeg[2] != 0xFF || jpeg[3] != 0xE0
        || std::memcmp(&jpeg[6], "JFIF", 5) != 0)
        return {};
    // JFIF layout: the unit at offset 13, then X and Y density as big-endian 16-bit values at 14
    // and 16.
    return { jpeg[13], jpeg[14] << 8 | jpeg[15], jpeg[16] << 8 | jpeg[17] };
}

TEST_F(PictureSavingTest, OriginalJpegIsTheDevicesOwnPictureWithItsScale)
{
    struct Case {
        const char* What;
        std::vector<std::uint8_t> Device;
        int Width;
    } const cases[] = {
        { "320 x 240", JpegOf(QuadrantPicture(320, 240), 80), 320 },
        { "640 x 480, kept whole", JpegOf(QuadrantPicture(640, 480), 80), 640 },
        { "without a JFIF header", WithoutJfif(JpegOf(QuadrantPicture(320, 240), 70)), 320 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // Zoom code 0x0C, picture number 5.
        const std::uint32_t tag = 0x0C000005; // 20X, 1.1 mm across the bar's 185 of 320 pixels
        const QString target = Path(QStringLiteral("original.jpg"));
        SavePicture({ c.Device, tag, WorkingFile(tag), std::nullopt }, target, TPictureFormat::Jpeg,
            TSavedRendition::Original, SelectedPictureJpegQuality);
        const std::vector<std::uint8_t> saved = FileBytes(target);
        ASSERT_FALSE(PictureData(saved).empty());
        // Whole files are not compared, only what PictureData returns for each, and the assertion
        // before keeps two empty results from counting as equal.
        EXPECT_EQ(PictureData(saved), PictureData(c.Device));
        EXPECT_EQ(JpegStreamToBitmap(saved).width(), c.Width);

        // 1.1 mm over 185 of 320 view pixels means about 1.903 mm across the picture. At 320
        // pixels wide that is about 0.005946 mm per pixel, so the density is 10 / 0.005946,
        // rounded to 1682 dots per centimetre. At 640 wide it is 3364.
        const double millimetresPerPixel = 1.1 * 320 / 185 / c.Width;
        const JFIF_DENSITY density = JfifDensity(saved);
        // A device picture without a JFIF header must also be saved without one.
        if (JfifDensity(c.Device).Unit < 0) {
            EXPECT_EQ(density.Unit, -1); // none is made up
        } else {
            // Dots per centimetre, as the EXIF block says.
            EXPECT_EQ(density.Unit, 2);
            EXPECT_EQ(density.X, std::lround(10 / millimetresPerPixel));
            EXPECT_EQ(density.Y, density.X);
        }
        const QImage read = JpegFile(target);
        // The height is three quarters of the width: 240 for 320 and 480 for 640.
        EXPECT_EQ(read.size(), QSize(c.Width, c.Width * 3 / 4));
    }
}

TEST_F(PictureSavingTest, AsShownIsTheWorkingFileAtTheQualityGiven)
{
    const std::vector<std::uint8_t> device = JpegOf(QuadrantPicture(320, 240));
    QImage view(PICTURE_WIDTH, PICTURE_HEIGHT, QImage::Format_RGB32);
    // The working file has to exist before an AsShown save, since that rendition is made from it.
    ShowStoredPicture(view, device, 0x00000006, WorkingFile(6));
    const PICTURE_TO_SAVE picture { device, 0x00000006, WorkingFile(6), std::nullopt };
    for (int quality : { 60, 90 })
        SavePicture(picture, Path(QStringLiteral("q%1.jpg").arg(quality)), TPictureFormat::Jpeg,
            TSavedRendition::AsShown, quality);
    // Only the quality-90 file is decoded; the quality-60 file is used only for its size.
    const QImage saved = JpegFile(Path("q90.jpg"));
    EXPECT_EQ(saved.size(), QSize(320, 240));
    // Point (80, 60) lies in the top-left quarter of the 320 x 240 picture. Near allows for JPEG
    // loss.
    EXPECT_TRUE(Near(saved.pixel(80, 60), QColor(220, 30, 30)));
    // A lower quality gives a smaller file for the same busy picture.
    EXPECT_LT(QFile(Path("q60.jpg")).size(), QFile(Path("q90.jpg")).size());
}

// A TIFF file's pixels as libtiff reads them.
QImage TiffFile(const QString& path)
{
    // A null QImage comes back when the file cannot be opened or when libtiff cannot read its
    // pixels.
    TIFF* tiff = TIFFOpen(path.toLocal8Bit().constData(), "r");
    if (!tiff)
        return {};
    std::uint32_t width = 0, height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    // The pixel count is computed in size_t, so width times height is not limited to 32 bits.
    std::vector<std::uint32_t> pixels(std::size_t(width) * height);
    QImage image;
    // ORIENTATION_TOPLEFT makes row 0 the top row. Each pixel comes back packed, and the TIFFGet
    // macros take out its channels; alpha is dropped.
    if (TIFFReadRGBAImageOriented(tiff, width, height, pixels.data(), ORIENTATION_TOPLEFT, 0)) {
        image = QImage(int(width), int(height), QImage::Format_RGB32);
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width; ++x) {
                const std::uint32_t p = pixels[y * width + x];
                image.setPixel(
                    int(x), int(y), qRgb(int(TIFFGetR(p)), int(TIFFGetG(p)), int(TIFFGetB(p))));
            }
    }
    // The handle is closed whether or not the read succeeded.
    TIFFClose(tiff);
    return image;
}

// TIFF and PNG are lossless, so every pixel has to match the decoded JPEG exactly, with no Near
// tolerance.
TEST_F(PictureSavingTest, OriginalTiffAndPngHoldEveryPixelOfTheDevicesPicture)
{
    const std::vector<std::uint8_t> device = JpegOf(QuadrantPicture(640, 480), 95);
    const QImage decoded = JpegStreamToBitmap(device);
    for (TPictureFormat format : { TPictureFormat::Tiff, TPictureFormat::Png }) {
        const QString target = Path(WithPictureFormatSuffix(QStringLiteral("whole"), format));
        SCOPED_TRACE(target.toStdString());
        SavePicture({ device, 0x20000001, WorkingFile(1), std::nullopt }, target, format,
            TSavedRendition::Original, 90);
        // Both readers yield Format_RGB32, so the two formats are checked against the decoded
        // picture in the same way.
        const QImage read = format == TPictureFormat::Tiff
            ? TiffFile(target)
            : QImage(target).convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(read, decoded);
    }
}

TEST_F(PictureSavingTest, WhatCannotBeMadeOrWrittenThrowsAndWritesNothing)
{
    const std::vector<std::uint8_t> device = JpegOf(FilledPicture(320, 240, Qt::red));
    std::vector<std::uint8_t> cutOff = device;
    // Half of a valid JPEG: its start is good, but its data ends early.
    cutOff.resize(cutOff.size() / 2);
    // A GIF signature, so the data fails as soon as its first bytes are checked for JPEG.
    const std::vector<std::uint8_t> notJpeg { 'G', 'I', 'F', '8', '9', 'a' };
    // Tag 9 has a working file, so each of its cases fails only on its own fault. Tag 8 has none,
    // and that is why the AsShown case fails.
    WriteWorkingFile(0x00000009, Qt::red);
    struct Case {
        const char* What;
        std::span<const std::uint8_t> Device;
        std::uint32_t Tag;
        TPictureFormat Format;
        TSavedRendition Rendition;
        const char* Target;
    } const cases[] = {
        { "no working file", device, 8, TPictureFormat::Jpeg, TSavedRendition::AsShown, "a.jpg" },
        { "cut-off picture as TIFF", cutOff, 9, TPictureFormat::Tiff, TSavedRendition::Original,
            "b.tif" },
        { "not a JPEG", notJpeg, 9, TPictureFormat::Jpeg, TSavedRendition::Original, "c.jpg" },
        { "no such folder", device, 9, TPictureFormat::Jpeg, TSavedRendition::Original,
            "no/such/folder/d.jpg" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const QString target = Path(QString::fromUtf8(c.Target));
        try {
            SavePicture({ c.Device, c.Tag, WorkingFile(c.Tag), std::nullopt }, target, c.Format,
                c.Rendition, 90);
            // This line runs only if SavePicture returned without throwing.
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            // The message names the file.
            EXPECT_NE(
                std::string(error.what()).find(QDir::toNativeSeparators(target).toStdString()),
                std::string::npos)
                << error.what();
        }
        // Whatever failed, no file may be left at the target path, partial or complete.
        EXPECT_FALSE(QFile::exists(target));
    }
}

TEST_F(PictureSavingTest, DeletePictureFilesRemovesEveryListedPicturesFileOnly)
{
    const std::uint8_t jpeg[] = { 1 };
    IMAGE_BUFFER pictureList;
    for (std::uint32_t tag : { 0x0A000001u, 0x00000002u, 0xF0000003u }) {
        WriteWorkingFile(tag, Qt::green);
        // 0xF0000003 is above INT32_MAX, so as int32 it becomes a negative number with the same
        // bits.
        pictureList.Append(std::int32_t(tag), jpeg);
    }
    // Number 4 has no working file, and the test expects no error for it.
    pictureList.Append(4, jpeg); // never rendered: skipped silently
    WriteWorkingFile(0x00000007, Qt::blue); // not in the list
    // An empty snapshot working file, there to show that deleting the pictures' files leaves it in
    // place.
    QFile snapshot(SnapshotFile());
    ASSERT_TRUE(snapshot.open(QIODevice::WriteOnly));
    snapshot.close();

    DeletePictureFiles(pictureList, folder_.path());

    for (int number : { 1, 2, 3, 4 })
        EXPECT_FALSE(QFile::exists(WorkingFile(std::uint32_t(number)))) << number;
    EXPECT_TRUE(QFile::exists(WorkingFile(7)));
    EXPECT_TRUE(QFile::exists(SnapshotFile()));
    EXPECT_EQ(pictureList.GetCount(), 4); // the list itself is kept
}

TEST_F(PictureSavingTest, SnapshotWorkingFileIsNoPicturesWorkingFile)
{
    // The snapshot's working file sits in the same folder as the pictures' working files, so only
    // its name sets it apart. The tags below include both ends of the 24-bit number range and a
    // full zoom byte.
    EXPECT_EQ(QFileInfo(SnapshotFile()).dir(), QDir(folder_.path()));
    for (std::uint32_t tag : { 0u, 1u, 0x00FFFFFFu, 0xFFFFFFFFu })
        EXPECT_NE(SnapshotFile(), WorkingFile(tag));
    // Rendering to it leaves the picture's own working file alone.
    WriteWorkingFile(0x00000003, Qt::yellow);
    QImage view(PICTURE_WIDTH, PICTURE_HEIGHT, QImage::Format_RGB32);
    // Picture 3 is rendered to the snapshot path, and picture 3's own working file must keep its
    // yellow.
    ShowStoredPicture(view, JpegOf(FilledPicture(320, 240, Qt::magenta)), 3, SnapshotFile());
    QImage own(WorkingFile(3), "BMP");
    QImage snapshotView(SnapshotFile(), "BMP");
    EXPECT_TRUE(Near(own.pixel(10, 10), Qt::yellow));
    EXPECT_TRUE(Near(snapshotView.pixel(10, 10), Qt::magenta));
}

// Rows are matched to list entries by picture number, not by position. A row with no entry, or
// whose entry has no bytes, gets nothing, as the "list short" and "hole kept in place" cases show.
TEST_F(PictureSavingTest, RowsArePairedWithThePictureOfTheirOwnNumber)
{
    const std::uint8_t jpeg[] = { 0xFF, 0xD8 };
    const std::span<const std::uint8_t> none;
    struct Case {
        const char* What;
        std::vector<std::uint32_t> Catalogue;
        std::vector<std::pair<std::int32_t, bool>> Pictures; // number, has bytes
        std::vector<std::int32_t> Expected; // picture number per row, -1 for none
    } const cases[] = {
        { "complete", { 0x0A000005, 0x20000012, 7 },
            { { 0x0A000005, true }, { 0x20000012, true }, { 7, true } }, { 5, 0x12, 7 } },
        { "middle picture missing, list short", { 5, 6, 7 }, { { 5, true }, { 7, true } },
            { 5, -1, 7 } },
        { "hole kept in place", { 5, 6, 7 }, { { 5, true }, { 6, false }, { 7, true } },
            { 5, -1, 7 } },
        { "first missing", { 5, 6, 7 }, { { 6, true }, { 7, true } }, { -1, 6, 7 } },
        { "nothing came", { 5, 6 }, {}, { -1, -1 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        std::vector<std::uint32_t> catalogue = c.Catalogue;
        TLinkState link;
        {
            // The catalogue fields are filled while CatalogueLock is held.
            std::lock_guard guard(link.CatalogueLock);
            for (std::size_t i = 0; i < catalogue.size(); ++i)
                link.CatalogueEntries[i] = { catalogue[i], 100 };
            link.CatalogueCount = std::uint16_t(catalogue.size());
        }
        IMAGE_BUFFER pictureList;
        for (const auto& [number, hasBytes] : c.Pictures)
            pictureList.Append(number, hasBytes ? std::span<const std::uint8_t>(jpeg) : none);
        for (std::size_t row = 0; row < c.Expected.size(); ++row) {
            SCOPED_TRACE(row);
            const std::optional<ROW_PICTURE> picture = RowPicture(link, pictureList, int(row));
            if (c.Expected[row] < 0) {
                EXPECT_FALSE(picture.has_value());
                continue;
            }
            ASSERT_TRUE(picture.has_value());
            // Only the picture number is compared: catalogue tag 0x0A000005 pairs with number 5
            // whatever zoom code the picture's own tag carries.
            EXPECT_EQ(PictureNumber(picture->PictureTag), std::uint32_t(c.Expected[row]));
            EXPECT_EQ(picture->CatalogueTag, catalogue[row]);
        }
        // Row -1 and the row one past the last must both give no picture.
        EXPECT_FALSE(RowPicture(link, pictureList, -1).has_value());
        EXPECT_FALSE(RowPicture(link, pictureList, int(c.Expected.size())).has_value());
    }
}

} // namespace
