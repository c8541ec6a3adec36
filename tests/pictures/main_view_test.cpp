// SPDX-License-Identifier: GPL-3.0-or-later
// The main view's start-up picture.
#include <stdexcept>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "picture_test_support.h"
#include "pictures/main_view.h"

namespace {

// Checks that ShowStartupPicture draws a BMP into the main view, returns the rectangle it covered,
// and throws std::runtime_error when the file does not exist.
class MainViewTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    QTemporaryDir folder;
    QImage mainView { PICTURE_WIDTH, PICTURE_HEIGHT, QImage::Format_RGB32 };
};

TEST_F(MainViewTest, StartupPicture)
{
    const QString path = folder.filePath("Startup.bmp");
    ASSERT_TRUE(QuadrantPicture(320, 240).save(path, "BMP"));
    EXPECT_EQ(ShowStartupPicture(mainView, path), QRect(0, 0, 320, 240));
    // BMP is lossless, so points inside the top-left and bottom-right quadrants match their
    // colours exactly.
    EXPECT_EQ(mainView.pixelColor(40, 30), QColor(220, 30, 30));
    EXPECT_EQ(mainView.pixelColor(280, 210), QColor(240, 240, 230));
    EXPECT_THROW(ShowStartupPicture(mainView, folder.filePath("none.bmp")), std::runtime_error);
}

} // namespace
