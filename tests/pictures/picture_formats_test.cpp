// SPDX-License-Identifier: GPL-3.0-or-later
// The scale of a picture from its zoom code, and the files a picture is saved as: the scale, the
// picture's facts and, when asked, its overlays read back with the libraries that wrote them.
#include <cmath>
#include <memory>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <libexif/exif-data.h>
#include <tiffio.h>

#include "link/protocol.h"
#include "picture_test_support.h"
#include "pictures/overlays.h"
#include "pictures/picture_formats.h"
#include "pictures/picture_saving.h"
#include "pictures/picture_scale.h"
#include "pictures/stored_picture.h"
#include "pictures/working_file.h"

namespace {

// The suffix is matched case-insensitively. WithPictureFormatSuffix replaces a recognised suffix
// and appends to anything else, so "x.bmp" becomes "x.bmp.tif" and "notes" becomes "notes.tif".
TEST(PictureFormatNames, SuffixDecidesAndIsReplaced)
{
    struct Case {
        const char* Name;
        // Format is nullopt for names whose suffix maps to no supported format.
        std::optional<TPictureFormat> Format;
        const char* AsTiff;
    } const cases[] = {
        { "00000005.jpg", TPictureFormat::Jpeg, "00000005.tif" },
        { "a/b.JPEG", TPictureFormat::Jpeg, "a/b.tif" },
        { "x.Tiff", TPictureFormat::Tiff, "x.tif" },
        { "x.png", TPictureFormat::Png, "x.tif" },
        { "x.bmp", std::nullopt, "x.bmp.tif" },
        { "notes", std::nullopt, "notes.tif" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(PictureFormatOfName(QString::fromUtf8(c.Name)), c.Format);
        EXPECT_EQ(
            WithPictureFormatSuffix(QString::fromUtf8(c.Name), TPictureFormat::Tiff).toStdString(),
            c.AsTiff);
    }
}

// These deleters let unique_ptr release libexif and libtiff handles on every exit path, including
// the early returns that failed ASSERTs cause.
struct EXIF_RELEASE {
    void operator()(ExifData* data) const { exif_data_unref(data); }
};
struct TIFF_RELEASE {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

std::string ExifText(ExifData* data, ExifIfd ifd, ExifTag tag)
{
    // This finds the entry in the chosen IFD. A missing entry, a non-ASCII format or absent data
    // all yield an empty string.
    ExifEntry* entry = exif_content_get_entry(data->ifd[ifd], tag);
    if (!entry || entry->format != EXIF_FORMAT_ASCII || !entry->data)
        return {};
    return std::string(reinterpret_cast<const char*>(entry->data), entry->size)
        .c_str(); // up to the terminating zero
}

// The EXIF entries as they are in the file. exif_data_new_from_file follows the EXIF standard
// and adds the entries it calls mandatory (a resolution of 72 among them) to what it read.
std::unique_ptr<ExifData, EXIF_RELEASE> ExifAsWritten(const QString& path)
{
    // A file that cannot be opened yields nullptr, which the caller's ASSERT_TRUE reports.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    const QByteArray bytes = file.readAll();
    std::unique_ptr<ExifData, EXIF_RELEASE> data(exif_data_new());
    // The option is cleared before loading, so only entries present in the bytes appear. This lets
    // a test confirm that no resolution was written.
    exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    // The whole file is passed in; libexif locates the EXIF segment inside the JPEG data.
    exif_data_load_data(data.get(), reinterpret_cast<const unsigned char*>(bytes.constData()),
        unsigned(bytes.size()));
    return data;
}

// The result is numerator over denominator from IFD 0, or -1 when the entry is missing, not
// rational or has a zero denominator. A -1 can never match the positive resolutions the tests
// expect.
double ExifRationalValue(ExifData* data, ExifTag tag)
{
    ExifEntry* entry = exif_content_get_entry(data->ifd[EXIF_IFD_0], tag);
    if (!entry || entry->format != EXIF_FORMAT_RATIONAL)
        return -1;
    const ExifRational r = exif_get_rational(entry->data, exif_data_get_byte_order(data));
    return r.denominator ? double(r.numerator) / r.denominator : -1;
}

// ImageJ's "info" text from its metadata tags, read as ImageJ reads them: the byte counts, the
// "IJIJ" header with its one "info" entry, then the text in UTF-16 of the file's byte order.
std::string ImageJInfo(const QString& path)
{
    // libtiff does not know these two tags. They are registered with variable counts passed as
    // 32-bit values, which is why the lengths below are uint32 and arrive alongside each data
    // pointer.
    static const TIFFFieldInfo fields[] = {
        { 50838, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_LONG, FIELD_CUSTOM, 1, 1,
            const_cast<char*>("IJMetadataByteCounts") },
        { 50839, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFF_BYTE, FIELD_CUSTOM, 1, 1,
            const_cast<char*>("IJMetadata") },
    };
    const std::unique_ptr<TIFF, TIFF_RELEASE> tiff(TIFFOpen(path.toLocal8Bit().constData(), "r"));
    if (!tiff)
        return "(no file)";
    // Field info is merged into this open handle, before any TIFFGetField asks for the tags.
    TIFFMergeFieldInfo(tiff.get(), fields, 2);
    std::uint32_t countsLength = 0, bytesLength = 0;
    const std::uint32_t* counts = nullptr;
    const std::uint8_t* bytes = nullptr;
    // There must be exactly two counts, a 12-byte header and then the text, and they must add up
    // to the data's length. For example, 100 UTF-16 characters give counts {12, 200} and 212
    // bytes.
    if (TIFFGetField(tiff.get(), 50838, &countsLength, &counts) != 1
        || TIFFGetField(tiff.get(), 50839, &bytesLength, &bytes) != 1 || countsLength != 2
        || counts[0] != 12 || counts[0] + counts[1] != bytesLength)
        return "(no ImageJ metadata)";
    const bool big = TIFFIsBigEndian(tiff.get());
    // word reads four bytes at an offset as one 32-bit value in the file's byte order.
    const auto word = [&](std::size_t at) {
        return big ? std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16
                | std::uint32_t(bytes[at + 2]) << 8 | bytes[at + 3]
                   : std::uint32_t(bytes[at + 3]) << 24 | std::uint32_t(bytes[at + 2]) << 16
                | std::uint32_t(bytes[at + 1]) << 8 | bytes[at];
    };
    // The 12 header bytes are three words, at offsets 0, 4 and 8.
    if (word(0) != 0x494A494A || word(4) != 0x696E666F || word(8) != 1)
        return "(not an info entry)";
    std::u16string text;
    // The text starts after the header. The at + 1 bound skips a lone trailing byte instead of
    // reading past the data.
    for (std::size_t at = 12; at + 1 < bytesLength; at += 2)
        text.push_back(big ? char16_t(bytes[at] << 8 | bytes[at + 1])
                           : char16_t(bytes[at + 1] << 8 | bytes[at]));
    // The UTF-16 text goes through QString, so the result is UTF-8 and can be compared with
    // PictureDescription's text.
    return QString::fromStdU16String(text).toStdString();
}

// Each test saves from the same working file. Its pixels are the reference every lossless output
// is compared against.
class SavedPictureTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        // Every pixel different from its neighbours, so a lossless file shows any change.
        source_ = QImage(PICTURE_WIDTH, PICTURE_HEIGHT, QImage::Format_RGB32);
        for (int y = 0; y < source_.height(); ++y)
            for (int x = 0; x < source_.width(); ++x)
                source_.setPixel(x, y, qRgb(x % 256, y, (x * 7 + y * 3) % 256));
        // BMP is lossless, so the working file holds exactly these pixel values.
        ASSERT_TRUE(source_.save(WorkingFile(), "BMP"));
    }
    QString WorkingFile() const { return WorkingPictureFile(folder_.path(), 0); }
    QString Target(const char* name) const { return folder_.filePath(QString::fromUtf8(name)); }
    // The file as a save writes it: the picture as shown, with the facts of a stored picture.
    void Save(const QString& target, TPictureFormat format, std::uint32_t tag,
        std::optional<QDateTime> taken = std::nullopt)
    {
        // The device bytes are a JPEG of the same picture. The exact TIFF and PNG comparisons only
        // hold if the saved pixels come from the lossless working file.
        const std::vector<std::uint8_t> device = JpegOf(source_);
        SavePicture(
            { device, tag, WorkingFile(), taken }, target, format, TSavedRendition::AsShown, 90);
    }
    // The facts such a save records.
    static PICTURE_FACTS StoredFacts(std::uint32_t tag)
    {
        // The scale comes from the tag's zoom code and the full picture size, with no capture
        // time: the facts a save of a stored picture is expected to record.
        return PictureFacts(tag,
            PictureScale(
                ZoomCode(tag), QSize(PICTURE_WIDTH, PICTURE_HEIGHT), TPictureShown::Stored),
            std::nullopt, true);
    }

    QTemporaryDir folder_;
    QImage source_;
};

// A picture of zoom code 0x0F (25X, 0.9 mm across the bar), one of mode 3 (48X, no ruler length),
// one of mode 1 (neither).
struct SCALE_CASE {
    // ScaleKnown says whether a millimetres-per-pixel scale exists for the zoom. Magnification is
    // the text the description must contain, or nullptr when no magnification may appear.
    std::uint32_t Tag;
    bool ScaleKnown;
    const char* Magnification;
};
constexpr SCALE_CASE ScaleCases[] = {
    { 0x0F000005, true, "magnification 25X" },
    { 0x2B000006, true, "magnification 82X" },
    { 0x35000007, false, "magnification 48X" },
    { 0x13000008, false, nullptr },
};

// Every case saves over the same path. Each iteration therefore reads only its own result.
TEST_F(SavedPictureTest, JpegCarriesTheScaleAndFactsInExif)
{
    for (const SCALE_CASE& c : ScaleCases) {
        SCOPED_TRACE(testing::Message() << "tag 0x" << std::hex << c.Tag);
        const PICTURE_FACTS facts = StoredFacts(c.Tag);
        const QString target = Target("saved.jpg");
        Save(target, TPictureFormat::Jpeg, c.Tag);

        const std::unique_ptr<ExifData, EXIF_RELEASE> exif(
            exif_data_new_from_file(target.toLocal8Bit().constData()));
        ASSERT_TRUE(exif);
        const std::string description
            = ExifText(exif.get(), EXIF_IFD_0, EXIF_TAG_IMAGE_DESCRIPTION);
        const std::string number = "picture " + std::to_string(PictureNumber(c.Tag));
        EXPECT_NE(description.find(number), std::string::npos) << description;
        char zoom[32];
        // The zoom code is written as two lowercase hex digits, for example "zoom code 0x0f" for
        // tag 0x0F000005.
        std::snprintf(zoom, sizeof zoom, "zoom code 0x%02x", unsigned(ZoomCode(c.Tag)));
        EXPECT_NE(description.find(zoom), std::string::npos) << description;
        if (c.Magnification)
            EXPECT_NE(description.find(c.Magnification), std::string::npos) << description;
        else
            EXPECT_EQ(description.find("magnification"), std::string::npos) << description;
        // Not a snapshot: no capture time.
        EXPECT_EQ(
            exif_content_get_entry(exif->ifd[EXIF_IFD_EXIF], EXIF_TAG_DATE_TIME_ORIGINAL), nullptr);
        if (c.ScaleKnown) {
            // EXIF resolution unit 3 is centimetres, so the expected value is 10 divided by
            // millimetres per pixel. For example, 0.01 mm per pixel gives 1000 pixels per
            // centimetre, and the 1e-5 relative tolerance allows for rational rounding.
            const double perCentimetre = 10.0 / facts.Scale.MillimetresPerPixel;
            EXPECT_NEAR(ExifRationalValue(exif.get(), EXIF_TAG_X_RESOLUTION), perCentimetre,
                perCentimetre * 1e-5);
            EXPECT_NEAR(ExifRationalValue(exif.get(), EXIF_TAG_Y_RESOLUTION), perCentimetre,
                perCentimetre * 1e-5);
            ExifEntry* unit
                = exif_content_get_entry(exif->ifd[EXIF_IFD_0], EXIF_TAG_RESOLUTION_UNIT);
            ASSERT_NE(unit, nullptr);
            EXPECT_EQ(exif_get_short(unit->data, exif_data_get_byte_order(exif.get())), 3);
            EXPECT_NE(description.find("mm per pixel"), std::string::npos) << description;
        } else {
            // The raw entries are read here, because the libexif-filled data above would carry
            // default resolutions whether or not the save wrote any.
            const std::unique_ptr<ExifData, EXIF_RELEASE> written = ExifAsWritten(target);
            ASSERT_TRUE(written);
            EXPECT_EQ(ExifText(written.get(), EXIF_IFD_0, EXIF_TAG_IMAGE_DESCRIPTION), description);
            for (ExifTag tag :
                { EXIF_TAG_X_RESOLUTION, EXIF_TAG_Y_RESOLUTION, EXIF_TAG_RESOLUTION_UNIT })
                EXPECT_EQ(exif_content_get_entry(written->ifd[EXIF_IFD_0], tag), nullptr) << tag;
            EXPECT_EQ(description.find("mm per pixel"), std::string::npos) << description;
        }
        // The EXIF block leaves the picture a JPEG like any other.
        const QImage read = JpegFile(target);
        EXPECT_EQ(read.size(), source_.size());
    }
}

// The capture time appears in two forms: colons in the EXIF DateTimeOriginal date, and dashes in
// the description text.
TEST_F(SavedPictureTest, SnapshotJpegCarriesItsCaptureTime)
{
    const QDateTime taken(QDate(2026, 12, 12), QTime(23, 40, 1));
    const QString target = Target("snapshot.jpg");
    Save(target, TPictureFormat::Jpeg, 0x02000003, taken);
    const std::unique_ptr<ExifData, EXIF_RELEASE> exif(
        exif_data_new_from_file(target.toLocal8Bit().constData()));
    ASSERT_TRUE(exif);
    EXPECT_EQ(
        ExifText(exif.get(), EXIF_IFD_EXIF, EXIF_TAG_DATE_TIME_ORIGINAL), "2026:12:12 23:40:01");
    const std::string description = ExifText(exif.get(), EXIF_IFD_0, EXIF_TAG_IMAGE_DESCRIPTION);
    EXPECT_NE(description.find("taken 2026-12-12 23:40:01"), std::string::npos) << description;
}

TEST_F(SavedPictureTest, TiffOpensCalibratedInMillimetresAndLossless)
{
    for (const SCALE_CASE& c : ScaleCases) {
        SCOPED_TRACE(testing::Message() << "tag 0x" << std::hex << c.Tag);
        const PICTURE_FACTS facts = StoredFacts(c.Tag);
        const QString target = Target("saved.tif");
        Save(target, TPictureFormat::Tiff, c.Tag);

        const std::unique_ptr<TIFF, TIFF_RELEASE> tiff(
            TIFFOpen(target.toLocal8Bit().constData(), "r"));
        ASSERT_TRUE(tiff);
        std::uint32_t width = 0, height = 0;
        ASSERT_EQ(TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width), 1);
        ASSERT_EQ(TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height), 1);
        ASSERT_EQ(width, std::uint32_t(source_.width()));
        ASSERT_EQ(height, std::uint32_t(source_.height()));
        std::vector<std::uint32_t> pixels(std::size_t(width) * height);
        // ORIENTATION_TOPLEFT puts row 0 first, matching QImage's row order for the comparison
        // below.
        ASSERT_EQ(TIFFReadRGBAImageOriented(
                      tiff.get(), width, height, pixels.data(), ORIENTATION_TOPLEFT, 0),
            1);
        int differing = 0;
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width; ++x) {
                const std::uint32_t p = pixels[y * width + x];
                const QRgb expected = source_.pixel(int(x), int(y));
                // OR-ing in 0xFF000000 makes the expected value opaque, as qRgb is, so only colour
                // differences are counted.
                differing += qRgb(int(TIFFGetR(p)), int(TIFFGetG(p)), int(TIFFGetB(p)))
                    != (expected | 0xFF000000u);
            }
        EXPECT_EQ(differing, 0);

        char* description = nullptr;
        float x = 0, y = 0;
        std::uint16_t unit = 0;
        if (c.ScaleKnown) {
            ASSERT_EQ(TIFFGetField(tiff.get(), TIFFTAG_IMAGEDESCRIPTION, &description), 1);
            const std::string text = description;
            // rfind with start 0 checks that the description begins with "ImageJ=".
            EXPECT_EQ(text.rfind("ImageJ=", 0), 0u) << text;
            EXPECT_NE(text.find("\nunit=mm\n"), std::string::npos) << text;
            // The resolution is pixels per millimetre with no TIFF unit. The description's
            // "unit=mm" line supplies the unit ImageJ uses to calibrate.
            const double perMillimetre = 1.0 / facts.Scale.MillimetresPerPixel;
            ASSERT_EQ(TIFFGetField(tiff.get(), TIFFTAG_XRESOLUTION, &x), 1);
            ASSERT_EQ(TIFFGetField(tiff.get(), TIFFTAG_YRESOLUTION, &y), 1);
            EXPECT_NEAR(x, perMillimetre, perMillimetre * 1e-5);
            EXPECT_NEAR(y, perMillimetre, perMillimetre * 1e-5);
            ASSERT_EQ(TIFFGetField(tiff.get(), TIFFTAG_RESOLUTIONUNIT, &unit), 1);
            EXPECT_EQ(unit, RESUNIT_NONE);
        } else {
            // The facts for other readers, and no calibration ImageJ would take for one.
            ASSERT_EQ(TIFFGetField(tiff.get(), TIFFTAG_IMAGEDESCRIPTION, &description), 1);
            EXPECT_EQ(std::string(description).rfind("Loupex microscope picture: ", 0), 0u)
                << description;
            // TIFFGetField returns 0 for tags the file lacks, so no resolution is present.
            EXPECT_EQ(TIFFGetField(tiff.get(), TIFFTAG_XRESOLUTION, &x), 0);
            EXPECT_EQ(TIFFGetField(tiff.get(), TIFFTAG_YRESOLUTION, &y), 0);
        }
        // ImageJ's Image > Show Info shows its "info": the same facts.
        const std::string info = ImageJInfo(target);
        // The info text is the facts' description followed by one newline.
        EXPECT_EQ(info, PictureDescription(facts).toStdString() + "\n");
        if (c.Magnification) {
            EXPECT_NE(info.find(c.Magnification), std::string::npos) << info;
        }
    }
}

