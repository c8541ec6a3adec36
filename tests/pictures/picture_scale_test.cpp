// SPDX-License-Identifier: GPL-3.0-or-later
// One scale for a picture, however it is shown or kept: for every zoom code with a ruler length,
// the scale bar's label, a length measured along the bar and the calibration each saved file
// records agree to the precision the label prints.
#include <cmath>
#include <memory>

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <libexif/exif-data.h>
#include <tiffio.h>

#include "link/protocol.h"
#include "picture_test_support.h"
#include "pictures/locale_scope.h"
#include "pictures/measuring.h"
#include "pictures/picture_saving.h"
#include "pictures/picture_scale.h"
#include "pictures/scaled_overlays.h"
#include "pictures/stored_picture.h"
#include "pictures/working_file.h"

namespace {

// Written out here rather than taken from the program's tables: the millimetres the bar's 185
// pixels span on a live frame, and a stored picture's enlarged width by zoom step.
constexpr double RulerMode0[16]
    = { 3.2, 2.8, 2.5, 2.2, 2.0, 1.9, 1.7, 1.6, 1.5, 1.4, 1.3, 1.2, 1.1, 1.0, 0.95, 0.9 };
constexpr double RulerMode2[16] = { 0.83, 0.7, 0.6, 0.53, 0.47, 0.43, 0.39, 0.36, 0.33, 0.31, 0.29,
    0.27, 0.25, 0.24, 0.23, 0.22 };
constexpr int StoredWidth[16]
    = { 320, 470, 477, 484, 492, 500, 507, 524, 542, 561, 571, 581, 592, 615, 615, 615 };

// The bar in the 320 x 240 view.
const QPointF BarStart(40, 230);
const QPointF BarEnd(225, 230);

// The length a label states, "1.10mm" in the C locale.
double LabelLength(const QString& label)
{
    EXPECT_TRUE(label.endsWith(QStringLiteral("mm"))) << label.toStdString();
    return label.chopped(2).toDouble();
}

// Printed with two decimals, as the label is.
std::string TwoDecimals(double millimetres)
{
    return QString::number(millimetres, 'f', 2).toStdString();
}

struct TIFF_RELEASE {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
struct EXIF_RELEASE {
    void operator()(ExifData* data) const { exif_data_unref(data); }
};

// Millimetres per pixel as each file records it; 0 when it records none.
double FileCalibration(const QString& path, TPictureFormat format)
{
    switch (format) {
    case TPictureFormat::Jpeg: {
        const std::unique_ptr<ExifData, EXIF_RELEASE> exif(
            exif_data_new_from_file(path.toLocal8Bit().constData()));
        ExifEntry* entry
            = exif ? exif_content_get_entry(exif->ifd[EXIF_IFD_0], EXIF_TAG_X_RESOLUTION) : nullptr;
        ExifEntry* unit = exif
            ? exif_content_get_entry(exif->ifd[EXIF_IFD_0], EXIF_TAG_RESOLUTION_UNIT)
            : nullptr;
        if (!entry || !unit
            || exif_get_short(unit->data, exif_data_get_byte_order(exif.get())) != 3)
            return 0;
        const ExifRational r = exif_get_rational(entry->data, exif_data_get_byte_order(exif.get()));
        return r.numerator ? 10.0 * r.denominator / r.numerator : 0; // pixels per centimetre
    }
    case TPictureFormat::Tiff: {
        const std::unique_ptr<TIFF, TIFF_RELEASE> tiff(
            TIFFOpen(path.toLocal8Bit().constData(), "r"));
        float perMillimetre = 0;
        if (!tiff || TIFFGetField(tiff.get(), TIFFTAG_XRESOLUTION, &perMillimetre) != 1)
            return 0;
        return perMillimetre > 0 ? 1.0 / perMillimetre : 0;
    }
    case TPictureFormat::Png: {
        const QImage png(path, "PNG");
        return png.dotsPerMeterX() > 0 ? 1000.0 / png.dotsPerMeterX() : 0;
    }
    }
    return 0;
}

class PictureScaleTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder_.isValid()); }
    QString WorkingFile(std::uint32_t tag) const { return WorkingPictureFile(folder_.path(), tag); }

    QTemporaryDir folder_;
    const TLocaleScope english_ { QLocale(QLocale::English, QLocale::UnitedStates) };
};

