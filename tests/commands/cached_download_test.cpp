// SPDX-License-Identifier: GPL-3.0-or-later
// Downloads with the picture cache and the record against the virtual microscope: each row's
// thumbnail as its picture comes, a second download of the same pictures without a transfer, a
// damaged or outdated cache entry fetched again, and "Download new" asking only for the pictures
// not downloaded or saved before, with their count.
#include <QFile>
#include <QTemporaryDir>

#include <QDir>

#include <functional>
#include <map>

#include "commands/command_state.h"
#include "commands/commands.h"
#include "pictures/picture_cache.h"
#include "pictures/picture_list.h"
#include "pictures/picture_test_support.h"
#include "procedure_fixture.h"

namespace {

// A picture of its own colour, so a thumbnail shows whose it is.
STORED_PICTURE ColouredPicture(std::uint32_t tag, QColor colour)
{
    return { tag, JpegOf(QuadrantPicture(320, 240, colour, colour, colour, Qt::white)) };
}

CATALOGUE_ENTRY IdentityOf(const STORED_PICTURE& picture)
{
    return { picture.Tag, std::uint32_t(picture.Jpeg.size()) };
}

// The picture of number with a comment of four letters after its start: pictures that differ
// only in the letter have the same size.
STORED_PICTURE CommentedPicture(std::uint32_t number, char letter)
{
    Bytes jpeg = JpegOf(QuadrantPicture(320, 240));
    const Bytes comment { 0xFF, 0xFE, 0x00, 0x06, std::uint8_t(letter), std::uint8_t(letter),
        std::uint8_t(letter), std::uint8_t(letter) };
    jpeg.insert(jpeg.begin() + 2, comment.begin(), comment.end());
    return { number, jpeg };
}

const QColor Red(200, 30, 30);
const QColor Green(30, 190, 40);
const QColor Blue(30, 40, 200);

class CachedDownloadTest : public TProcedureTest {
protected:
    void SetUp() override
    {
        TProcedureTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(folder_.isValid());
        Pictures().Cache.SetFolder(folder_.filePath(QStringLiteral("cache")));
        Pictures().Record.SetFolder(folder_.filePath(QStringLiteral("record")));
        AddMicroscope();
        OpenMicroscopePort();
    }

