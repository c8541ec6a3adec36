// SPDX-License-Identifier: GPL-3.0-or-later
// Calibrations per zoom code: a bar of known length calibrates two zoom codes, the one scale and
// the saved files follow them, a reset goes back to the ruler table, and the calibration file
// survives a round trip while hostile files are refused whole with the bad lines named.
#include <cmath>
#include <memory>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <libexif/exif-data.h>
#include <tiffio.h>

#include "picture_test_support.h"
#include "pictures/calibration.h"
#include "pictures/measurement.h"
#include "pictures/picture_saving.h"
#include "pictures/picture_scale.h"

namespace {

const QDateTime CalibratedAt(QDate(2026, 12, 13), QTime(9, 20, 0), Qt::UTC);

// The two zoom codes the tests calibrate, as a user would against a stage micrometer:
// - 0x20 (mode 2, step 0) on the live view of a 320 x 240 frame: a 0.5 mm bar spans 150 pixels,
//   so the field's 320 pixels span 0.5 * 320 / 150 mm: 300 pixels per millimetre;
// - 0x05 (mode 0, step 5) on a stored 640 x 480 picture as the view shows it, enlarged by the
//   digital zoom to 500 pixels across: a 1000 µm bar spans 250 pixels, so the field is 2 mm
//   wide and the live frame's 320 pixels make 160 pixels per millimetre.
struct BAR_CASE {
    const char* Name;
    std::uint8_t ZoomCode;
    QSize DevicePicture;
    TPictureShown Shown;
    QPointF From, To;
    KNOWN_LENGTH Length;
    double PixelsPerMillimetre;
    double FieldMillimetres;
};
const BAR_CASE Bars[] = {
    { "0x20 live", 0x20, { 320, 240 }, TPictureShown::Live, { 20, 200 }, { 170, 200 },
        { 0.5, TLengthUnit::Millimetre }, 300, 0.5 * 320 / 150 },
    { "0x05 stored", 0x05, { 640, 480 }, TPictureShown::Stored, { 40, 100 }, { 40, 350 },
        { 1000, TLengthUnit::Micrometre }, 160, 2.0 },
};

TCalibrations CalibratedBars()
{
    TCalibrations calibrations;
    for (const BAR_CASE& bar : Bars) {
        const CALIBRATION_OUTCOME outcome = CalibrationFromDrag(
            bar.From, bar.To, bar.Length, bar.ZoomCode, bar.DevicePicture, bar.Shown, CalibratedAt);
        EXPECT_EQ(outcome.Problem, TCalibrationProblem::None) << bar.Name;
        if (outcome.Calibration) {
            EXPECT_TRUE(calibrations.Set(bar.ZoomCode, *outcome.Calibration)) << bar.Name;
        }
    }
    return calibrations;
}

TEST(CalibrationTest, AKnownBarCalibratesTwoZoomCodesAndTheScaleFollowsEverywhere)
{
    const TCalibrations calibrations = CalibratedBars();
    EXPECT_EQ(calibrations.CalibratedZoomCodes(), (std::vector<std::uint8_t> { 0x05, 0x20 }));
    for (const BAR_CASE& bar : Bars) {
        SCOPED_TRACE(bar.Name);
        const std::optional<CALIBRATION> calibration = calibrations.Find(bar.ZoomCode);
        ASSERT_TRUE(calibration);
        EXPECT_NEAR(calibration->PixelsPerMillimetre, bar.PixelsPerMillimetre, 1e-9);
        EXPECT_EQ(calibration->When, CalibratedAt);

        // Measured again along the bar on the view it was calibrated on: its own length.
        const PICTURE_SCALE scale
            = PictureScale(bar.ZoomCode, bar.DevicePicture, bar.Shown, calibrations);
        EXPECT_TRUE(scale.Calibrated());
        EXPECT_EQ(scale.CalibratedAt, CalibratedAt.toSecsSinceEpoch());
        const std::vector<MEASURED_VALUE> along
            = MeasuredValues({ TMeasureTool::Line, { bar.From, bar.To } }, scale);
        ASSERT_EQ(along.size(), 1u);
        EXPECT_NEAR(along[0].Value, bar.Length.Millimetres(), 1e-9);

        // Every other way of showing the picture spreads the same field over its own pixels.
        EXPECT_NEAR(
            PictureScale(bar.ZoomCode, bar.DevicePicture, TPictureShown::Original, calibrations)
                .MillimetresPerPixel,
            bar.FieldMillimetres / bar.DevicePicture.width(), 1e-12);
        EXPECT_NEAR(PictureScale(bar.ZoomCode, QSize(320, 240), TPictureShown::Live, calibrations)
                        .MillimetresPerPixel,
            bar.FieldMillimetres / 320, 1e-12);
        // The bar taken to the device's own pixels measures the same there.
        const QTransform toDevice
            = ShownFromDevice(bar.ZoomCode, bar.DevicePicture, bar.Shown).inverted();
        const std::vector<MEASURED_VALUE> onDevicePicture = MeasuredValues(
            { TMeasureTool::Line, { toDevice.map(bar.From), toDevice.map(bar.To) } },
            PictureScale(bar.ZoomCode, bar.DevicePicture, TPictureShown::Original, calibrations));
        ASSERT_EQ(onDevicePicture.size(), 1u);
        EXPECT_NEAR(onDevicePicture[0].Value, bar.Length.Millimetres(), 1e-9);
    }
    // A zoom code nobody calibrated keeps the ruler table's scale.
    const PICTURE_SCALE nominal
        = PictureScale(0x21, QSize(320, 240), TPictureShown::Live, calibrations);
    EXPECT_EQ(nominal, PictureScale(0x21, QSize(320, 240), TPictureShown::Live));
    EXPECT_FALSE(nominal.Calibrated());
    // A zoom code the table has no length for gets one from its calibration.
    TCalibrations mode3;
    ASSERT_TRUE(mode3.Set(0x35, { 320, CalibratedAt }));
    EXPECT_FALSE(PictureScale(0x35, QSize(320, 240), TPictureShown::Live).Known());
    EXPECT_DOUBLE_EQ(
        PictureScale(0x35, QSize(320, 240), TPictureShown::Live, mode3).MillimetresPerPixel,
        1.0 / 320);
}

TEST(CalibrationTest, ResetGoesBackToTheRulerTable)
{
    TCalibrations calibrations = CalibratedBars();
    const PICTURE_SCALE table = PictureScale(0x20, QSize(320, 240), TPictureShown::Live);
    ASSERT_NE(PictureScale(0x20, QSize(320, 240), TPictureShown::Live, calibrations), table);

    EXPECT_TRUE(calibrations.Reset(0x20));
    EXPECT_FALSE(calibrations.Reset(0x20));
    EXPECT_EQ(PictureScale(0x20, QSize(320, 240), TPictureShown::Live, calibrations), table);
    EXPECT_EQ(calibrations.CalibratedZoomCodes(), std::vector<std::uint8_t> { 0x05 });
    EXPECT_TRUE(
        PictureScale(0x05, QSize(320, 240), TPictureShown::Live, calibrations).Calibrated());

    calibrations.ResetAll();
    EXPECT_TRUE(calibrations.Empty());
    EXPECT_EQ(PictureScale(0x05, QSize(640, 480), TPictureShown::Stored, calibrations),
        PictureScale(0x05, QSize(640, 480), TPictureShown::Stored));
}

TEST(CalibrationTest, ADevicesOwnCalibrationComesBeforeOneForAnyDevice)
{
    TCalibrations calibrations;
    ASSERT_TRUE(calibrations.Set(0x20, { 300, CalibratedAt }));
    ASSERT_TRUE(calibrations.Set(0x20, { 310, CalibratedAt.addDays(1) }, QStringLiteral("usb-1")));
    EXPECT_FALSE(calibrations.Set(0x20, { 320, CalibratedAt }, QStringLiteral("two words")));
    EXPECT_EQ(calibrations.Find(0x20, QStringLiteral("usb-1"))->PixelsPerMillimetre, 310);
    EXPECT_EQ(calibrations.Find(0x20, QStringLiteral("usb-2"))->PixelsPerMillimetre, 300);
    EXPECT_EQ(calibrations.Find(0x20)->PixelsPerMillimetre, 300);
    EXPECT_EQ(calibrations.CalibratedZoomCodes(QStringLiteral("usb-2")),
        std::vector<std::uint8_t> { 0x20 });
    // A reset names its key exactly: the device's own goes, the one for any device stays.
    EXPECT_TRUE(calibrations.Reset(0x20, QStringLiteral("usb-1")));
    EXPECT_EQ(calibrations.Find(0x20, QStringLiteral("usb-1"))->PixelsPerMillimetre, 300);
}

// What applies to one microscope's pictures, as the window hands it to every scale: its own
// calibrations over those for any device, another device's never.
TEST(CalibrationTest, TheCalibrationsOfOneDeviceAreItsOwnOverThoseForAnyDevice)
{
    const QString one = QStringLiteral("sn:A1");
    const QString other = QStringLiteral("sn:B2");
    TCalibrations calibrations;
    // Set in an order that puts a device's own both before and after the one for any device.
    ASSERT_TRUE(calibrations.Set(0x20, { 310, CalibratedAt }, one));
    ASSERT_TRUE(calibrations.Set(0x20, { 300, CalibratedAt }));
    ASSERT_TRUE(calibrations.Set(0x30, { 400, CalibratedAt }));
    ASSERT_TRUE(calibrations.Set(0x30, { 410, CalibratedAt.addDays(1) }, one));
    ASSERT_TRUE(calibrations.Set(0x40, { 500, CalibratedAt }, other));

    const struct {
        QString Device;
        std::vector<std::pair<std::uint8_t, double>> Applying;
    } cases[] = {
        { one, { { 0x20, 310 }, { 0x30, 410 } } },
        { other, { { 0x20, 300 }, { 0x30, 400 }, { 0x40, 500 } } },
        { QString(), { { 0x20, 300 }, { 0x30, 400 } } },
        { QStringLiteral("sn:C3"), { { 0x20, 300 }, { 0x30, 400 } } },
    };
    for (const auto& device : cases) {
        SCOPED_TRACE(device.Device.toStdString());
        const TCalibrations applying = calibrations.ForDevice(device.Device);
        std::vector<std::pair<std::uint8_t, double>> found;
        for (const TCalibrations::ENTRY& entry : applying.Entries()) {
            EXPECT_TRUE(entry.Device.isEmpty());
            found.emplace_back(entry.ZoomCode, entry.Calibration.PixelsPerMillimetre);
        }
        EXPECT_EQ(found, device.Applying);
    }
    // With its date, so saved files say when the scale they use was calibrated.
    EXPECT_EQ(calibrations.ForDevice(one).Find(0x30)->When, CalibratedAt.addDays(1));
}

TEST(CalibrationTest, ADeviceKeyIsMadeFromTheBridgesSerialNumber)
{
    const struct {
        const char* Serial;
        QString Key;
    } cases[] = {
        { "", QString() },
        { "0001", QStringLiteral("sn:0001") },
        { "A1b2.C3_d:4-5", QStringLiteral("sn:A1b2.C3_d:4-5") },
        { "two words/\xc3\xa9", QStringLiteral("sn:two_words___") },
        { "0123456789012345678901234567890123456789012345678901234567890123456789",
            QStringLiteral("sn:0123456789012345678901234567890123456789012345678901234567890") },
    };
    for (const auto& serial : cases) {
        SCOPED_TRACE(serial.Serial);
        const QString key = CalibrationDeviceKey(serial.Serial);
        EXPECT_EQ(key, serial.Key);
        EXPECT_TRUE(ValidDeviceKey(key));
    }
}

TEST(CalibrationTest, WhatCannotBeACalibrationIsRefused)
{
    const struct {
        const char* Name;
        double Pixels;
        KNOWN_LENGTH Length;
        QSize Picture;
        TCalibrationProblem Problem;
    } cases[] = {
        { "zero length", 150, { 0, TLengthUnit::Millimetre }, { 320, 240 },
            TCalibrationProblem::LengthNotPositive },
        { "negative length", 150, { -1, TLengthUnit::Micrometre }, { 320, 240 },
            TCalibrationProblem::LengthNotPositive },
        { "no number", 150, { std::nan(""), TLengthUnit::Millimetre }, { 320, 240 },
            TCalibrationProblem::LengthNotPositive },
        { "a few pixels", MinCalibrationPixels - 0.5, { 1, TLengthUnit::Millimetre }, { 320, 240 },
            TCalibrationProblem::TooShort },
        { "a picture of no size", 150, { 1, TLengthUnit::Millimetre }, {},
            TCalibrationProblem::OutOfRange },
        { "beyond any microscope", 300, { 1e-6, TLengthUnit::Micrometre }, { 320, 240 },
            TCalibrationProblem::OutOfRange },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const CALIBRATION_OUTCOME outcome = CalibrationFromDistance(
            c.Pixels, c.Length, 0x20, c.Picture, TPictureShown::Live, CalibratedAt);
        EXPECT_EQ(outcome.Problem, c.Problem);
        EXPECT_FALSE(outcome.Calibration);
    }
    // A typed distance read on the device's own 640-pixel picture: 400 pixels for 2 mm is a
    // field of 3.2 mm, 100 pixels per millimetre at the live frame's width.
    const CALIBRATION_OUTCOME typed = CalibrationFromDistance(400, { 2, TLengthUnit::Millimetre },
        0x00, { 640, 480 }, TPictureShown::Original, CalibratedAt);
    ASSERT_TRUE(typed.Calibration);
    EXPECT_DOUBLE_EQ(typed.Calibration->PixelsPerMillimetre, 100);
}

// The saved files' scale and description, read back with other libraries than wrote them.
struct TIFF_RELEASE {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
struct EXIF_RELEASE {
    void operator()(ExifData* data) const { exif_data_unref(data); }
};

struct SAVED_SCALE {
    double PixelsPerMillimetre = 0; // from the TIFF's resolution
    std::string TiffInfo;
    std::string ExifDescription;
    std::string PngDescription;
};

SAVED_SCALE SavedScale(const QTemporaryDir& folder, const PICTURE_TO_SAVE& picture)
{
    SAVED_SCALE saved;
    const std::vector<std::uint8_t> tiffBytes
        = SavedPictureBytes(picture, TPictureFormat::Tiff, TSavedRendition::Original, 90);
    const QString tiffPath = folder.filePath(QStringLiteral("saved.tif"));
    QFile file(tiffPath);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(tiffBytes.data()), qint64(tiffBytes.size()));
    file.close();
    const std::unique_ptr<TIFF, TIFF_RELEASE> tiff(
        TIFFOpen(tiffPath.toLocal8Bit().constData(), "r"));
    float x = 0;
    if (tiff && TIFFGetField(tiff.get(), TIFFTAG_XRESOLUTION, &x) == 1)
        saved.PixelsPerMillimetre = x;
    const std::vector<std::uint8_t> jpeg
        = SavedPictureBytes(picture, TPictureFormat::Jpeg, TSavedRendition::Original, 90);
    const std::unique_ptr<ExifData, EXIF_RELEASE> exif(
        exif_data_new_from_data(jpeg.data(), unsigned(jpeg.size())));
    if (ExifEntry* entry = exif
            ? exif_content_get_entry(exif->ifd[EXIF_IFD_0], EXIF_TAG_IMAGE_DESCRIPTION)
            : nullptr)
        saved.ExifDescription
            = std::string(reinterpret_cast<const char*>(entry->data), entry->size).c_str();
    const std::vector<std::uint8_t> png
        = SavedPictureBytes(picture, TPictureFormat::Png, TSavedRendition::Original, 90);
    saved.PngDescription = QImage::fromData(png.data(), int(png.size()), "PNG")
                               .text(QStringLiteral("Description"))
                               .toStdString();
    return saved;
}

TEST(CalibrationTest, SavedFilesSayTheScaleIsCalibratedAndWhenOrNominal)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    TCalibrations calibrations = CalibratedBars();
    // The stored 640 x 480 picture of zoom code 0x05: 2 mm across its 640 pixels.
    const std::vector<std::uint8_t> device = JpegOf(QuadrantPicture(640, 480));
    PICTURE_TO_SAVE picture { device, 0x05000009, QString(), std::nullopt };
    picture.Calibrations = &calibrations;

