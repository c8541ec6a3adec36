// SPDX-License-Identifier: GPL-3.0-or-later
// Thumbnails in the real window against the virtual microscope: every downloaded row shows its
// picture in small in the list and in the icon view, the view chosen is kept for the next
// start, a second download asks the device for nothing, and File > "Download new pictures"
// fetches and counts only the pictures not downloaded before.
#include <QAction>
#include <QFile>
#include <QTemporaryDir>
#include <QIcon>
#include <QListView>
#include <QToolButton>
#include <QTreeWidget>

#include "e2e_fixture.h"
#include "pictures/picture_list.h"
#include "pictures/picture_test_support.h"
#include "texts/languages.h"

namespace {

const QColor Red(200, 30, 30);
const QColor Green(30, 190, 40);
const QColor Blue(30, 40, 200);

STORED_PICTURE ColouredPicture(std::uint32_t number, QColor colour)
{
    return { number, JpegOf(FilledPicture(320, 240, colour)) };
}

class ThumbnailsEndToEndTest : public TEndToEndTest {
protected:
    // The middle of the thumbnail row shows, as the list draws it.
    QRgb RowThumbnailMiddle(int row)
    {
        const QTreeWidgetItem* item = Form().ListView1->topLevelItem(row);
        if (!item || item->icon(0).isNull())
            return qRgba(0, 0, 0, 0);
        const QImage shown = item->icon(0).pixmap(QSize(80, 60)).toImage();
        return shown.pixel(shown.width() / 2, shown.height() / 2);
    }
    // Chooses File > "Download new pictures" and waits for its report.
    void DownloadNewThroughWindow(const QString& report)
    {
        const int before = BoxCount(report);
        Form().DownloadNew1->trigger();
        ASSERT_TRUE(PumpUntil(
            [&] { return BoxCount(report) > before && Form().DownloadBtn->isEnabled(); }))
            << "no report " << report.toStdString();
    }
};

TEST_F(ThumbnailsEndToEndTest, EveryRowShowsItsPictureInSmallInBothViewsAndTheViewIsKept)
{
    StartMicroscope().SetPictures(
        { ColouredPicture(1, Red), ColouredPicture(2, Green), ColouredPicture(3, Blue) });
    ConnectThroughWindow();
    EXPECT_TRUE(Form().DownloadNew1->isEnabled());
    DownloadThroughWindow();

    ASSERT_TRUE(PumpUntil([this] { return !Form().ListView1->topLevelItem(2)->icon(0).isNull(); }));
    EXPECT_TRUE(Near(RowThumbnailMiddle(0), Red));
    EXPECT_TRUE(Near(RowThumbnailMiddle(1), Green));
    EXPECT_TRUE(Near(RowThumbnailMiddle(2), Blue));
    EXPECT_TRUE(Form().PictureIcons->isHidden());

    // The icon view: the same rows, one selection, the choice kept.
    Form().ThumbnailIcons1->trigger();
    EXPECT_FALSE(Form().PictureIcons->isHidden());
    EXPECT_TRUE(Form().ThumbnailIcons1->isChecked());
    EXPECT_FALSE(Form().ThumbnailList1->isChecked());
    ASSERT_EQ(Form().PictureIcons->model()->rowCount(), 3);
    Form().PictureIcons->setCurrentIndex(Form().PictureIcons->model()->index(1, 0));
    EXPECT_EQ(Form().PictureList().SelectedRow(), 1);
    EXPECT_TRUE(Form().SaveBtn->isEnabled());
    EXPECT_EQ(Form().UserSettings().CheckBox(QStringLiteral("ThumbnailIcons1")), true);

    DestroyForm();
    MakeForm(true);
    EXPECT_TRUE(Form().ThumbnailIcons1->isChecked());
    EXPECT_FALSE(Form().PictureIcons->isHidden());
    Form().ThumbnailList1->trigger();
    EXPECT_TRUE(Form().PictureIcons->isHidden());
    EXPECT_EQ(Form().UserSettings().CheckBox(QStringLiteral("ThumbnailIcons1")), false);
}

TEST_F(ThumbnailsEndToEndTest, ASecondDownloadAsksForNothingAndDownloadNewCountsTheNewOnes)
{
    std::vector<STORED_PICTURE> pictures = { ColouredPicture(1, Red), ColouredPicture(2, Green) };
    StartMicroscope().SetPictures(pictures);
    ConnectThroughWindow();
    DownloadThroughWindow();
    ASSERT_EQ(Received(MSG_GET_PICTURE).size(), 2u);

    DownloadThroughWindow();
    EXPECT_EQ(Received(MSG_GET_PICTURE).size(), 2u);
    ASSERT_EQ(Pictures().PictureList.GetCount(), 2);
    EXPECT_EQ(*Pictures().PictureList.StreamAt(1), pictures[1].Jpeg);
    ASSERT_TRUE(PumpUntil([this] { return !Form().ListView1->topLevelItem(1)->icon(0).isNull(); }));
    EXPECT_TRUE(Near(RowThumbnailMiddle(1), Green));

    // One picture more in the microscope: only it is asked for, and counted.
    pictures.push_back(ColouredPicture(3, Blue));
    Microscope().SetPictures(pictures);
    DownloadNewThroughWindow(LanguageMessage(TMessage::NewPicturesDownloaded).arg(1));
    const std::vector<HOST_MESSAGE> requests = Received(MSG_GET_PICTURE);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests.back().Payload, (Bytes { 3, 0, 0, 0 }));
    EXPECT_EQ(Form().ListView1->topLevelItemCount(), 3);
    EXPECT_EQ(Pictures().PictureList.GetCount(), 3);
    ASSERT_TRUE(PumpUntil([this] { return !Form().ListView1->topLevelItem(2)->icon(0).isNull(); }));
    EXPECT_TRUE(Near(RowThumbnailMiddle(2), Blue));

