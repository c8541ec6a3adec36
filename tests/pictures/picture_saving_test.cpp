// Saving pictures: the names pictures go by, working file to JPEG, removing the working files,
// and which downloaded picture a list row stands for.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "commands/download.h"
#include "link/protocol.h"
#include "link/shared_flags.h"
#include "picture_test_support.h"
#include "pictures/picture_list.h"
#include "pictures/picture_saving.h"
#include "pictures/row_pictures.h"
#include "pictures/stored_picture.h"
#include "pictures/working_file.h"

namespace {

TEST(PictureFileName, PictureNumberWithoutZoomCodeAsTheListShowsIt)
{
    struct Case {
        std::uint32_t Tag;
        const char* Name;
    } const cases[] = {
        { 0x00000005, "00000005.jpg" },
        { 0x00000000, "00000000.jpg" },
        { 0x00000012, "00000018.jpg" },
        { 0x20000012, "00000018.jpg" },
        { 0x23000005, "00000005.jpg" },
        { 0x80000001, "00000001.jpg" },
        { 0xFF000012, "00000018.jpg" },
        { 0x00FFFFFF, "16777215.jpg" },
        { 0x23FFFFFF, "16777215.jpg" },
        { 0x80989680, "10000000.jpg" },
        { 0xFFFFFFFF, "16777215.jpg" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "tag 0x" << std::hex << c.Tag);
        EXPECT_EQ(PictureFileName(c.Tag).toStdString(), c.Name);
        // The list row shows the very name Save proposes.
        EXPECT_EQ(CatalogueRow({ c.Tag, 1234 }).Name, c.Name);
    }
}

class PictureSavingTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        SetTempPicDir(folder_.path());
        PictureList.Clear();
    }
    void TearDown() override
    {
        PictureList.Clear();
        ResetSharedFlags();
        SetTempPicDir({});
    }

    // A working file as the display writes it: the panel's 320 x 240 view, 24-bit BMP.
    void WriteWorkingFile(std::uint32_t tag, QColor colour)
    {
        QImage view(PICTURE_WIDTH, PICTURE_HEIGHT, QImage::Format_RGB32);
        ShowStoredPicture(view, JpegOf(FilledPicture(320, 240, colour)), tag);
    }

    QString Path(const QString& name) const { return folder_.filePath(name); }

    QTemporaryDir folder_;
};

TEST_F(PictureSavingTest, WorkingFileBecomesAJpegOfTheGivenQuality)
{
    WriteWorkingFile(0x00000005, QColor(30, 160, 220));
    for (int quality : { SelectedPictureJpegQuality, DefaultJpegQuality }) {
        SCOPED_TRACE(quality);
        const QString target = Path(QStringLiteral("saved.jpg"));
        SaveWorkingFileAsJpeg(WorkingPictureFile(5), target, quality);
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
        const QImage saved = JpegStreamToBitmap(std::span(data, std::size_t(bytes.size())));
        EXPECT_EQ(saved.size(), QSize(320, 240));
        EXPECT_TRUE(Near(saved.pixel(160, 120), QColor(30, 160, 220)));
    }
    // A lower quality gives a smaller file for the same busy picture.
    QImage view(PICTURE_WIDTH, PICTURE_HEIGHT, QImage::Format_RGB32);
    ShowStoredPicture(view, JpegOf(QuadrantPicture(320, 240)), 0x00000006);
    SaveWorkingFileAsJpeg(WorkingPictureFile(6), Path("q60.jpg"), 60);
    SaveWorkingFileAsJpeg(WorkingPictureFile(6), Path("q90.jpg"), 90);
    EXPECT_LT(QFile(Path("q60.jpg")).size(), QFile(Path("q90.jpg")).size());
}

TEST_F(PictureSavingTest, MissingWorkingFileOrUnwritableTargetThrowsAndWritesNothing)
{
    const QString target = Path(QStringLiteral("never.jpg"));
    EXPECT_THROW(SaveWorkingFileAsJpeg(WorkingPictureFile(9), target, 60), std::runtime_error);
    EXPECT_FALSE(QFile::exists(target));

    WriteWorkingFile(0x00000009, Qt::red);
    EXPECT_THROW(SaveWorkingFileAsJpeg(WorkingPictureFile(9), Path("no/such/folder/x.jpg"), 60),
        std::runtime_error);
}

