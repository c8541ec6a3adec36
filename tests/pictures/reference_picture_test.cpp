// SPDX-License-Identifier: GPL-3.0-or-later
// The reference picture: its scale read back from the files Loupex and other programs write,
// matched to the live picture's, laid out over the view and drawn with the live picture.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <tiffio.h>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

#include "pictures/picture_formats.h"
#include "pictures/picture_test_support.h"
#include "pictures/reference_picture.h"

namespace {

// A known scale in millimetres per pixel; the tests treat 0 as no scale known.
PICTURE_SCALE Scale(double millimetresPerPixel)
{
    return { millimetresPerPixel, TScaleSource::Nominal, 0 };
}

class ReferenceFileTest : public testing::Test {
protected:
    // The path is returned even when opening fails, so the test goes on and the read reports the
    // problem.
    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString path = folder_.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // Wraps the bytes unchanged for the overload above.
    QString Write(const QString& name, const std::vector<std::uint8_t>& bytes)
    {
        return Write(name,
            QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
    }

    QTemporaryDir folder_;
};

// A JPEG whose EXIF block says resolution per unit, as a camera or an editor writes it.
std::vector<std::uint8_t> JpegWithResolution(
    const QImage& picture, double resolution, std::uint16_t unit)
{
    // Starts from a plain JPEG, then lets exiv2 add the EXIF block.
    const std::vector<std::uint8_t> plain = JpegOf(picture);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(plain.data(), long(plain.size()));
    image->readMetadata();
    Exiv2::ExifData exif;
    // A rational with denominator 100 keeps two decimals: 2540 becomes 254000/100. The unit
    // follows EXIF: 2 is inch, 3 is centimetre.
    exif["Exif.Image.XResolution"] = Exiv2::URational(std::uint32_t(resolution * 100), 100);
    exif["Exif.Image.YResolution"] = Exiv2::URational(std::uint32_t(resolution * 100), 100);
    exif["Exif.Image.ResolutionUnit"] = unit;
    // A fresh ExifData replaces any EXIF block already present rather than adding to it.
    image->setExifData(exif);
    image->writeMetadata();
    Exiv2::BasicIo& io = image->io();
    // writeMetadata leaves the position elsewhere, so seek to the start before reading the whole
    // result back.
    io.seek(0, Exiv2::BasicIo::beg);
    const Exiv2::DataBuf bytes = io.read(long(io.size()));
#pragma GCC diagnostic pop
    return { bytes.pData_, bytes.pData_ + bytes.size_ };
}

// A TIFF as another program writes it: resolution per unit, and a description.
void WriteTiff(const QString& path, const QImage& picture, float resolution, std::uint16_t unit,
    const char* description)
{
    // RGB888 gives three bytes per pixel in each scanline, matching 8 bits per sample and 3
    // samples.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    TIFF* tiff = TIFFOpen(path.toLocal8Bit().constData(), "w");
    ASSERT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, std::uint32_t(rgb.width()));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, std::uint32_t(rgb.height()));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_XRESOLUTION, resolution);
    TIFFSetField(tiff, TIFFTAG_YRESOLUTION, resolution);
    TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, unit);
    // ImageJ-style text in the description names the unit that a resolution with no unit is
    // counted in.
    if (description)
        TIFFSetField(tiff, TIFFTAG_IMAGEDESCRIPTION, description);
    for (int row = 0; row < rgb.height(); ++row)
        TIFFWriteScanline(tiff, const_cast<uchar*>(rgb.constScanLine(row)), std::uint32_t(row), 0);
    TIFFClose(tiff);
}

QByteArray Encoded(const QImage& picture, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Qt's writer for the format name encodes into memory.
    picture.save(&buffer, format);
    return bytes;
}

QByteArray PngWithPixelsPerMetre(const QImage& picture, int perMetre)
{
    QImage image = picture;
    // Qt stores dots per metre in the PNG's physical-size chunk.
    image.setDotsPerMeterX(perMetre);
    image.setDotsPerMeterY(perMetre);
    return Encoded(image, "PNG");
}

