// SPDX-License-Identifier: GPL-3.0-or-later
// JPEG bytes and files to QImage and back, and every kind of bad input becoming a clear error.
#include <stdexcept>
#include <string>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "address_space_limit.h"
#include "declared_size.h"
#include "hostile_jpeg.h"
#include "picture_test_support.h"
#include "pictures/jpeg_conversion.h"
#include "pictures/upload_picture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Compares the decode with the original at the quarter and three-quarter points, the centres of
// the four quadrants, where block edges do not blur the colour.
void ExpectQuadrantColours(const QImage& picture, const QImage& original)
{
    const int w = picture.width(), h = picture.height();
    for (QPoint at : { QPoint(w / 4, h / 4), QPoint(3 * w / 4, h / 4), QPoint(w / 4, 3 * h / 4),
             QPoint(3 * w / 4, 3 * h / 4) }) {
        SCOPED_TRACE(testing::Message() << at.x() << ", " << at.y());
        // On a mismatch the decoded pixel is printed in hex, as a 0xAARRGGBB word.
        EXPECT_TRUE(Near(picture.pixel(at), original.pixelColor(at)))
            << std::hex << picture.pixel(at);
    }
}

// Where the scan data begins: just after the start-of-scan marker FF DA.
std::size_t ScanStart(const Bytes& jpeg)
{
    for (std::size_t i = 2; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA)
            return i;
    ADD_FAILURE() << "no start of scan";
    return 0;
}

