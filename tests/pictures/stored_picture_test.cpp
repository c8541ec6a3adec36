// SPDX-License-Identifier: GPL-3.0-or-later
// Stored pictures into the main view, enlarged by their digital zoom, and their working files.
#include <cmath>
#include <stdexcept>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "link/protocol.h"
#include "picture_test_support.h"
#include "pictures/stored_picture.h"
#include "pictures/working_file.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class StoredPictureTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        mainView.fill(Qt::darkCyan);
    }

    QString WorkingFile(std::uint32_t tag) const { return WorkingPictureFile(folder.path(), tag); }
    // ShowStoredPicture into the picture's working file in folder.
    STORED_PICTURE_VIEW Show(std::span<const std::uint8_t> jpeg, std::uint32_t tag)
    {
        return ShowStoredPicture(mainView, jpeg, tag, WorkingFile(tag));
    }

    QTemporaryDir folder;
    QImage mainView { PICTURE_WIDTH, PICTURE_HEIGHT, QImage::Format_RGB32 };
};

// Image3's geometry for each zoom step, as the main view was laid out.
TEST(StoredPictureGeometry, EveryZoomStep)
{
    struct Case {
        int Step;
        QRect Geometry; // left, top, width, height
    } const cases[] = {
        { 0, { 0, 0, 320, 240 } },
        { 1, { -75, -56, 470, 352 } },
        { 2, { -78, -59, 477, 358 } },
        { 3, { -82, -61, 484, 363 } },
        { 4, { -86, -64, 492, 369 } },
        { 5, { -90, -67, 500, 375 } },
        { 6, { -93, -70, 507, 380 } },
        { 7, { -102, -76, 524, 393 } },
        { 8, { -111, -83, 542, 406 } },
        { 9, { -120, -90, 561, 421 } },
        { 10, { -125, -94, 571, 428 } },
        { 11, { -130, -98, 581, 436 } },
        { 12, { -136, -102, 592, 444 } },
        { 13, { -147, -110, 615, 461 } },
        { 14, { -147, -110, 615, 461 } },
        { 15, { -147, -110, 615, 461 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Step);
        EXPECT_EQ(StoredPictureGeometry(c.Step), c.Geometry);
    }
}

// What lands in the working file: a marker at column 100 and row 80 of the picture must appear
// where enlarging the whole picture to the step's size and cutting out the panel puts it.
TEST_F(StoredPictureTest, TheWorkingFileHoldsThePanelsCropOfTheEnlargedPicture)
{
    QImage picture = FilledPicture(320, 240, Qt::black);
    for (int y = 0; y < 240; ++y)
        picture.setPixel(100, y, qRgb(255, 255, 255));
    for (int x = 0; x < 320; ++x)
        picture.setPixel(x, 80, qRgb(255, 255, 255));
    const Bytes jpeg = JpegOf(picture, 100);
    for (int step = 0; step < 16; ++step) {
        SCOPED_TRACE(step);
        // Mode 2 for odd steps: the mode must not matter.
        const std::uint32_t tag = MakePictureTag(
            std::uint32_t(step + 1), std::uint8_t((step % 2 ? 0x20 : 0x00) | step));
        const QRect geometry = Show(jpeg, tag).Geometry;
        EXPECT_EQ(geometry, StoredPictureGeometry(step));
        const QImage file(WorkingFile(tag), "BMP");
        ASSERT_EQ(file.size(), QSize(320, 240));
        const double scaleX = geometry.width() / 320.0, scaleY = geometry.height() / 240.0;
        const int column = int(std::lround((100 + 0.5) * scaleX - 0.5 + geometry.left()));
        const int row = int(std::lround((80 + 0.5) * scaleY - 0.5 + geometry.top()));
        int brightestColumn = -1, brightestRow = -1;
        for (int x = 0, best = -1; x < 320; ++x)
            if (qGray(file.pixel(x, 200)) > best)
                best = qGray(file.pixel(x, 200)), brightestColumn = x;
        for (int y = 0, best = -1; y < 240; ++y)
            if (qGray(file.pixel(300, y)) > best)
                best = qGray(file.pixel(300, y)), brightestRow = y;
        EXPECT_NEAR(brightestColumn, column, 1);
        EXPECT_NEAR(brightestRow, row, 1);
    }
}

TEST_F(StoredPictureTest, TheWorkingFileIsA24BitBmpThatReplacesAnOldOne)
{
    const std::uint32_t tag = MakePictureTag(0, 0x00);
    const QString path = folder.filePath("0.bmp");
    ASSERT_EQ(WorkingFile(tag), path);
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(500000, 'x'));
    }
    const QImage picture = QuadrantPicture(320, 240);
    Show(JpegOf(picture), tag);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    ASSERT_EQ(bytes.size(), 54 + 320 * 3 * 240);
    const auto byteAt = [&bytes](int offset) { return std::uint8_t(bytes[offset]); };
    EXPECT_EQ(bytes.left(2), "BM");
    EXPECT_EQ(byteAt(18) | byteAt(19) << 8, 320); // width
    EXPECT_EQ(byteAt(22) | byteAt(23) << 8, 240); // height, bottom-up
    EXPECT_EQ(byteAt(28), 24); // bits per pixel
    // Zoom step 0: the file is the picture itself, the right way up.
    const QImage read(path, "BMP");
    EXPECT_TRUE(Near(read.pixel(40, 30), QColor(220, 30, 30)));
    EXPECT_TRUE(Near(read.pixel(280, 210), QColor(240, 240, 230)));
}