TEST_F(ReferenceFileTest, SavedPicturesComeBackWithTheScaleTheyWereSavedWith)
{
    const QImage picture = QuadrantPicture(64, 48);
    // 0.0 is saved as no scale and must come back as 0.
    for (const double millimetres : { 0.0125, 0.003, 0.0 }) {
        SCOPED_TRACE(millimetres);
        const PICTURE_FACTS facts = PictureFacts(0x20000005, Scale(millimetres));
        struct Saved {
            const char* Name;
            std::vector<std::uint8_t> Bytes;
        } const files[] = {
            { "saved.jpg", JpegWithMetadata(JpegOf(picture), facts) },
            { "saved.tif", PictureToTiff(picture, facts) },
            { "saved.png", PictureToPng(picture, facts) },
        };
        for (const Saved& file : files) {
            SCOPED_TRACE(file.Name);
            const REFERENCE_PICTURE read = ReadReferenceFile(Write(file.Name, file.Bytes));
            EXPECT_EQ(read.Picture.size(), picture.size());
            // Pixel (5, 5) is in the red top-left quadrant.
            EXPECT_TRUE(Near(read.Picture.pixel(5, 5), QColor(220, 30, 30)));
            // The files keep a resolution to a few parts in a million.
            EXPECT_NEAR(read.Scale.MillimetresPerPixel, millimetres, millimetres * 1e-4);
        }
    }
}

// The EXIF block's TIFF header made nonsense: the picture is still there, its scale is not.
std::vector<std::uint8_t> WithDamagedExif(std::vector<std::uint8_t> jpeg)
{
    // "Exif\0\0" is the identifier that opens the EXIF block; the four bytes after it are the TIFF
    // header's byte order and magic number, overwritten here with 'X'.
    static const char exif[] = "Exif\0\0";
    const auto found = std::search(jpeg.begin(), jpeg.end(), exif, exif + 6);
    // Only six of the array's seven bytes are searched, leaving out the terminator; the bound
    // check keeps the four bytes inside the file.
    if (found != jpeg.end() && found + 10 < jpeg.end())
        std::fill(found + 6, found + 10, std::uint8_t('X'));
    return jpeg;
}