    // As DownloadBtnClick and DownloadNew1Click post them.
    void Download(std::uint16_t code = CMD_DOWNLOAD)
    {
        bridge.ForgetCalls();
        requestsBefore_ = FramesReceived(MSG_GET_PICTURE).size();
        Link().ShowFrames = false;
        Link().StoreFrames = true;
        RunToEnd(code);
        ASSERT_TRUE(State().DownloadDone.exchange(false));
    }
    // The picture numbers this download asked the device for.
    std::vector<std::uint32_t> Requested()
    {
        std::vector<std::uint32_t> numbers;
        const std::vector<Bytes> frames = FramesReceived(MSG_GET_PICTURE);
        for (std::size_t i = requestsBefore_; i < frames.size(); ++i)
            numbers.push_back(ReadU32LE(std::span(frames[i]).subspan(4, 4)));
        return numbers;
    }
    // The picture list's bytes, empty for a picture that did not come.
    std::vector<Bytes> ListedPictures()
    {
        std::vector<Bytes> pictures;
        for (int i = 0; i < Pictures().PictureList.GetCount(); ++i) {
            const PictureStream stream = Pictures().PictureList.StreamAt(i);
            pictures.push_back(stream ? *stream : Bytes {});
        }
        return pictures;
    }
    // Each row's thumbnail (the last given it) by the colour of its top-left quarter.
    std::map<int, QRgb> ThumbnailColours() const
    {
        std::map<int, QRgb> colours;
        for (const auto& [row, thumbnail] : bridge.Thumbnails()) {
            EXPECT_EQ(thumbnail.size(), QSize(80, 60)) << "row " << row;
            colours[row] = thumbnail.pixel(20, 15);
        }
        return colours;
    }
    QString DeviceKey() { return Host().DeviceKey(); }

private:
    QTemporaryDir folder_;
    std::size_t requestsBefore_ = 0;
};

TEST_F(CachedDownloadTest, EachRowGetsItsThumbnailAndTheSecondDownloadNeedsNoTransfer)
{
    const std::vector<STORED_PICTURE> pictures = { ColouredPicture(0x0A000001, Red),
        ColouredPicture(0x0A000002, Green), ColouredPicture(0x20000003, Blue) };
    Microscope().SetPictures(pictures);
    ASSERT_FALSE(DeviceKey().isEmpty());

    for (const int round : { 1, 2 }) {
        SCOPED_TRACE(round);
        Download();
        EXPECT_EQ(Requested(),
            round == 1 ? (std::vector<std::uint32_t> { 1, 2, 3 }) : std::vector<std::uint32_t> {});
        EXPECT_EQ(ListedPictures(),
            (std::vector<Bytes> { pictures[0].Jpeg, pictures[1].Jpeg, pictures[2].Jpeg }));
        const std::map<int, QRgb> colours = ThumbnailColours();
        ASSERT_EQ(colours.size(), 3u);
        EXPECT_TRUE(Near(colours.at(0), Red));
        EXPECT_TRUE(Near(colours.at(1), Green));
        EXPECT_TRUE(Near(colours.at(2), Blue));
        for (const STORED_PICTURE& picture : pictures) {
            EXPECT_EQ(Pictures().Cache.Picture(DeviceKey(), IdentityOf(picture)), picture.Jpeg);
            EXPECT_TRUE(Pictures().Record.Known(DeviceKey(), IdentityOf(picture)));
        }
    }
}

// What happened between two downloads, and which pictures the second one asks for.
struct REFETCH_CASE {
    const char* Name;
    std::function<void(TPictureCache&, const QString& device, std::vector<STORED_PICTURE>&)> Between;
    std::vector<std::uint32_t> Requested;
};

void PrintTo(const REFETCH_CASE& c, std::ostream* out)
{
    *out << c.Name;
}

class RefetchTest : public CachedDownloadTest,
                    public ::testing::WithParamInterface<REFETCH_CASE> { };

TEST_P(RefetchTest, OnlyPicturesTheCacheCannotGiveAreAskedForAgain)
{
    std::vector<STORED_PICTURE> pictures = { ColouredPicture(0x0A000001, Red),
        ColouredPicture(0x0A000002, Green), ColouredPicture(0x0A000003, Blue) };
    Microscope().SetPictures(pictures);
    Download();
    GetParam().Between(Pictures().Cache, DeviceKey(), pictures);
    Microscope().SetPictures(pictures);

    Download();

    EXPECT_EQ(Requested(), GetParam().Requested);
    std::vector<Bytes> expected;
    for (const STORED_PICTURE& picture : pictures)
        expected.push_back(picture.Jpeg);
    EXPECT_EQ(ListedPictures(), expected);
    EXPECT_EQ(ThumbnailColours().size(), pictures.size());
}

void Damage(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const QByteArray data = file.readAll();
    ASSERT_FALSE(data.isEmpty());
    ASSERT_TRUE(file.seek(data.size() - 5));
    ASSERT_TRUE(file.putChar(char(data[data.size() - 5] ^ 0x55)));
}

INSTANTIATE_TEST_SUITE_P(Cache, RefetchTest,
    ::testing::Values(
        REFETCH_CASE { "nothing", [](TPictureCache&, const QString&, std::vector<STORED_PICTURE>&) {}, {} },
        REFETCH_CASE { "picture2ReplacedBySizeAnother",
            [](TPictureCache&, const QString&, std::vector<STORED_PICTURE>& pictures) {
                // Four colours: more bytes than a picture of one colour and white.
                pictures[1] = { 0x0A000002, JpegOf(QuadrantPicture(320, 240)) };
            },
            { 2 } },
        REFETCH_CASE { "picture3ZoomedOtherwise",
            [](TPictureCache&, const QString&, std::vector<STORED_PICTURE>& pictures) {
                pictures[2].Tag = 0x20000003;
            },
            { 3 } },
        REFETCH_CASE { "cachedPicture1Damaged",
            [](TPictureCache& cache, const QString& device, std::vector<STORED_PICTURE>& pictures) {
                Damage(cache.PictureFile(device, IdentityOf(pictures[0])));
            },
            { 1 } },
        REFETCH_CASE { "cachedThumbnail2DamagedAndMadeAgain",
            [](TPictureCache& cache, const QString& device, std::vector<STORED_PICTURE>& pictures) {
                Damage(cache.ThumbnailFile(device, IdentityOf(pictures[1])));
            },
            {} },
        REFETCH_CASE { "cacheCleared",
            [](TPictureCache& cache, const QString&, std::vector<STORED_PICTURE>&) {
                ASSERT_TRUE(QDir(cache.Folder()).removeRecursively());
            },
            { 1, 2, 3 } }),
    [](const ::testing::TestParamInfo<REFETCH_CASE>& info) { return info.param.Name; });

// Another microscope on the same port numbers its pictures alike, and they may have the same
// sizes: after each new connection one picture the cache holds is asked for, and the cache is
// used only when it matches.
TEST_F(CachedDownloadTest, AfterAReconnectionTheCacheIsUsedOnlyOnceAPictureMatchedIt)
{
    const std::vector<STORED_PICTURE> first
        = { CommentedPicture(1, 'A'), CommentedPicture(2, 'A'), CommentedPicture(3, 'A') };
    const std::vector<STORED_PICTURE> other
        = { CommentedPicture(1, 'B'), CommentedPicture(2, 'B'), CommentedPicture(3, 'B') };
    ASSERT_EQ(first[0].Jpeg.size(), other[0].Jpeg.size());
    struct CASE {
        const char* Name;
        const std::vector<STORED_PICTURE>& Pictures;
        std::vector<std::uint32_t> Requested;
    };
    const CASE cases[] = {
        { "the first microscope, nothing cached", first, { 1, 2, 3 } },
        { "the same microscope again", first, { 1 } },
        { "another one with pictures of the same identities", other, { 1, 2, 3 } },
        { "that one again", other, { 1 } },
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.Name);
        Host().Disconnect();
        OpenMicroscopePort();
        Microscope().SetPictures(c.Pictures);
        Download();
        EXPECT_EQ(Requested(), c.Requested);
        EXPECT_EQ(ListedPictures(),
            (std::vector<Bytes> { c.Pictures[0].Jpeg, c.Pictures[1].Jpeg, c.Pictures[2].Jpeg }));
        // Within the connection, no picture is asked for again.
        Download();
        EXPECT_EQ(Requested(), std::vector<std::uint32_t> {});
    }
}