    const SAVED_SCALE calibrated = SavedScale(folder, picture);
    EXPECT_NEAR(calibrated.PixelsPerMillimetre, 320, 1e-3);
    for (const std::string& description :
        { calibrated.ExifDescription, calibrated.PngDescription }) {
        EXPECT_NE(description.find("0.003125 mm per pixel"), std::string::npos) << description;
        EXPECT_NE(description.find("scale calibrated 2026-12-13 09:20:00 UTC"), std::string::npos)
            << description;
    }

    calibrations.ResetAll();
    const SAVED_SCALE nominal = SavedScale(folder, picture);
    const double table
        = 1 / PictureScale(0x05, QSize(640, 480), TPictureShown::Original).MillimetresPerPixel;
    EXPECT_NEAR(nominal.PixelsPerMillimetre, table, table * 1e-6);
    for (const std::string& description : { nominal.ExifDescription, nominal.PngDescription }) {
        EXPECT_NE(description.find("scale nominal (ruler table)"), std::string::npos)
            << description;
        EXPECT_EQ(description.find("calibrated"), std::string::npos) << description;
    }
}

TEST(CalibrationFileTest, ExportedCalibrationsReadBackTheSame)
{
    TCalibrations calibrations = CalibratedBars();
    ASSERT_TRUE(calibrations.Set(
        0xFF, { 1234.5678901234, CalibratedAt.addSecs(61) }, QStringLiteral("usb-1a86:7523.0")));
    ASSERT_TRUE(calibrations.Set(0x00, { 1.0 / 3, CalibratedAt.addYears(-20) }));

    const CALIBRATIONS_READ read = ReadCalibrationsText(CalibrationsText(calibrations));
    EXPECT_TRUE(read.Problems.empty());
    ASSERT_TRUE(read.Calibrations);
    EXPECT_EQ(*read.Calibrations, calibrations);

    // Through the write path and back, as Export and Import and the per-user file do.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("new folder/Calibrations.txt"));
    const CALIBRATIONS_READ missing = LoadCalibrations(path);
    ASSERT_TRUE(missing.Calibrations);
    EXPECT_TRUE(missing.Calibrations->Empty());
    ASSERT_TRUE(SaveCalibrations(path, calibrations));
    const CALIBRATIONS_READ loaded = LoadCalibrations(path);
    ASSERT_TRUE(loaded.Calibrations);
    EXPECT_EQ(*loaded.Calibrations, calibrations);
    // A folder where the file should be cannot be read, and says so.
    const CALIBRATIONS_READ folderRead = LoadCalibrations(folder.path());
    EXPECT_FALSE(folderRead.Calibrations);
    EXPECT_FALSE(folderRead.Unreadable.isEmpty());

    // Imported on top: what the file holds replaces the same zoom code, the rest stays.
    TCalibrations mine;
    ASSERT_TRUE(mine.Set(0x20, { 999, CalibratedAt }));
    ASSERT_TRUE(mine.Set(0x21, { 998, CalibratedAt }));
    mine.Merge(*loaded.Calibrations);
    EXPECT_EQ(mine.Find(0x20)->PixelsPerMillimetre, 300);
    EXPECT_EQ(mine.Find(0x21)->PixelsPerMillimetre, 998);
}

