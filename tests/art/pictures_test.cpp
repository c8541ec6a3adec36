// SPDX-License-Identifier: GPL-3.0-or-later
// Every picture Loupex loads exists, loads, and has the size its control is laid out for.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

#include <ostream>
#include <set>

// Sizes in failure messages as "75x50" rather than raw bytes.
void PrintTo(const QSize& size, std::ostream* out)
{
    *out << size.width() << 'x' << size.height();
}

namespace {

// Paths are taken relative to the folder given by LOUPEX_APP_DIR at build time.
QString AppFile(const char* name)
{
    return QDir(QStringLiteral(LOUPEX_APP_DIR)).filePath(QLatin1String(name));
}

// The colour depth field of a BMP's info header.
int BmpBitsPerPixel(const QString& path)
{
    QFile file(path);
    // Any failure gives 0: an unopened file, fewer than 30 bytes, or no "BM" signature. That makes
    // the 24-bit check fail instead of reading garbage.
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray header = file.read(30);
    if (header.size() < 30 || !header.startsWith("BM"))
        return 0;
    // Bytes 28 and 29 are the little-endian bit-count field after the 14-byte file header. For
    // example, 0x18 0x00 gives 24.
    return static_cast<unsigned char>(header[28]) | static_cast<unsigned char>(header[29]) << 8;
}

TEST(DataPictures, BitmapsAre24BitAtTheirControlsSize)
{
    const struct {
        const char* name;
        QSize size;
    } cases[] = {
        { "Startup.bmp", QSize(320, 240) },
        { "Logo.bmp", QSize(75, 50) },
        { "Small_Logo.bmp", QSize(81, 57) },
        { "Connect.bmp", QSize(40, 40) },
        { "Disconnect.bmp", QSize(40, 40) },
    };
    for (const auto& bitmap : cases) {
        // SCOPED_TRACE adds the file name to every failure in this round of the loop.
        SCOPED_TRACE(bitmap.name);
        const QString path = AppFile(bitmap.name);
        EXPECT_EQ(BmpBitsPerPixel(path), 24);
        const QImage image(path);
        // An ASSERT here ends the whole test, so the files listed after a missing one are not
        // checked.
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), bitmap.size);
    }
}

// The connect button's glyphs are transparent where they have the bottom-left pixel's colour.
TEST(DataPictures, ConnectGlyphsHaveTheButtonFaceAsTransparentColour)
{
    const QRgb buttonFace = qRgb(240, 240, 240);
    for (const char* name : { "Connect.bmp", "Disconnect.bmp" }) {
        SCOPED_TRACE(name);
        const QImage image(AppFile(name));
        ASSERT_FALSE(image.isNull());
        // The bottom-left pixel must be exactly the button-face grey (240, 240, 240).
        EXPECT_EQ(image.pixel(0, image.height() - 1), buttonFace);
        int drawn = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                drawn += image.pixel(x, y) != buttonFace;
        }
        // More than a fifth of the pixels must differ from the face colour. For a 40x40 glyph that
        // is more than 320 of 1600.
        EXPECT_GT(drawn, image.width() * image.height() / 5) << "the glyph is nearly empty";
    }
    // The two images are compared pixel for pixel, so a copied glyph fails.
    EXPECT_TRUE(QImage(AppFile("Connect.bmp")) != QImage(AppFile("Disconnect.bmp")))
        << "the two glyphs are the same picture";
}

TEST(DataPictures, IconHoldsEveryStandardSize)
{
    QImageReader reader(AppFile("Loupex.ico"));
    ASSERT_TRUE(reader.canRead()) << reader.errorString().toStdString();
    std::set<int> sides;
    for (int index = 0; index < reader.imageCount(); ++index) {
        ASSERT_TRUE(reader.jumpToImage(index));
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull()) << "entry " << index;
        EXPECT_EQ(image.width(), image.height());
        // Every entry must be square and carry an alpha channel.
        EXPECT_TRUE(image.hasAlphaChannel());
        sides.insert(image.width());
    }
    // The widths are gathered in a set, so a repeated size counts once, but a missing or extra
    // size fails.
    EXPECT_EQ(sides, (std::set<int> { 16, 24, 32, 48, 64, 128, 256 }));
}

TEST(FormPictures, EveryComponentHasItsPictureAtOnceAndTwiceItsSize)
{
    const QSize button(40, 40);
    const QSize smallButton(28, 28);
    const struct {
        const char* component;
        QSize size;
    } cases[] = {
        { "DownloadBtn", button },
        { "UploadBtn", button },
        { "SaveBtn", button },
        { "SaveAllBtn", button },
        { "DelBtn", button },
        { "DelAllBtn", button },
        { "CameraBtn", button },
        { "CameraOff", button },
        { "SnapShotBtn", button },
        { "RecordBtn", button },
        { "RecordStopBtn", button },
        { "ExitBtn", button },
        { "LockBtn", smallButton },
        { "ZoomOutBtn", smallButton },
        { "ZoomInBtn", smallButton },
        { "UpBtn", QSize(40, 22) },
        { "DownBtn", QSize(40, 22) },
        { "LeftBtn", QSize(22, 40) },
        { "RightBtn", QSize(22, 40) },
        { "CentralBtn", smallButton },
        { "Image2", QSize(320, 193) },
    };
    for (const auto& picture : cases) {
        SCOPED_TRACE(picture.component);
        // The pictures come from the Qt resource tree under :/form/. The @2x file follows Qt's
        // high-DPI naming.
        const QString stem = QStringLiteral(":/form/") + QLatin1String(picture.component);
        const QImage image(stem + QStringLiteral(".png"));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), picture.size);
        EXPECT_TRUE(image.hasAlphaChannel());
        const QImage doubled(stem + QStringLiteral("@2x.png"));
        ASSERT_FALSE(doubled.isNull());
        // QSize times 2 doubles both sides. For example, UpBtn's 40x22 must be 80x44.
        EXPECT_EQ(doubled.size(), picture.size * 2);
    }
}

// A glyph has a clear background, so the button's face shows around it.
TEST(FormPictures, GlyphsLeaveTheirCornersTransparent)
{
    for (const char* component :
        { "DownloadBtn", "SaveAllBtn", "CameraOff", "UpBtn", "LeftBtn", "CentralBtn" }) {
        SCOPED_TRACE(component);
        const QImage image(QStringLiteral(":/form/%1.png").arg(QLatin1String(component)));
        ASSERT_FALSE(image.isNull());
        const int right = image.width() - 1;
        const int bottom = image.height() - 1;
        // Three corners are checked, not the bottom-right one, and each must be fully transparent.
        for (const QPoint corner : { QPoint(0, 0), QPoint(right, 0), QPoint(0, bottom) })
            EXPECT_EQ(qAlpha(image.pixel(corner)), 0);
        // The centre must have some opacity, so a fully transparent picture fails.
        EXPECT_GT(qAlpha(image.pixel(image.width() / 2, image.height() / 2)), 0);
    }
}

} // namespace