// The capture time uses the TIFF DateTime form with colons. In PNG it is kept as text chunks, with
// an ISO time under "Creation Time".
TEST_F(SavedPictureTest, TiffAndPngKeepTheCaptureTime)
{
    const QDateTime taken(QDate(2026, 12, 12), QTime(23, 40, 1));
    Save(Target("snapshot.tif"), TPictureFormat::Tiff, 0x0C000003, taken);
    const std::unique_ptr<TIFF, TIFF_RELEASE> tiff(
        TIFFOpen(Target("snapshot.tif").toLocal8Bit().constData(), "r"));
    ASSERT_TRUE(tiff);
    char* dateTime = nullptr;
    ASSERT_EQ(TIFFGetField(tiff.get(), TIFFTAG_DATETIME, &dateTime), 1);
    EXPECT_STREQ(dateTime, "2026:12:12 23:40:01");
    const std::string info = ImageJInfo(Target("snapshot.tif"));
    // The expected 20X follows from zoom code 0x0C in this tag.
    EXPECT_NE(info.find("magnification 20X"), std::string::npos) << info;
    EXPECT_NE(info.find("taken 2026-12-12 23:40:01"), std::string::npos) << info;

    Save(Target("snapshot.png"), TPictureFormat::Png, 0x0C000003, taken);
    const QImage png(Target("snapshot.png"), "PNG");
    ASSERT_FALSE(png.isNull());
    EXPECT_EQ(png.text(QStringLiteral("Description")),
        PictureDescription(PictureFacts(0x0C000003, StoredFacts(0x0C000003).Scale, taken, true)));
    EXPECT_EQ(png.text(QStringLiteral("Creation Time")), QStringLiteral("2026-12-12T23:40:01"));
}

