// SPDX-License-Identifier: GPL-3.0-or-later
// Two microscopes whose pictures share numbers: after the second one's download ends half way,
// every row shows its own picture or nothing, never the first microscope's picture of that number.
#include <QFile>
#include <QLabel>
#include <QToolButton>
#include <QTreeWidget>

#include "e2e_fixture.h"
#include "pictures/picture_list.h"
#include "pictures/picture_test_support.h"
#include "pictures/working_file.h"
#include "texts/languages.h"

namespace {

class PictureRowsEndToEndTest : public TEndToEndTest {
protected:
    std::vector<STORED_PICTURE> PicturesOfColour(QColor colour)
    {
        std::vector<STORED_PICTURE> pictures;
        for (std::uint32_t number = 1; number <= 3; ++number)
            pictures.push_back({ number, FlatJpeg(colour) });
        return pictures;
    }
    QRgb PictureViewMiddle()
    {
        Form().ListView1->setCurrentItem(Form().ListView1->topLevelItem(currentRow_));
        Form().PictureList().ListView1Click();
        return Form().Image4->pixmap().toImage().pixel(160, 120);
    }
    int currentRow_ = 0;
};

TEST_F(PictureRowsEndToEndTest, RowsOfAHalfDownloadNeverShowAnotherMicroscopesPictures)
{
    StartMicroscope().SetPictures(PicturesOfColour(Qt::green));
    ConnectThroughWindow();
    DownloadThroughWindow();
    for (std::uint32_t number = 1; number <= 3; ++number)
        ASSERT_TRUE(QFile::exists(Pictures().WorkingPictureFile(number)));
    Form().ConnectBtn->click();
    ASSERT_TRUE(PumpUntil([this] { return !Form().Connected(); }));

    // The second microscope: the catalogue and picture 1 come, then its cable is pulled.
    StartMicroscope().SetPictures(PicturesOfColour(Qt::magenta));
    ConnectThroughWindow();
    Microscope().HangUpAfterFrames(2);
    Form().DownloadBtn->click();
    ASSERT_TRUE(PumpUntil([this] { return BoxSeen(LanguageMessage(TMessage::Disconnected)); }));
    ASSERT_TRUE(PumpUntil([this] { return QFile::exists(Pictures().WorkingPictureFile(1)); }));
    PumpEvents();

    currentRow_ = 0;
    EXPECT_TRUE(Near(PictureViewMiddle(), Qt::magenta));
    for (int row : { 1, 2 }) {
        SCOPED_TRACE(row);
        currentRow_ = row;
        EXPECT_TRUE(Near(PictureViewMiddle(), Qt::black));
        EXPECT_FALSE(QFile::exists(Pictures().WorkingPictureFile(std::uint32_t(row + 1))));
    }
}

} // namespace