    DownloadNewThroughWindow(LanguageMessage(TMessage::NoNewPictures));
    EXPECT_EQ(Received(MSG_GET_PICTURE).size(), 3u);
}

TEST_F(ThumbnailsEndToEndTest, APictureSavedIsNoLongerNew)
{
    StartMicroscope().SetPictures({ ColouredPicture(1, Red), ColouredPicture(2, Green) });
    ConnectThroughWindow();
    DownloadThroughWindow();
    // The record forgets the download, so only the save below puts a picture into it.
    const QString device = Pictures().ListDevice();
    ASSERT_FALSE(device.isEmpty());
    ASSERT_TRUE(QFile::remove(Pictures().Record.RecordFile(device)));
    const std::vector<CATALOGUE_ENTRY> catalogue = Scope().Catalogue();
    ASSERT_EQ(catalogue.size(), 2u);

    QTemporaryDir saved;
    ASSERT_TRUE(saved.isValid());
    Form().ListView1->setCurrentItem(Form().ListView1->topLevelItem(1));
    answerer.AnswerDialogs({ saved.filePath(QStringLiteral("second.jpg")) });
    Form().SaveBtn->click();
    ASSERT_TRUE(QFile::exists(saved.filePath(QStringLiteral("second.jpg"))));
    EXPECT_TRUE(Pictures().Record.Known(device, catalogue[1]));
    EXPECT_FALSE(Pictures().Record.Known(device, catalogue[0]));

    // The first picture is the one new picture; the cache still has it, so it needs no transfer.
    const std::size_t requestsBefore = Received(MSG_GET_PICTURE).size();
    DownloadNewThroughWindow(LanguageMessage(TMessage::NewPicturesDownloaded).arg(1));
    EXPECT_EQ(Received(MSG_GET_PICTURE).size(), requestsBefore);
    EXPECT_TRUE(Pictures().Record.Known(device, catalogue[0]));
}

} // namespace
