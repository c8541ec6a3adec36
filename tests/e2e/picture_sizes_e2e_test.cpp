// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures of every size the microscope may hold, end to end: each shows itself whole, fitted into
// the view, never the start-up picture or the one before; a JPEG saved is the microscope's own
// bytes; a PNG saved holds every pixel of it with the scale of its own pixels.
#include <QFile>
#include <QLabel>
#include <QToolButton>
#include <QTreeWidget>

#include <cstring>

#include "e2e_fixture.h"
#include "link/protocol.h"
#include "pictures/jpeg_conversion.h"
#include "pictures/picture_scale.h"
#include "pictures/picture_test_support.h"
#include "pictures/stored_picture.h"
#include "pictures/working_file.h"

namespace {

class PictureSizesEndToEndTest : public TEndToEndTest { };

TEST_F(PictureSizesEndToEndTest, EveryPictureShowsAndSavesItselfWhole)
{
    const QSize sizes[] = { { 320, 240 }, { 640, 480 }, { 1, 1 }, { 1, 240 }, { 320, 1 },
        { 16, 8192 }, { 8192, 16 } };
    std::vector<STORED_PICTURE> pictures;
    std::uint32_t number = 1;
    for (const QSize size : sizes)
        pictures.push_back({ MakePictureTag(number++, 0x0C),
            JpegOf(QuadrantPicture(size.width(), size.height()), 85) });
    StartMicroscope().SetPictures(pictures);
    ConnectThroughWindow();
    DownloadThroughWindow();
    ASSERT_EQ(Form().ListView1->topLevelItemCount(), int(pictures.size()));

    for (std::size_t row = 0; row < pictures.size(); ++row) {
        const QSize size = sizes[row];
        SCOPED_TRACE(testing::Message() << size.width() << " x " << size.height());
        Form().ListView1->setCurrentItem(Form().ListView1->topLevelItem(int(row)));
        Form().PictureList().ListView1Click();
        // The picture view shows this picture as the view renders it, nothing else.
        QImage expected(PICTURE_WIDTH, PICTURE_HEIGHT, QImage::Format_RGB32);
        expected.fill(Qt::darkCyan);
        const STORED_PICTURE_VIEW view = ShowStoredPicture(
            expected, pictures[row].Jpeg, pictures[row].Tag, ProfilePath() + "/expected.bmp");
        EXPECT_EQ(Form().Image4->pixmap().toImage().convertToFormat(QImage::Format_RGB32),
            view.Shown.convertToFormat(QImage::Format_RGB32));
        EXPECT_EQ(Form().View().MainViewScale(), view.Scale);

        // Saved as JPEG: the microscope's own picture data.
        const QString jpeg = SavedPath(QStringLiteral("picture%1.jpg").arg(row));
        answerer.Clear();
        answerer.AnswerDialogs({ jpeg });
        Form().SaveBtn->click();
        const std::vector<std::uint8_t> saved = FileBytes(jpeg);
        ASSERT_FALSE(saved.empty()) << answerer.BoxTexts().size();
        EXPECT_EQ(PictureData(saved), PictureData(pictures[row].Jpeg));

        // Saved as PNG: every pixel, and the scale of its own pixels.
        const QString png = SavedPath(QStringLiteral("picture%1.png").arg(row));
        answerer.Clear();
        answerer.AnswerDialogs({ png });
        Form().SaveBtn->click();
        const QImage whole(png, "PNG");
        EXPECT_EQ(whole.size(), size);
        const double field = 1.1 * 320 / 185; // zoom code 0x0C
        EXPECT_NEAR(
            1000.0 / whole.dotsPerMeterX(), field / size.width(), field / size.width() * 1e-3);
    }
}

} // namespace