// Whether a pHYs chunk exists is judged by searching the raw bytes, because QImage gives default
// dots-per-metre values even without one.
TEST_F(SavedPictureTest, PngKeepsThePixelSizeInMetresOrNone)
{
    for (const SCALE_CASE& c : ScaleCases) {
        SCOPED_TRACE(testing::Message() << "tag 0x" << std::hex << c.Tag);
        const PICTURE_FACTS facts = StoredFacts(c.Tag);
        const QString target = Target("saved.png");
        Save(target, TPictureFormat::Png, c.Tag);

        const QImage read(target, "PNG");
        ASSERT_FALSE(read.isNull());
        // PNG is lossless, so the read-back pixels must equal the source exactly.
        EXPECT_EQ(read.convertToFormat(QImage::Format_RGB32), source_);
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const bool hasPhys = file.readAll().contains("pHYs");
        EXPECT_EQ(hasPhys, c.ScaleKnown);
        if (c.ScaleKnown) {
            // PNG stores whole pixels per metre, so the expected value is 1000 divided by
            // millimetres per pixel, allowing a difference of 1.
            const double perMetre = 1000.0 / facts.Scale.MillimetresPerPixel;
            EXPECT_NEAR(read.dotsPerMeterX(), perMetre, 1.0);
            EXPECT_NEAR(read.dotsPerMeterY(), perMetre, 1.0);
        }
    }
}

