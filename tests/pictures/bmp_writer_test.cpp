// SPDX-License-Identifier: GPL-3.0-or-later
// The 24-bit BMP encoder and the file writer of the working files.
#include <stdexcept>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "pictures/bmp_writer.h"

namespace {

// Every pixel a different colour, so a row or column out of place shows.
QImage Gradient(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, qRgb(x * 37 % 256, y * 53 % 256, (x + y) * 11 % 256));
    return picture;
}

// Rows are padded to four bytes: widths 1 to 4 need 3, 2, 1 and 0 bytes of it.
TEST(EncodeBmp24, ReadsBackPixelForPixelWhateverThePadding)
{
    struct Case {
        int Width, Height;
    } const cases[] = { { 1, 1 }, { 2, 3 }, { 3, 2 }, { 4, 5 }, { 5, 4 }, { 320, 240 } };
    QByteArray bytes(100000, 'x'); // a larger buffer from a previous picture
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Width << " x " << c.Height);
        const QImage picture = Gradient(c.Width, c.Height);
        EncodeBmp24(picture, bytes);
        const int rowBytes = (c.Width * 3 + 3) / 4 * 4;
        ASSERT_EQ(bytes.size(), 54 + rowBytes * c.Height);
        EXPECT_EQ(bytes.left(2), "BM");
        EXPECT_EQ(std::uint8_t(bytes[28]), 24);
        QImage read;
        ASSERT_TRUE(read.loadFromData(bytes, "BMP"));
        ASSERT_EQ(read.size(), picture.size());
        for (int y = 0; y < c.Height; ++y)
            for (int x = 0; x < c.Width; ++x)
                ASSERT_EQ(read.pixel(x, y), picture.pixel(x, y)) << x << "," << y;
    }
}

TEST(WritePictureFile, ReplacesAnOldFileAndNamesTheFileItCannotWrite)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath("1.bmp");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(5000, 'x'));
    }
    WritePictureFile("new", path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "new");

    const QString missing = folder.filePath("missing/2.bmp");
    try {
        WritePictureFile("new", missing);
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("missing/2.bmp"), std::string::npos)
            << error.what();
    }
    EXPECT_FALSE(QFile::exists(missing));
}

} // namespace