TEST_F(CachedDownloadTest, DownloadNewAsksOnlyForPicturesNotDownloadedOrSavedBefore)
{
    std::vector<STORED_PICTURE> pictures
        = { ColouredPicture(0x0A000001, Red), ColouredPicture(0x0A000002, Green) };
    Microscope().SetPictures(pictures);
    Download(CMD_DOWNLOAD_NEW);
    EXPECT_EQ(Requested(), (std::vector<std::uint32_t> { 1, 2 }));
    EXPECT_EQ(State().NewPicturesWanted.load(), 2);
    EXPECT_EQ(State().NewPicturesArrived.load(), 2);

    // Two more are taken, and one was saved from elsewhere (known, never cached here).
    const STORED_PICTURE saved = ColouredPicture(0x0A000004, Qt::yellow);
    ASSERT_TRUE(Pictures().Record.Remember(DeviceKey(), std::vector { IdentityOf(saved) }));
    pictures.push_back(ColouredPicture(0x0A000003, Blue));
    pictures.push_back(saved);
    pictures.push_back(ColouredPicture(0x0A000005, Qt::cyan));
    Microscope().SetPictures(pictures);
    Download(CMD_DOWNLOAD_NEW);

    EXPECT_EQ(Requested(), (std::vector<std::uint32_t> { 3, 5 }));
    EXPECT_EQ(State().NewPicturesWanted.load(), 2);
    EXPECT_EQ(State().NewPicturesArrived.load(), 2);
    // Every row of the catalogue; the ones downloaded before come from the cache, the saved
    // one stays without its picture.
    EXPECT_EQ(ListedPictures(),
        (std::vector<Bytes> {
            pictures[0].Jpeg, pictures[1].Jpeg, pictures[2].Jpeg, {}, pictures[4].Jpeg }));
    const std::map<int, QRgb> colours = ThumbnailColours();
    EXPECT_EQ(colours.size(), 4u);
    EXPECT_FALSE(colours.contains(3));

    // Nothing new: nothing asked for, none counted.
    Download(CMD_DOWNLOAD_NEW);
    EXPECT_EQ(Requested(), std::vector<std::uint32_t> {});
    EXPECT_EQ(State().NewPicturesWanted.load(), 0);
    EXPECT_EQ(State().NewPicturesArrived.load(), 0);

    // An ordinary download after it is no download of new pictures.
    Download();
    EXPECT_EQ(Requested(), (std::vector<std::uint32_t> { 4 }));
    EXPECT_EQ(State().NewPicturesWanted.load(), -1);
}

TEST_F(CachedDownloadTest, ANewPictureThatDoesNotComeIsCountedAsMissing)
{
    ShortenStallLimit(20, std::chrono::milliseconds(10));
    Microscope().SetPictures({ ColouredPicture(0x0A000001, Red), ColouredPicture(0x0A000002, Green),
        ColouredPicture(0x0A000003, Blue) });
    Microscope().SetFault(TFault::StallPayload, 1);
    Download(CMD_DOWNLOAD_NEW);
    EXPECT_EQ(State().NewPicturesWanted.load(), 3);
    EXPECT_EQ(State().NewPicturesArrived.load(), 2);
    // The one that did not come is still new.
    Download(CMD_DOWNLOAD_NEW);
    EXPECT_EQ(Requested(), (std::vector<std::uint32_t> { 1 }));
    EXPECT_EQ(State().NewPicturesArrived.load(), 1);
}

} // namespace