TEST_F(SavedPictureTest, OverlaysGoIntoTheFileOnlyWhenAskedAndAsShown)
{
    struct Case {
        std::uint32_t Tag;
        bool Bar;
    } const cases[] = { { 0x0F000005, true }, { 0x35000007, false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tag 0x" << std::hex << c.Tag);
        const QString plain = Target("plain.png");
        const QString drawn = Target("drawn.png");
        const std::vector<std::uint8_t> device = JpegOf(source_);
        const PICTURE_TO_SAVE picture { device, c.Tag, WorkingFile(), std::nullopt };
        SavePicture(picture, plain, TPictureFormat::Png, TSavedRendition::AsShown, 90);
        // The same picture is saved twice from one working file: once plain and once with
        // overlays.
        SavePicture(picture, drawn, TPictureFormat::Png, TSavedRendition::AsShownWithOverlays, 90);
        const QImage plainPicture = QImage(plain).convertToFormat(QImage::Format_RGB32);
        const QImage drawnPicture = QImage(drawn).convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(plainPicture, source_);
        // The picture view with both boxes ticked shows exactly what was saved.
        EXPECT_EQ(drawnPicture,
            ShowPictureFile(
                WorkingFile(), ZoomCode(c.Tag), StoredFacts(c.Tag).Scale, { true, true }));
        // The bar's middle is red where there is a bar, the picture's own colour otherwise.
        EXPECT_EQ(drawnPicture.pixel(130, 230) == qRgb(255, 0, 0), c.Bar);
        // The label's box is white behind the text either way.
        const QRect label = MagnificationLabelBox(
            MagnificationLabel(Magnification(ZoomCode(c.Tag))), drawnPicture.size());
        // The label box's top-left corner is white whether or not a bar was drawn.
        EXPECT_EQ(drawnPicture.pixel(label.topLeft()), qRgb(255, 255, 255));
    }
}

} // namespace