// Worked scales: 2540 per inch is 25.4/2540 = 0.01 mm; 500 per cm is 10/500 = 0.02; 50000 per
// metre is 1000/50000 = 0.02; 2835 per metre is 72 dpi. 72 and 96 dpi, and files without a
// resolution, give no scale.
TEST_F(ReferenceFileTest, OtherProgramsResolutionsGiveTheirScaleOrNone)
{
    const QImage picture = QuadrantPicture(40, 30);
    struct Case {
        const char* What;
        QString Path;
        double Millimetres; // 0: unknown
    } const cases[] = {
        { "JPEG, 2540 per inch", Write("inch.jpg", JpegWithResolution(picture, 2540, 2)), 0.01 },
        { "JPEG, 500 per centimetre", Write("cm.jpg", JpegWithResolution(picture, 500, 3)),
            0.02 },
        { "JPEG, 72 dpi: a camera's default", Write("72.jpg", JpegWithResolution(picture, 72, 2)),
            0 },
        { "JPEG, 96 dpi", Write("96.jpg", JpegWithResolution(picture, 96, 2)), 0 },
        { "JPEG without EXIF", Write("plain.jpg", JpegOf(picture)), 0 },
        { "JPEG with a damaged EXIF block",
            Write("damaged.jpg", WithDamagedExif(JpegWithResolution(picture, 2540, 2))), 0 },
        { "PNG, 50000 per metre", Write("phys.png", PngWithPixelsPerMetre(picture, 50000)),
            0.02 },
        { "PNG, 72 dpi", Write("72.png", PngWithPixelsPerMetre(picture, 2835)), 0 },
        { "bitmap", Write("picture.bmp", Encoded(picture, "BMP")), 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const REFERENCE_PICTURE read = ReadReferenceFile(c.Path);
        EXPECT_EQ(read.Picture.size(), picture.size());
        // 1e-6 mm also makes 0 an exact match for an unknown scale.
        EXPECT_NEAR(read.Scale.MillimetresPerPixel, c.Millimetres, 1e-6);
    }

    // ImageJ counts pixels per named unit: 2 per micron is 0.0005 mm and 50 per mm is 0.02.
    // Without ImageJ text, a resolution with no unit gives nothing. 1270 per inch is 25.4/1270 =
    // 0.02, and 1000 per cm is 0.01.
    struct TiffCase {
        const char* What;
        float Resolution;
        std::uint16_t Unit;
        const char* Description;
        double Millimetres;
    } const tiffs[] = {
        { "ImageJ in microns", 2.0f, RESUNIT_NONE, "ImageJ=1.54f\nunit=micron\n", 0.0005 },
        { "ImageJ in mm", 50.0f, RESUNIT_NONE, "ImageJ=1.54f\nunit=mm\n", 0.02 },
        { "ImageJ in pixels", 1.0f, RESUNIT_NONE, "ImageJ=1.54f\nunit=pixel\n", 0 },
        { "no unit, no ImageJ", 50.0f, RESUNIT_NONE, "a picture", 0 },
        { "per inch", 1270.0f, RESUNIT_INCH, nullptr, 0.02 },
        { "per centimetre", 1000.0f, RESUNIT_CENTIMETER, nullptr, 0.01 },
        { "72 per inch", 72.0f, RESUNIT_INCH, nullptr, 0 },
    };
    for (const TiffCase& c : tiffs) {
        SCOPED_TRACE(c.What);
        // One file name is overwritten case by case.
        const QString path = folder_.filePath(QStringLiteral("other.tif"));
        WriteTiff(path, picture, c.Resolution, c.Unit, c.Description);
        const REFERENCE_PICTURE read = ReadReferenceFile(path);
        EXPECT_EQ(read.Picture.size(), picture.size());
        EXPECT_NEAR(read.Scale.MillimetresPerPixel, c.Millimetres, 1e-6);
    }
}

TEST_F(ReferenceFileTest, ALargeJpegComesReducedWithItsScaleMadeToAgree)
{
    // 3200 pixels at 0.001 mm is 3.2 mm across; however the picture is reduced, width times scale
    // must still be 3.2, so halving it to 1600 pixels gives 0.002 mm per pixel.
    const QImage picture = QuadrantPicture(3200, 2400);
    const QString path = Write("large.jpg",
        JpegWithMetadata(JpegOf(picture, 80), PictureFacts(0x20000005, Scale(0.001))));
    const REFERENCE_PICTURE read = ReadReferenceFile(path);
    ASSERT_LT(read.Picture.width(), picture.width());
    EXPECT_NEAR(read.Scale.MillimetresPerPixel * read.Picture.width(), 3.2, 1e-6);
}

TEST_F(ReferenceFileTest, FilesThatAreNoUsablePictureAreRefusedNamingTheFile)
{
    const std::vector<std::uint8_t> jpeg = JpegOf(QuadrantPicture(64, 48));
    const QByteArray png = PngWithPixelsPerMetre(QuadrantPicture(64, 48), 50000);
    // A PNG's first 33 bytes are the 8-byte signature and the IHDR chunk (4 length, 4 type, 13
    // data, 4 CRC). The last path is never written.
    const QString cases[] = {
        Write("empty.png", QByteArray()),
        Write("text.jpg", QByteArray("not a picture at all")),
        Write("cut.jpg", std::vector<std::uint8_t>(jpeg.begin(), jpeg.begin() + 200)),
        Write("cut.png", png.left(png.size() / 2)),
        Write("header.png", png.left(33)), // the signature and the size, no pixels
        folder_.filePath(QStringLiteral("missing.png")),
    };
    for (const QString& path : cases) {
        SCOPED_TRACE(path.toStdString());
        // Returning normally counts as a failure; a runtime_error must name the file.
        try {
            (void)ReadReferenceFile(path);
            ADD_FAILURE() << "read";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(path.toStdString()), std::string::npos)
                << error.what();
        }
    }
}