TEST(CalibrationFileTest, AHandWrittenFileWithCommentsBlanksAndTabsIsRead)
{
    const CALIBRATIONS_READ read = ReadCalibrationsText("\xEF\xBB\xBF# made by hand\r\n"
                                                        "\r\n"
                                                        "   loupex-calibrations\t1\r\n"
                                                        "  # 20X\r\n"
                                                        "0x0c\t250\t2026-01-02T03:04:05Z  \r\n"
                                                        "0X2F 8.4e2 2026-01-02T03:04:05Z dev.2\n");
    ASSERT_TRUE(read.Problems.empty());
    ASSERT_TRUE(read.Calibrations);
    EXPECT_EQ(read.Calibrations->Find(0x0C)->PixelsPerMillimetre, 250);
    EXPECT_EQ(read.Calibrations->Find(0x2F, QStringLiteral("dev.2"))->PixelsPerMillimetre, 840);
    EXPECT_FALSE(read.Calibrations->Find(0x2F));
    EXPECT_EQ(
        read.Calibrations->Find(0x0C)->When, QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC));
}

TEST(CalibrationFileTest, HostileFilesAreRefusedWholeWithTheirBadLines)
{
    using F = TCalibrationFileFault;
    const QByteArray header = "loupex-calibrations 1\n";
    const QByteArray good = "0x20 300 2026-12-13T09:20:00Z\n";
    QByteArray huge = header;
    while (huge.size() <= MaxCalibrationFileSize)
        huge += "# padding padding padding padding padding padding padding padding\n";
    const struct {
        const char* Name;
        QByteArray Text;
        std::vector<CALIBRATION_FILE_PROBLEM> Problems;
    } cases[] = {
        { "binary garbage", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16),
            { { 0, F::NotText } } },
        { "not UTF-8", header + "0x20 300 2026-12-13T09:20:00Z caf\xE9\n", { { 0, F::NotText } } },
        { "huge", huge, { { 0, F::TooLarge } } },
        { "empty", "", { { 0, F::NotCalibrationFile } } },
        { "comments only", "# nothing\n\n", { { 0, F::NotCalibrationFile } } },
        { "another file", "[Language]\nChosen=2\n", { { 1, F::NotCalibrationFile } } },
        { "a later version", "# new\nloupex-calibrations 2\n" + good,
            { { 2, F::NotCalibrationFile } } },
        { "no header", good, { { 1, F::NotCalibrationFile } } },
        { "duplicate zoom codes",
            header + good + "0x21 300 2026-12-13T09:20:00Z\n0x20 301 2026-12-14T09:20:00Z\n",
            { { 4, F::Duplicate, 2 } } },
        { "the same code for two devices is no duplicate",
            header + good
                + "0x20 301 2026-12-14T09:20:00Z usb-1\n0x20 302 2026-12-14T09:20:00Z "
                  "usb-1\n",
            { { 4, F::Duplicate, 3 } } },
        { "zero and negative lengths",
            header
                + "0x20 0 2026-12-13T09:20:00Z\n0x21 -300 2026-12-13T09:20:00Z\n"
                  "0x22 0.0 2026-12-13T09:20:00Z\n",
            { { 2, F::PixelsPerMillimetre }, { 3, F::PixelsPerMillimetre },
                { 4, F::PixelsPerMillimetre } } },
        { "numbers that are none",
            header
                + "0x20 nan 2026-12-13T09:20:00Z\n0x21 inf 2026-12-13T09:20:00Z\n"
                  "0x22 3,5 2026-12-13T09:20:00Z\n0x23 1e999 2026-12-13T09:20:00Z\n"
                  "0x24 2000000 2026-12-13T09:20:00Z\n",
            { { 2, F::PixelsPerMillimetre }, { 3, F::PixelsPerMillimetre },
                { 4, F::PixelsPerMillimetre }, { 5, F::PixelsPerMillimetre },
                { 6, F::PixelsPerMillimetre } } },
        { "zoom codes out of range",
            header
                + "0x100 300 2026-12-13T09:20:00Z\n32 300 2026-12-13T09:20:00Z\n"
                  "0xG0 300 2026-12-13T09:20:00Z\n",
            { { 2, F::ZoomCode }, { 3, F::ZoomCode }, { 4, F::ZoomCode } } },
        { "times that are not UTC to the second",
            header
                + "0x20 300 2026-12-13T09:20:00\n0x21 300 2026-12-13T09:20:00+01:00\n"
                  "0x22 300 2026-13-13T09:20:00Z\n0x23 300 1970-01-01T00:00:00Z\n",
            { { 2, F::Time }, { 3, F::Time }, { 4, F::Time }, { 5, F::Time } } },
        { "fields missing or too many, a bad device key",
            header
                + "0x20 300\n0x21 300 2026-12-13T09:20:00Z dev extra\n"
                  "0x22 300 2026-12-13T09:20:00Z dév\n",
            { { 2, F::Malformed }, { 3, F::Malformed }, { 4, F::Malformed } } },
        { "one bad line among good ones", header + good + "0x21 -1 2026-12-13T09:20:00Z\n" + good,
            { { 3, F::PixelsPerMillimetre }, { 4, F::Duplicate, 2 } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const CALIBRATIONS_READ read = ReadCalibrationsText(c.Text);
        // Nothing half-applied: no calibrations at all from a file with a bad line.
        EXPECT_FALSE(read.Calibrations);
        EXPECT_EQ(read.Problems, c.Problems);
    }

    // Too large on disk: refused without being read whole.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("huge.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(huge + huge);
    file.close();
    const std::vector<CALIBRATION_FILE_PROBLEM> tooLarge { { 0, F::TooLarge } };
    EXPECT_EQ(LoadCalibrations(path).Problems, tooLarge);
}

} // namespace
