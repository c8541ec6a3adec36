// SPDX-License-Identifier: GPL-3.0-or-later
// The pictures stored in the microscope, end to end: a download of three (rows, requests in
// order, working files, message 7), deleting one and then all, an upload that the microscope
// reassembles, and a full memory that stops an upload after its header.
#include <QFile>
#include <QProgressBar>
#include <QToolButton>
#include <QTreeWidget>

#include "e2e_fixture.h"
#include "link/protocol.h"
#include "pictures/jpeg_conversion.h"
#include "pictures/overlays.h"
#include "pictures/picture_list.h"
#include "pictures/working_file.h"
#include "texts/languages.h"
#include "texts/message_format.h"

namespace {

// Fixture whose microscope holds three generated pictures out of a capacity of four and is
// connected through the window. This leaves room for exactly one upload.
class StoredPicturesEndToEndTest : public TEndToEndTest {
protected:
    void SetUp() override
    {
        TEndToEndTest::SetUp();
        // A fatal failure in the base setup leaves the microscope unstarted.
        if (HasFatalFailure())
            return;
        MICROSCOPE_SETTINGS settings;
        settings.Capacity = 4;
        StartMicroscope(settings).SetPictures(pictures);
        ConnectThroughWindow();
    }

    // The picture number from each MSG_GET_PICTURE payload, read as a little-endian 32-bit value,
    // in the order the requests arrived.
    std::vector<std::uint32_t> RequestedNumbers() const
    {
        std::vector<std::uint32_t> numbers;
        for (const HOST_MESSAGE& message : Received(MSG_GET_PICTURE))
            numbers.push_back(ReadU32LE(message.Payload));
        return numbers;
    }
    // Each row's first three columns joined by spaces, so a whole row can be compared with one
    // expected string.
    std::vector<QString> Rows()
    {
        std::vector<QString> rows;
        for (int i = 0; i < Form().ListView1->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* row = Form().ListView1->topLevelItem(i);
            rows.push_back(row->text(0) + " " + row->text(1) + " " + row->text(2));
        }
        return rows;
    }
    void SelectRow(int row)
    {
        Form().ListView1->setCurrentItem(Form().ListView1->topLevelItem(row));
    }
    // Writes a white JPEG of the given size at quality 90 into the profile folder and returns its
    // path for the upload dialog. Every call writes to the same file name.
    QString WhitePictureFile(int width, int height)
    {
        QImage picture(width, height, QImage::Format_RGB32);
        picture.fill(Qt::white);
        const std::vector<std::uint8_t> jpeg = BitmapToJpegStream(picture, 90);
        const QString path = ProfilePath() + QStringLiteral("/upload.jpg");
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(reinterpret_cast<const char*>(jpeg.data()), qint64(jpeg.size()));
        return path;
    }