// Returns the runtime_error's message, or an empty string when the bytes decode; exceptions of any
// other type are not caught and propagate.
std::string ErrorOf(const Bytes& jpeg)
{
    try {
        JpegStreamToBitmap(jpeg);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

TEST(JpegConversion, RoundTripKeepsSizeAndColours)
{
    const QImage original = QuadrantPicture(320, 240);
    const Bytes jpeg = BitmapToJpegStream(original, 90);
    ASSERT_GE(jpeg.size(), 4u);
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    const QImage decoded = JpegStreamToBitmap(jpeg);
    EXPECT_EQ(decoded.size(), original.size());
    // Whatever the source, the decoded picture comes back as Format_RGB32.
    EXPECT_EQ(decoded.format(), QImage::Format_RGB32);
    ExpectQuadrantColours(decoded, original);
}

TEST(JpegConversion, AnyPixelFormatEncodes)
{
    const QImage original = QuadrantPicture(64, 48);
    // A packed 24-bit format, one with alpha and a 16-bit format must all give back the same
    // quadrant colours.
    for (QImage::Format format :
        { QImage::Format_RGB888, QImage::Format_ARGB32, QImage::Format_RGB16 }) {
        SCOPED_TRACE(format);
        const QImage decoded
            = JpegStreamToBitmap(BitmapToJpegStream(original.convertToFormat(format)));
        ExpectQuadrantColours(decoded, original);
    }
}

TEST(JpegConversion, QualityNinetyWhenNoneIsNamed)
{
    const QImage picture = QuadrantPicture(64, 48);
    // Omitting the quality has to give byte for byte the same stream as naming 90, and a different
    // one from 60. The comparison relies on the encoder being deterministic.
    EXPECT_EQ(BitmapToJpegStream(picture), BitmapToJpegStream(picture, 90));
    EXPECT_NE(BitmapToJpegStream(picture), BitmapToJpegStream(picture, 60));
}

TEST(JpegConversion, AnEmptyPictureCannotBeEncoded)
{
    EXPECT_THROW(BitmapToJpegStream(QImage()), std::runtime_error);
}

TEST(JpegConversion, BadBytesThrowAClearMessage)
{
    const Bytes good = JpegOf(QuadrantPicture(256, 192));
    Bytes garbage(300);
    for (std::size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = std::uint8_t(i * 37 + 11);
    const std::size_t scan = ScanStart(good);
    struct Case {
        const char* Name;
        Bytes Jpeg;
        const char* MessageHas;
    } const cases[] = {
        { "empty", {}, "no JPEG data" },
        { "not a JPEG", garbage, "Cannot decode the picture: Not a JPEG file" },
        { "cut in the header", Bytes(good.begin(), good.begin() + 30), "Cannot decode" },
        // libjpeg pads a cut scan with grey; that is a damaged picture, not a picture.
        { "cut in the scan",
            Bytes(good.begin(), good.begin() + std::ptrdiff_t(scan + good.size()) / 2),
            "The picture is damaged" },
        { "larger than 8192 x 8192", WithDeclaredSize(good, 8193, 8193), "too large" },
        { "one side too long", WithDeclaredSize(good, 9000, 48), "too large" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string message = ErrorOf(c.Jpeg);
        EXPECT_NE(message.find(c.MessageHas), std::string::npos) << message;
    }
    // Rewriting the header to the picture's true size must decode without error, which shows the
    // rewrite alone causes none of the failures above.
    EXPECT_EQ(ErrorOf(WithDeclaredSize(good, 256, 192)), "");
}

TEST(JpegConversion, StrayBytesBeforeAMarkerStillGiveThePicture)
{
    // Cameras often leave a few bytes between two segments; libjpeg warns and loses nothing, so
    // the frame must not be dropped. The bytes go right after the first segment behind SOI.
    Bytes untidy = JpegOf(QuadrantPicture(64, 48));
    ASSERT_GE(untidy.size(), 6u);
    ASSERT_EQ(untidy[2], 0xFF);
    // untidy[2] and [3] are the first marker after start-of-image. Its length at bytes 4 and 5
    // counts itself but not the marker, so the segment ends at 4 + length; a length of 16 puts the
    // stray bytes at offset 20.
    const std::size_t segmentEnd = 4 + (std::size_t(untidy[4]) << 8 | untidy[5]);
    const Bytes stray { 0x12, 0x34, 0x56 };
    untidy.insert(untidy.begin() + std::ptrdiff_t(segmentEnd), stray.begin(), stray.end());
    const JPEG_DECODE_RESULT decoded = DecodeJpeg(untidy);
    ASSERT_TRUE(decoded.Ok) << decoded.Error;
    // libjpeg reports the stray bytes as a warning with no data lost, and the conversion must
    // accept such a warning instead of throwing.
    ASSERT_TRUE(decoded.Warning);
    EXPECT_FALSE(decoded.DataLost);
    EXPECT_EQ(ErrorOf(untidy), "");
    EXPECT_EQ(JpegStreamToBitmap(untidy).size(), QSize(64, 48));
}

class JpegFileTest : public testing::Test {
protected:
    // Returns the path even when the file cannot be opened; that failure is only recorded by
    // EXPECT.
    QString Write(const QString& name, const Bytes& bytes)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        return path;
    }
    std::string ErrorOfFile(const QString& path)
    {
        try {
            JpegFileToBitmap(path);
        } catch (const std::runtime_error& error) {
            return error.what();
        }
        return "";
    }

    // The temporary folder and every file written into it are removed when the fixture is
    // destroyed.
    QTemporaryDir folder;
};

TEST_F(JpegFileTest, AFileIsReadAsJpegWhateverItsExtension)
{
    const QImage original = QuadrantPicture(96, 64);
    // The .bmp name must not change how the file is read; its bytes decide, and they are JPEG.
    const QImage decoded = JpegFileToBitmap(Write("picture.bmp", JpegOf(original)));
    EXPECT_EQ(decoded.size(), original.size());
    ExpectQuadrantColours(decoded, original);
}

TEST_F(JpegFileTest, FileErrorsNameTheFile)
{
    const Bytes good = JpegOf(QuadrantPicture(96, 64));
    const Bytes cut(good.begin(), good.begin() + std::ptrdiff_t(ScanStart(good) + good.size()) / 2);
    struct Case {
        const char* Name;
        QString Path;
        const char* MessageHas;
    } const cases[] = {
        { "missing", folder.filePath("missing.jpg"), "Cannot open" },
        { "a folder", folder.path(), "" },
        { "not a JPEG", Write("text.jpg", Bytes(100, 'a')), "Not a JPEG file" },
        { "truncated", Write("cut.jpg", cut), "damaged" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string message = ErrorOfFile(c.Path);
        // Every message must contain the path. For the folder case the empty MessageHas accepts
        // any reason.
        EXPECT_NE(message.find(c.Path.toStdString()), std::string::npos) << message;
        EXPECT_NE(message.find(c.MessageHas), std::string::npos) << message;
    }
}

// A hostile picture as a device picture (decoded whole) and as an upload (reduced while it is
// decoded): each refused with the reason, in a process that could not have held it.
TEST_F(JpegFileTest, AHostilePictureIsRefusedAsADevicePictureAndAsAnUpload)
{
    const Bytes hostile = HostileProgressiveJpeg();
    const QString path = Write("hostile.jpg", hostile);
    const std::string refusal = "at most " + std::to_string(JpegMaxDecodeBytes >> 20) + " MiB";
    // The lambda returns 1 if the byte decode lacks the refusal, 2 if the upload loads, 3 if the
    // upload's error lacks the refusal, 4 if a 640 × 480 picture then fails, and 0 when all pass.
    EXPECT_TRUE(ExitsCleanlyWithin(JpegMaxDecodeBytes + (32u << 20), [&] {
        if (ErrorOf(hostile).find(refusal) == std::string::npos)
            return 1;
        try {
            LoadPictureToSend(path);
            return 2;
        } catch (const std::runtime_error& error) {
            if (std::string(error.what()).find(refusal) == std::string::npos)
                return 3;
        }
        // The same process still decodes a picture of the device's size.
        if (JpegStreamToBitmap(JpegOf(QuadrantPicture(640, 480))).size() != QSize(640, 480))
            return 4;
        return 0;
    }));
}

} // namespace