TEST_F(PictureScaleTest, BarLabelMeasurementAndSavedFilesAgreeForEveryZoomCode)
{
    // A device picture of the live frame's size and one of twice that: the same field of view.
    for (const int width : { 320, 640 }) {
        const QSize size(width, width * 3 / 4);
        const std::vector<std::uint8_t> device
            = JpegOf(QuadrantPicture(size.width(), size.height()));
        for (const int mode : { 0, 2 }) {
            for (int step = 0; step < 16; ++step) {
                const auto zoomCode = std::uint8_t(mode << 4 | step);
                const std::uint32_t tag = MakePictureTag(7, zoomCode);
                SCOPED_TRACE(testing::Message()
                    << width << " wide, zoom code 0x" << std::hex << int(zoomCode));
                const double ruler = (mode == 0 ? RulerMode0 : RulerMode2)[step];

                // Live: the bar's 185 pixels span the table's length.
                const PICTURE_SCALE live = PictureScale(zoomCode, size, TPictureShown::Live);
                EXPECT_EQ(RulerLabel(live).toStdString(), TwoDecimals(ruler) + "mm");
                EXPECT_EQ(TwoDecimals(*MeasuredLength(BarStart, BarEnd, live)), TwoDecimals(ruler));

                // Stored, as the picture view shows it: enlarged, so the bar spans less.
                QImage view(PICTURE_WIDTH, PICTURE_HEIGHT, QImage::Format_RGB32);
                const STORED_PICTURE_VIEW shown
                    = ShowStoredPicture(view, device, tag, WorkingFile(tag));
                const double storedBar = ruler * 320 / StoredWidth[step];
                EXPECT_EQ(RulerLabel(shown.Scale).toStdString(), TwoDecimals(storedBar) + "mm");
                EXPECT_EQ(shown.Scale, PictureScale(zoomCode, size, TPictureShown::Stored));
                const double label = LabelLength(RulerLabel(shown.Scale));
                EXPECT_EQ(TwoDecimals(*MeasuredLength(BarStart, BarEnd, shown.Scale)),
                    TwoDecimals(label));

                // The large view at any size: its bar, scaled with the picture, measured in its own
                // pixels and brought back to the picture's, tells the same.
                for (const QRectF area : { QRectF(0, 0, 960, 720), QRectF(0, 0, 1917, 1080) }) {
                    const SCALED_OVERLAYS large = LayOutOverlays(area);
                    const QLineF bar = large.Bar;
                    const double pictureLength = bar.length() / large.Scale;
                    EXPECT_EQ(TwoDecimals(pictureLength * shown.Scale.MillimetresPerPixel),
                        TwoDecimals(label));
                }

                // Saved: the file's own calibration across the bar's span in the file's pixels.
                // The picture as shown has the bar's 185 pixels; the device's own picture has
                // what those pixels show of it, at its own resolution.
                const double originalBarPixels = 185.0 * 320 / StoredWidth[step] * width / 320;
                for (const TPictureFormat format :
                    { TPictureFormat::Jpeg, TPictureFormat::Tiff, TPictureFormat::Png }) {
                    for (const TSavedRendition rendition : { TSavedRendition::Original,
                             TSavedRendition::AsShown, TSavedRendition::AsShownWithOverlays }) {
                        const QString path = folder_.filePath(
                            WithPictureFormatSuffix(QStringLiteral("saved"), format));
                        SavePicture({ device, tag, WorkingFile(tag), std::nullopt }, path, format,
                            rendition, 90);
                        const double barPixels
                            = rendition == TSavedRendition::Original ? originalBarPixels : 185.0;
                        EXPECT_EQ(TwoDecimals(FileCalibration(path, format) * barPixels),
                            TwoDecimals(label))
                            << path.toStdString() << ", rendition " << int(rendition);
                    }
                }
            }
        }
    }
}

// Where the zoom code gives no ruler length, nothing anywhere claims one.
TEST_F(PictureScaleTest, UnknownWhereTheZoomModeHasNoRulerLength)
{
    for (const std::uint8_t zoomCode : { 0x10, 0x1F, 0x35, 0x40, 0xE7, 0xF0, 0xFF }) {
        SCOPED_TRACE(testing::Message() << "zoom code 0x" << std::hex << int(zoomCode));
        for (const TPictureShown shown :
            { TPictureShown::Original, TPictureShown::Live, TPictureShown::Stored }) {
            const PICTURE_SCALE scale = PictureScale(zoomCode, QSize(320, 240), shown);
            EXPECT_FALSE(scale.Known());
            EXPECT_TRUE(RulerLabel(scale).isEmpty());
            EXPECT_FALSE(MeasuredLength(BarStart, BarEnd, scale).has_value());
        }
    }
}

// A picture of another shape is fitted into the view with its proportions kept: its scale
// follows the pixels it is given there.
TEST_F(PictureScaleTest, OtherSizesFollowTheirOwnPixels)
{
    struct Case {
        QSize Size;
        double FittedWidth; // in the 320 x 240 view
    } const cases[] = {
        { { 320, 240 }, 320 }, { { 640, 480 }, 320 }, { { 160, 120 }, 320 },
        { { 320, 480 }, 160 }, // tall: 160 x 240
        { { 640, 120 }, 320 }, // wide: 320 x 60
    };
    const double field = 3.2 * 320 / 185; // zoom code 0x00
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Size.width() << " x " << c.Size.height());
        EXPECT_NEAR(PictureScale(0x00, c.Size, TPictureShown::Original).MillimetresPerPixel,
            field / c.Size.width(), 1e-8);
        EXPECT_NEAR(PictureScale(0x00, c.Size, TPictureShown::Live).MillimetresPerPixel,
            field / c.FittedWidth, 1e-8);
    }
    EXPECT_FALSE(PictureScale(0x00, QSize(), TPictureShown::Live).Known());
    const std::vector<std::uint8_t> notJpeg { 1, 2, 3 };
    EXPECT_FALSE(PictureScale(0x00, notJpeg, TPictureShown::Original).Known());
}

} // namespace