// The factor is the reference's millimetres per pixel over the live one's: 0.02/0.01 = 2, and
// 0.005/0.02 = 0.25. 0.010005 is 0.05% off and still counts as the same scale. When either scale
// is unknown, the factor stays 1 and the fit says which.
TEST(MatchReferenceScale, ResizesOnlyWhereBothScalesAreKnownAndDiffer)
{
    struct Case {
        PICTURE_SCALE Reference;
        PICTURE_SCALE Live;
        TReferenceFit Fit;
        double Factor;
    } const cases[] = {
        { Scale(0.01), Scale(0.01), TReferenceFit::SameScale, 1 },
        { Scale(0.010005), Scale(0.01), TReferenceFit::SameScale, 1 }, // rounding in the file
        { Scale(0.02), Scale(0.01), TReferenceFit::Scaled, 2 },
        { Scale(0.005), Scale(0.02), TReferenceFit::Scaled, 0.25 },
        { {}, Scale(0.01), TReferenceFit::ReferenceScaleUnknown, 1 },
        { Scale(0.01), {}, TReferenceFit::LiveScaleUnknown, 1 },
        { {}, {}, TReferenceFit::BothScalesUnknown, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Reference.MillimetresPerPixel << " over "
                                        << c.Live.MillimetresPerPixel);
        const REFERENCE_FIT fit = MatchReferenceScale(c.Reference, c.Live);
        EXPECT_EQ(fit.Fit, c.Fit);
        EXPECT_DOUBLE_EQ(fit.Factor, c.Factor);
    }
}

// Where the laid-out reference is opaque, as a rectangle.
QRect OpaqueArea(const QImage& laidOut)
{
    // Gives the bounding rectangle of the fully opaque pixels, not their exact shape; it is empty
    // when none are opaque.
    QRect area;
    for (int y = 0; y < laidOut.height(); ++y)
        for (int x = 0; x < laidOut.width(); ++x)
            if (qAlpha(laidOut.pixel(x, y)) == 255)
                area |= QRect(x, y, 1, 1);
    return area;
}