TEST_F(PictureSavingTest, DeletePictureFilesRemovesEveryListedPicturesFileOnly)
{
    const std::uint8_t jpeg[] = { 1 };
    for (std::uint32_t tag : { 0x0A000001u, 0x00000002u, 0xF0000003u }) {
        WriteWorkingFile(tag, Qt::green);
        PictureList.Append(std::int32_t(tag), jpeg);
    }
    PictureList.Append(4, jpeg); // never rendered: skipped silently
    WriteWorkingFile(0x00000007, Qt::blue); // not in the list
    QFile snapshot(SnapshotWorkingFile());
    ASSERT_TRUE(snapshot.open(QIODevice::WriteOnly));
    snapshot.close();

    DeletePictureFiles(PictureList);

    for (int number : { 1, 2, 3, 4 })
        EXPECT_FALSE(QFile::exists(WorkingPictureFile(std::uint32_t(number)))) << number;
    EXPECT_TRUE(QFile::exists(WorkingPictureFile(7)));
    EXPECT_TRUE(QFile::exists(SnapshotWorkingFile()));
    EXPECT_EQ(PictureList.GetCount(), 4); // the list itself is kept
}

TEST_F(PictureSavingTest, SnapshotWorkingFileIsNoPicturesWorkingFile)
{
    EXPECT_EQ(QFileInfo(SnapshotWorkingFile()).dir(), QDir(folder_.path()));
    for (std::uint32_t tag : { 0u, 1u, 0x00FFFFFFu, 0xFFFFFFFFu })
        EXPECT_NE(SnapshotWorkingFile(), WorkingPictureFile(tag));
    // Rendering to it leaves the picture's own working file alone.
    WriteWorkingFile(0x00000003, Qt::yellow);
    QImage view(PICTURE_WIDTH, PICTURE_HEIGHT, QImage::Format_RGB32);
    ShowStoredPicture(view, JpegOf(FilledPicture(320, 240, Qt::magenta)), 3, SnapshotWorkingFile());
    QImage own(WorkingPictureFile(3), "BMP");
    QImage snapshotView(SnapshotWorkingFile(), "BMP");
    EXPECT_TRUE(Near(own.pixel(10, 10), Qt::yellow));
    EXPECT_TRUE(Near(snapshotView.pixel(10, 10), Qt::magenta));
}

TEST_F(PictureSavingTest, RowsArePairedWithThePictureOfTheirOwnNumber)
{
    const std::uint8_t jpeg[] = { 0xFF, 0xD8 };
    const std::span<const std::uint8_t> none;
    struct Case {
        const char* What;
        std::vector<std::uint32_t> Catalogue;
        std::vector<std::pair<std::int32_t, bool>> Pictures; // number, has bytes
        std::vector<std::int32_t> Expected; // picture number per row, -1 for none
    } const cases[] = {
        { "complete", { 0x0A000005, 0x20000012, 7 },
            { { 0x0A000005, true }, { 0x20000012, true }, { 7, true } }, { 5, 0x12, 7 } },
        { "middle picture missing, list short", { 5, 6, 7 }, { { 5, true }, { 7, true } },
            { 5, -1, 7 } },
        { "hole kept in place", { 5, 6, 7 }, { { 5, true }, { 6, false }, { 7, true } },
            { 5, -1, 7 } },
        { "first missing", { 5, 6, 7 }, { { 6, true }, { 7, true } }, { -1, 6, 7 } },
        { "nothing came", { 5, 6 }, {}, { -1, -1 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        std::vector<std::uint32_t> catalogue = c.Catalogue;
        {
            std::lock_guard guard(CatalogueLock);
            CatalogueEntries = {};
            for (std::size_t i = 0; i < catalogue.size(); ++i)
                CatalogueEntries[i] = { catalogue[i], 100 };
            CatalogueCount = std::uint16_t(catalogue.size());
        }
        PictureList.Clear();
        for (const auto& [number, hasBytes] : c.Pictures)
            PictureList.Append(number, hasBytes ? std::span<const std::uint8_t>(jpeg) : none);
        for (std::size_t row = 0; row < c.Expected.size(); ++row) {
            SCOPED_TRACE(row);
            const std::optional<ROW_PICTURE> picture = RowPicture(int(row));
            if (c.Expected[row] < 0) {
                EXPECT_FALSE(picture.has_value());
                continue;
            }
            ASSERT_TRUE(picture.has_value());
            EXPECT_EQ(PictureNumber(picture->PictureTag), std::uint32_t(c.Expected[row]));
            EXPECT_EQ(picture->CatalogueTag, catalogue[row]);
        }
        EXPECT_FALSE(RowPicture(-1).has_value());
        EXPECT_FALSE(RowPicture(int(c.Expected.size())).has_value());
    }
}

} // namespace