    // Member initialisers run before SetUp, so SetPictures there already sees these three
    // pictures.
    const std::vector<STORED_PICTURE> pictures = TMicroscopeModel::GeneratedPictures(3);
};

TEST_F(StoredPicturesEndToEndTest, DownloadListsRequestsAndRendersEveryPicture)
{
    DownloadThroughWindow();

    std::vector<QString> expectedRows;
    for (const STORED_PICTURE& picture : pictures)
        expectedRows.push_back(QString::asprintf("%08u.jpg %08u %u", PictureNumber(picture.Tag),
            unsigned(picture.Jpeg.size()), unsigned(Magnification(ZoomCode(picture.Tag)))));
    EXPECT_EQ(Rows(), expectedRows);
    // Pictures are requested one at a time, in stored order.
    EXPECT_EQ(RequestedNumbers(), (std::vector<std::uint32_t> { 1, 2, 3 }));
    for (const STORED_PICTURE& picture : pictures)
        EXPECT_TRUE(QFile::exists(Pictures().WorkingPictureFile(picture.Tag)))
            << std::hex << picture.Tag;
    EXPECT_EQ(answerer.BoxTexts().back(), LanguageMessage(TMessage::DownloadDone));
    // The progress bar is back at zero once the download ends.
    EXPECT_EQ(Form().ProgressBar1->value(), 0);
    ASSERT_EQ(Pictures().PictureList.GetCount(), 3);
    EXPECT_EQ(*Pictures().PictureList.StreamAt(2), pictures[2].Jpeg);
}

TEST_F(StoredPicturesEndToEndTest, DeleteOneThenAll)
{
    DownloadThroughWindow();
    SelectRow(1);
    Form().DelBtn->click();
    ASSERT_TRUE(PumpUntil([&] {
        return Form().ListView1->topLevelItemCount() == 2 && Microscope().Pictures().size() == 2;
    }));
    EXPECT_EQ(answerer.BoxTexts().back(),
        FormatLanguageMessage(LanguageMessage(TMessage::DeleteOneQuestion), pictures[1].Tag));
    // The single deletion is expected to reach the device as three MSG_DELETE_PICTURE messages,
    // each carrying the deleted picture's tag.
    ASSERT_EQ(Received(MSG_DELETE_PICTURE).size(), 3u);
    for (const HOST_MESSAGE& message : Received(MSG_DELETE_PICTURE))
        EXPECT_EQ(ReadU32LE(message.Payload), pictures[1].Tag);
    EXPECT_FALSE(QFile::exists(Pictures().WorkingPictureFile(pictures[1].Tag)));
    EXPECT_TRUE(QFile::exists(Pictures().WorkingPictureFile(pictures[0].Tag)));
    EXPECT_EQ(Rows().size(), 2u);
    // With picture 2 gone, the second row is picture 3.
    EXPECT_TRUE(Rows()[1].startsWith(QStringLiteral("00000003.jpg")));

    SelectRow(0);
    Form().DelAllBtn->click();
    ASSERT_TRUE(PumpUntil([&] {
        return Form().ListView1->topLevelItemCount() == 0 && Microscope().Pictures().empty();
    }));
    EXPECT_EQ(answerer.BoxTexts().back(),
        FormatLanguageMessage(LanguageMessage(TMessage::DeleteAllQuestion), {}));
    EXPECT_EQ(Received(MSG_DELETE_ALL).size(), 1u);
    for (const STORED_PICTURE& picture : pictures)
        EXPECT_FALSE(QFile::exists(Pictures().WorkingPictureFile(picture.Tag)))
            << std::hex << picture.Tag;
    EXPECT_EQ(Pictures().PictureList.GetCount(), 0);
}

// A white 1000 x 500 picture is scaled by 0.32 to fit 320 x 240, which makes it 320 x 160.
// Centred, it has 40 black rows above and below, so rows 40 to 199 are white.
TEST_F(StoredPicturesEndToEndTest, UploadIsReassembledAsAFittedPictureOnBlack)
{
    answerer.AnswerDialogs({ WhitePictureFile(1000, 500) });
    Form().UploadBtn->click();
    ASSERT_TRUE(PumpUntil(
        [&] {
            return BoxSeen(LanguageMessage(TMessage::UploadSent)) && Form().UploadBtn->isEnabled();
        },
        std::chrono::seconds(30)));
    // The window's box is no proof the device has finished storing, so the model is waited on
    // separately.
    ASSERT_TRUE(
        Microscope().WaitFor([&] { return Microscope().UploadsStored() == 1; }, GenerousDeadline));

    const QImage stored = JpegStreamToBitmap(Microscope().LastUpload());
    ASSERT_EQ(stored.size(), QSize(320, 240));
    // Black above row 40 and from row 200 on, the white picture between.
    for (int x = 4; x < 320; x += 20) {
        SCOPED_TRACE(x);
        // Rows 20, 120 and 220 fall in the top band, the picture and the bottom band. The grey
        // limits allow for JPEG noise.
        EXPECT_LT(qGray(stored.pixel(x, 20)), 25);
        EXPECT_GT(qGray(stored.pixel(x, 120)), 230);
        EXPECT_LT(qGray(stored.pixel(x, 220)), 25);
    }
    // Three stored pictures plus the upload make four, the capacity.
    EXPECT_EQ(Microscope().Pictures().size(), 4u);
    EXPECT_EQ(Form().ProgressBar1->value(), 0);
}

// The device answers the header with MSG_MEMORY_FULL; the upload sends nothing more.
TEST_F(StoredPicturesEndToEndTest, FullMemoryStopsAnUploadAfterItsHeader)
{
    // Adds the fourth generated picture, which fills the microscope to its capacity of four.
    std::vector<STORED_PICTURE> full = pictures;
    full.push_back(TMicroscopeModel::GeneratedPictures(4)[3]);
    Microscope().SetPictures(full);
    answerer.AnswerDialogs({ WhitePictureFile(320, 240) });

    Form().UploadBtn->click();
    ASSERT_TRUE(PumpUntil(
        [&] { return BoxSeen(QStringLiteral("Memory full")) && Form().UploadBtn->isEnabled(); }));
    EXPECT_FALSE(BoxSeen(LanguageMessage(TMessage::UploadSent)));
    // Only the header went out; nothing followed it.
    EXPECT_EQ(Received(MSG_PUT_PICTURE).size(), 1u);
    EXPECT_EQ(Microscope().UploadsStored(), 0u);
    EXPECT_EQ(Microscope().Pictures().size(), 4u);
}

} // namespace