// Worked with a 40 x 24 reference in a 160 x 160 view: at the same scale it sits at (60, 68); at
// twice the size it is 80 x 48 at (40, 56); at a quarter, 10 x 6 at (75, 77). At ten times it is
// clipped to the view. When fitted, the width becomes 160, so the height becomes 96, centred at y
// 32.
TEST(LayOutReference, CentresTheReferenceAtTheLiveScaleOrFittedWhenNotToScale)
{
    const QImage flat = FilledPicture(40, 24, QColor(10, 200, 30));
    struct Case {
        const char* What;
        REFERENCE_FIT Fit;
        QRect Opaque;
    } const cases[] = {
        { "same scale", { TReferenceFit::SameScale, 1 }, { 60, 68, 40, 24 } },
        { "twice as large", { TReferenceFit::Scaled, 2 }, { 40, 56, 80, 48 } },
        { "a quarter", { TReferenceFit::Scaled, 0.25 }, { 75, 77, 10, 6 } },
        { "larger than the view", { TReferenceFit::Scaled, 10 }, { 0, 0, 160, 160 } },
        { "unknown: fitted", { TReferenceFit::ReferenceScaleUnknown, 1 }, { 0, 32, 160, 96 } },
        { "live unknown: fitted", { TReferenceFit::LiveScaleUnknown, 1 }, { 0, 32, 160, 96 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const QImage laidOut = LayOutReference(flat, c.Fit, { 160, 160 });
        ASSERT_EQ(laidOut.size(), QSize(160, 160));
        EXPECT_EQ(OpaqueArea(laidOut), c.Opaque);
        const QPoint centre = c.Opaque.center();
        // A flat colour survives resampling within 1.
        EXPECT_TRUE(Near(laidOut.pixel(centre), QColor(10, 200, 30), 1));
        // Above the reference the view stays transparent.
        if (c.Opaque.top() > 0) {
            EXPECT_EQ(qAlpha(laidOut.pixel(centre.x(), 0)), 0);
        }
    }
    // At the same scale each pixel is the reference's own, not resampled.
    const QImage quadrants = QuadrantPicture(4, 2);
    // A 4 x 2 picture in an 8 x 6 view is centred at offset (2, 2).
    const QImage same = LayOutReference(quadrants, { TReferenceFit::SameScale, 1 }, { 8, 6 });
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(same.pixel(x + 2, y + 2), quadrants.pixel(x, y)) << x << ", " << y;
}

TEST(ComposeWithReference, GhostDifferenceAndSideBySideByPixel)
{
    // Four pixels across: the live picture, and a reference that does not reach the last one.
    QImage live(4, 1, QImage::Format_RGB32);
    live.setPixel(0, 0, qRgb(200, 100, 0));
    live.setPixel(1, 0, qRgb(0, 0, 0));
    live.setPixel(2, 0, qRgb(50, 60, 70));
    live.setPixel(3, 0, qRgb(9, 9, 9));
    QImage reference(4, 1, QImage::Format_ARGB32);
    reference.setPixel(0, 0, qRgba(100, 100, 100, 255));
    reference.setPixel(1, 0, qRgba(255, 255, 255, 255));
    reference.setPixel(2, 0, qRgba(50, 60, 70, 255));
    // A transparent reference pixel leaves the live one showing in every mode.
    reference.setPixel(3, 0, qRgba(255, 0, 0, 0));
    // The colour of the line drawn at the split.
    const QRgb split = ReferenceSplitColour;
    struct Case {
        const char* What;
        // The cases vary the second value for Ghost (a percent, capped at 100) and the third for
        // SideBySide (the split, as a percent of the width).
        REFERENCE_VIEW View;
        QRgb Expected[4];
    } const cases[] = {
        { "ghost unseen", { TReferenceMode::Ghost, 0, 50 },
            { qRgb(200, 100, 0), qRgb(0, 0, 0), qRgb(50, 60, 70), qRgb(9, 9, 9) } },
        { "ghost half", { TReferenceMode::Ghost, 50, 50 },
            { qRgb(150, 100, 50), qRgb(128, 128, 128), qRgb(50, 60, 70), qRgb(9, 9, 9) } },
        { "ghost whole", { TReferenceMode::Ghost, 100, 50 },
            { qRgb(100, 100, 100), qRgb(255, 255, 255), qRgb(50, 60, 70), qRgb(9, 9, 9) } },
        { "ghost beyond 100", { TReferenceMode::Ghost, 250, 50 },
            { qRgb(100, 100, 100), qRgb(255, 255, 255), qRgb(50, 60, 70), qRgb(9, 9, 9) } },
        { "difference", { TReferenceMode::Difference, 50, 50 },
            { qRgb(100, 0, 100), qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(9, 9, 9) } },
        { "split in the middle", { TReferenceMode::SideBySide, 50, 50 },
            { qRgb(200, 100, 0), qRgb(0, 0, 0), split, qRgb(9, 9, 9) } },
        { "split at the left", { TReferenceMode::SideBySide, 50, 0 },
            { split, qRgb(255, 255, 255), qRgb(50, 60, 70), qRgb(9, 9, 9) } },
        { "split at a quarter", { TReferenceMode::SideBySide, 50, 25 },
            { qRgb(200, 100, 0), split, qRgb(50, 60, 70), qRgb(9, 9, 9) } },
        { "split at the right", { TReferenceMode::SideBySide, 50, 100 },
            { qRgb(200, 100, 0), qRgb(0, 0, 0), qRgb(50, 60, 70), qRgb(9, 9, 9) } },
        { "split below 0", { TReferenceMode::SideBySide, 50, -5 },
            { split, qRgb(255, 255, 255), qRgb(50, 60, 70), qRgb(9, 9, 9) } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const QImage composed = ComposeWithReference(live, reference, c.View);
        ASSERT_EQ(composed.size(), live.size());
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(composed.pixel(x, 0), c.Expected[x]) << "pixel " << x;
    }
    // No reference: the live picture as it is.
    EXPECT_EQ(ComposeWithReference(live, QImage(), {}), live);
}

TEST(ComposeWithReference, AHalfCoveredEdgeBlendsTheLivePictureIn)
{
    const QImage live = FilledPicture(1, 1, QColor(0, 0, 0));
    QImage reference(1, 1, QImage::Format_ARGB32);
    // 102/255 is 0.4 coverage.
    reference.setPixel(0, 0, qRgba(200, 100, 50, 102)); // 40% covered
    // Over black, 40% of (200, 100, 50) gives (80, 40, 20); with the split at 100 the whole pixel
    // is live, so it stays black.
    EXPECT_EQ(ComposeWithReference(live, reference, { TReferenceMode::Ghost, 100, 50 }).pixel(0, 0),
        qRgb(80, 40, 20));
    EXPECT_EQ(
        ComposeWithReference(live, reference, { TReferenceMode::SideBySide, 50, 100 }).pixel(0, 0),
        qRgb(0, 0, 0));
}

} // namespace