// A picture of any size is shown whole, fitted with its proportions kept, black around it: never
// a part of it, never what the view showed before.
TEST_F(StoredPictureTest, StoredPicturesOfOtherSizesAreShownWholeAndFitted)
{
    const QColor topLeft(220, 30, 30), bottomRight(240, 240, 230);
    struct Case {
        QSize Size;
        QPoint TopLeftAt, BottomRightAt; // inside the fitted picture's quadrants
        std::vector<QPoint> Black; // beside it
    } const cases[] = {
        { { 640, 480 }, { 80, 60 }, { 240, 180 }, {} },
        { { 160, 120 }, { 80, 60 }, { 240, 180 }, {} },
        { { 320, 120 }, { 80, 80 }, { 240, 160 }, { { 160, 30 }, { 160, 210 } } },
        { { 120, 240 }, { 130, 60 }, { 190, 180 }, { { 50, 120 }, { 270, 120 } } },
        { { 16, 2048 }, { 159, 10 }, { 159, 230 }, { { 100, 120 }, { 220, 120 } } },
        { { 2048, 16 }, { 10, 119 }, { 310, 120 }, { { 160, 60 }, { 160, 180 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Size.width() << " x " << c.Size.height());
        mainView.fill(Qt::darkCyan);
        Show(JpegOf(QuadrantPicture(
                 c.Size.width(), c.Size.height(), topLeft, topLeft, bottomRight, bottomRight)),
            0x0000000A);
        EXPECT_TRUE(Near(mainView.pixel(c.TopLeftAt), topLeft));
        EXPECT_TRUE(Near(mainView.pixel(c.BottomRightAt), bottomRight));
        for (const QPoint at : c.Black)
            EXPECT_EQ(mainView.pixelColor(at), QColor(Qt::black)) << at.x() << "," << at.y();
    }
}

TEST_F(StoredPictureTest, AStoredPictureThatCannotBeShownLeavesTheViewAndWritesNothing)
{
    const QImage before = mainView;
    const Bytes notJpeg(500, 0x42);
    EXPECT_THROW(Show(notJpeg, 0x00000007), std::runtime_error);
    EXPECT_THROW(Show({}, 0x00000007), std::runtime_error);
    EXPECT_EQ(mainView, before);
    EXPECT_FALSE(QFile::exists(WorkingFile(0x00000007)));
}

TEST_F(StoredPictureTest, AWorkingFileThatCannotBeWrittenThrows)
{
    try {
        ShowStoredPicture(mainView, JpegOf(QuadrantPicture(320, 240)), 0x00000003,
            WorkingPictureFile(folder.filePath("missing/folder"), 0x00000003));
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("missing/folder/3.bmp"), std::string::npos)
            << error.what();
    }
}

} // namespace
