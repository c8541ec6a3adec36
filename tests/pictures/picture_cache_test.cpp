// SPDX-License-Identifier: GPL-3.0-or-later
// The picture cache and the record of pictures downloaded or saved: thumbnails made by reduced
// decoding, pictures found again by device and identity only, damaged files dropped, the record
// kept per device across objects.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include "pictures/picture_cache.h"
#include "pictures/picture_test_support.h"

namespace {

// Device is already in key form: it is what DeviceKey gives for "/dev/ttyUSB0" in the cases below.
const QString Device = QStringLiteral("dev_ttyUSB0");
// The fixture copies only its Tag. Tests that need another identity change this tag: +1 gives
// another picture number, and XOR 0x01000000 gives another zoom.
constexpr CATALOGUE_ENTRY Identity { 0x0A000005, 0 }; // its Size is set to the JPEG's

// Every expected size fits inside 80x60, a quarter of 320x240 on each side, with the
// width-to-height ratio kept. For example, 1000x200 scaled by 80/1000 gives 80x16, and 120x600
// scaled by 60/600 gives 12x60.
TEST(MakeThumbnail, FitsThePictureIntoAQuarterOfTheDevicePicture)
{
    // Width and Height are the source picture's size. Expected is the thumbnail size MakeThumbnail
    // must return for it.
    struct CASE {
        int Width, Height;
        QSize Expected;
    };
    const CASE cases[] = {
        { 320, 240, { 80, 60 } }, // the device's own: reduced in the DCT alone
        { 640, 480, { 80, 60 } },
        { 80, 60, { 80, 60 } },
        { 40, 30, { 40, 30 } }, // never enlarged
        { 1000, 200, { 80, 16 } }, // proportions kept
        { 120, 600, { 12, 60 } },
    };
    for (const CASE& c : cases) {
        // Failures are labelled with the source size, such as "640x480", so the failing case can
        // be told apart inside the loop.
        SCOPED_TRACE(std::to_string(c.Width) + "x" + std::to_string(c.Height));
        // The thumbnail is made from encoded JPEG bytes, as it would be from a device, not from a
        // QImage.
        const QImage thumbnail = MakeThumbnail(JpegOf(QuadrantPicture(c.Width, c.Height)));
        ASSERT_FALSE(thumbnail.isNull());
        EXPECT_EQ(thumbnail.size(), c.Expected);
    }
}

// The four sample points are the centres of the 40x30 quadrants of an 80x60 thumbnail. They sit
// far from the quadrant borders, where JPEG blurs neighbouring colours.
TEST(MakeThumbnail, ShowsThePicturesOwnColoursInTheirPlaces)
{
    const QImage thumbnail = MakeThumbnail(JpegOf(QuadrantPicture(320, 240)));
    // The size is asserted first, so pixel() never reads outside a smaller or null image.
    ASSERT_EQ(thumbnail.size(), QSize(80, 60));
    EXPECT_TRUE(Near(thumbnail.pixel(20, 15), QColor(220, 30, 30)));
    EXPECT_TRUE(Near(thumbnail.pixel(60, 15), QColor(30, 200, 40)));
    EXPECT_TRUE(Near(thumbnail.pixel(20, 45), QColor(40, 50, 210)));
    EXPECT_TRUE(Near(thumbnail.pixel(60, 45), QColor(240, 240, 230)));
}

TEST(MakeThumbnail, BytesThatAreNoPictureGiveNone)
{
    const std::vector<std::uint8_t> jpeg = JpegOf(QuadrantPicture(320, 240));
    // The cases are: no bytes; only the JPEG start marker; a real JPEG cut short; and 500 bytes
    // with no JPEG structure at all.
    const std::vector<std::vector<std::uint8_t>> cases = {
        {},
        { 0xFF, 0xD8 },
        std::vector<std::uint8_t>(jpeg.begin(), jpeg.begin() + 100), // cut inside its header
        std::vector<std::uint8_t>(500, 0x5A),
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The case is named by its index, since byte vectors have no short label.
        SCOPED_TRACE(i);
        EXPECT_TRUE(MakeThumbnail(cases[i]).isNull());
    }
}

// Runs of other characters become a single underscore, and leading separators are dropped. For
// example, "/tmp/loupex sim/com3" gives "tmp_loupex_sim_com3", while "///" and "" both give an
// empty key.
TEST(DeviceKey, KeepsLettersDigitsDotsAndDashesAndJoinsTheRest)
{
    const std::pair<const char*, const char*> cases[] = {
        { "/dev/ttyUSB0", "dev_ttyUSB0" },
        { "\\\\.\\COM3", "COM3" },
        { "/dev/serial/by-id/usb-Maker_Scope_A1B2-if00", "dev_serial_by-id_usb-Maker_Scope_A1B2-if00" },
        { "/tmp/loupex sim/com3", "tmp_loupex_sim_com3" },
        { "", "" },
        { "///", "" },
    };
    for (const auto& [name, key] : cases)
        EXPECT_EQ(DeviceKey(name), QString::fromLatin1(key)) << name;
}

// Each test gets a fresh cache pointed at its own temporary folder, plus a JPEG and an identity
// whose Size is that JPEG's byte count.
class PictureCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An ASSERT in SetUp stops the test before the cache is given a folder that does not
        // exist.
        ASSERT_TRUE(folder_.isValid());
        cache.SetFolder(folder_.path());
        jpeg = JpegOf(QuadrantPicture(320, 240));
        // Size equals the JPEG's length. That is why a lookup with any other Size misses in the
        // test below.
        identity = { Identity.Tag, std::uint32_t(jpeg.size()) };
    }

    TPictureCache cache;
    std::vector<std::uint8_t> jpeg;
    CATALOGUE_ENTRY identity;

private:
    // QTemporaryDir deletes the folder and every file in it when the fixture is destroyed, so no
    // test sees files left by another.
    QTemporaryDir folder_;
};

TEST_F(PictureCacheTest, KeepsThePictureAndItsThumbnailForItsDeviceAndIdentityOnly)
{
    // Store reports whether the picture was kept. Everything after depends on it.
    ASSERT_TRUE(cache.Store(Device, identity, jpeg));

    // The stored bytes come back unchanged.
    EXPECT_EQ(cache.Picture(Device, identity), jpeg);
    // The thumbnail matches MakeThumbnail's 80x60 result, with the red quadrant at top left.
    const QImage thumbnail = cache.Thumbnail(Device, identity);
    ASSERT_EQ(thumbnail.size(), QSize(80, 60));
    EXPECT_TRUE(Near(thumbnail.pixel(20, 15), QColor(220, 30, 30)));

    // Anything else about it that differs makes it another picture.
    const std::pair<QString, CATALOGUE_ENTRY> others[] = {
        { QStringLiteral("COM4"), identity },
        { Device, { identity.Tag + 1, identity.Size } }, // another number
        { Device, { identity.Tag ^ 0x01000000, identity.Size } }, // another zoom
        { Device, { identity.Tag, identity.Size + 1 } }, // another size
    };
    // Each entry differs from the stored key in just one part: the device, the picture number, the
    // zoom or the size.
    for (const auto& [device, other] : others) {
        SCOPED_TRACE(IdentityName(other).toStdString() + " on " + device.toStdString());
        EXPECT_FALSE(cache.Picture(device, other));
        EXPECT_TRUE(cache.Thumbnail(device, other).isNull());
    }
}

TEST_F(PictureCacheTest, OffOrWithAnUndecodablePictureNothingIsKept)
{
    // 600 bytes of 0x11 do not decode, so Store refuses them and leaves no picture file at the
    // path PictureFile names.
    EXPECT_FALSE(cache.Store(Device, identity, std::vector<std::uint8_t>(600, 0x11)));
    EXPECT_FALSE(cache.Picture(Device, identity));
    EXPECT_FALSE(QFile::exists(cache.PictureFile(Device, identity)));

    // An empty device string stands for no device known.
    EXPECT_FALSE(cache.Store(QString(), identity, jpeg)); // no device known

    // A cache that never had SetFolder called is off: it keeps nothing and finds nothing.
    TPictureCache off;
    EXPECT_FALSE(off.Store(Device, identity, jpeg));
    EXPECT_FALSE(off.Picture(Device, identity));
    EXPECT_TRUE(off.Thumbnail(Device, identity).isNull());
}

// A file of the cache as a damage leaves it: it is removed when read and counts as not kept,
// and the same picture can be kept again.
TEST_F(PictureCacheTest, ADamagedFileIsDroppedAndThePictureCanBeKeptAgain)
{
    using TDamage = std::function<QByteArray(QByteArray)>;
    // Each damage maps the file's bytes to what is written back. The fixed offsets 12 and 30 are
    // the places the case names say hold the header's identity and the hash.
    const std::pair<const char*, TDamage> damages[] = {
        { "empty", [](QByteArray) { return QByteArray(); } },
        { "cut in its header", [](QByteArray data) { return data.left(20); } },
        { "cut in its picture", [](QByteArray data) { return data.left(data.size() - 10); } },
        { "a byte longer", [](QByteArray data) { return data + 'x'; } },
        { "a picture byte flipped",
            [](QByteArray data) {
                data[data.size() / 2] = char(data[data.size() / 2] ^ 0x40);
                return data;
            } },
        { "its hash changed",
            [](QByteArray data) {
                data[30] = char(data[30] ^ 1);
                return data;
            } },
        { "another identity in its header",
            [](QByteArray data) {
                data[12] = char(data[12] ^ 1);
                return data;
            } },
        { "not ours", [](QByteArray data) { return QByteArray(data.size(), 'A'); } },
    };
    // Every round stores the picture again before damaging it. This rewrites the file the previous
    // round's read removed, and shows that a dropped picture can be kept again.
    for (const bool thumbnailFile : { false, true }) {
        for (const auto& [name, damage] : damages) {
            SCOPED_TRACE(std::string(thumbnailFile ? "thumbnail, " : "picture, ") + name);
            ASSERT_TRUE(cache.Store(Device, identity, jpeg));
            const QString path = thumbnailFile ? cache.ThumbnailFile(Device, identity)
                                               : cache.PictureFile(Device, identity);
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            // The whole file is read and damaged before it is reopened, because Truncate empties
            // it on open.
            const QByteArray damaged = damage(file.readAll());
            file.close();
            // Truncate ensures a shorter damaged version leaves no tail of the old bytes behind
            // it.
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(file.write(damaged), damaged.size());
            file.close();

            // Only the damaged file of the pair counts as missing. The other file is still read
            // and returned.
            if (thumbnailFile) {
                EXPECT_TRUE(cache.Thumbnail(Device, identity).isNull());
                EXPECT_EQ(cache.Picture(Device, identity), jpeg); // the picture's file is whole
            } else {
                EXPECT_FALSE(cache.Picture(Device, identity));
                EXPECT_FALSE(cache.Thumbnail(Device, identity).isNull());
            }
            // Reading the damaged file removes it from disk.
            EXPECT_FALSE(QFile::exists(path));
        }
    }
}

// The first identity's file is replaced by a byte-exact copy of the second's. The cache must
// refuse to serve it as the first picture, while the second picture stays readable from its own
// file.
TEST_F(PictureCacheTest, AFileCopiedInPlaceOfAnotherPicturesIsNotTaken)
{
    // A plain green picture encodes to other bytes, and another length, than the quadrant picture.
    const std::vector<std::uint8_t> other = JpegOf(FilledPicture(320, 240, Qt::green));
    const CATALOGUE_ENTRY otherIdentity { 0x0A000006, std::uint32_t(other.size()) };
    ASSERT_TRUE(cache.Store(Device, identity, jpeg));
    ASSERT_TRUE(cache.Store(Device, otherIdentity, other));
    // The old file is removed first because QFile::copy does not overwrite an existing file.
    ASSERT_TRUE(QFile::remove(cache.PictureFile(Device, identity)));
    ASSERT_TRUE(
        QFile::copy(cache.PictureFile(Device, otherIdentity), cache.PictureFile(Device, identity)));

    EXPECT_FALSE(cache.Picture(Device, identity));
    EXPECT_EQ(cache.Picture(Device, otherIdentity), other);
}

class PictureRecordTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder_.isValid()); }
    // SetUp does not create the "record" subfolder. In the first test Remember succeeds without
    // the test making it.
    QString Folder() const { return folder_.path() + QStringLiteral("/record"); }

private:
    QTemporaryDir folder_;
};

// The first record object goes out of scope before the second is made, so only what reached its
// files can be known to the second.
TEST_F(PictureRecordTest, RemembersIdentitiesPerDeviceForTheNextRun)
{
    const CATALOGUE_ENTRY first { 0x0A000005, 40000 };
    const CATALOGUE_ENTRY second { 0x20000012, 38211 };
    {
        TPictureRecord record;
        record.SetFolder(Folder());
        EXPECT_FALSE(record.Known(Device, first));
        ASSERT_TRUE(record.Remember(Device, std::vector { first }));
        // first is given again among new identities. Remembering a duplicate must still succeed
        // and keep both.
        ASSERT_TRUE(record.Remember(Device, std::vector { second, first }));
    }
    TPictureRecord record;
    record.SetFolder(Folder());
    EXPECT_TRUE(record.Known(Device, first));
    EXPECT_TRUE(record.Known(Device, second));
    // A different size makes it another identity, just as in the picture cache.
    EXPECT_FALSE(record.Known(Device, { first.Tag, first.Size + 1 }));
    EXPECT_FALSE(record.Known(Device, { first.Tag ^ 0x01000000, first.Size }));
    EXPECT_FALSE(record.Known(QStringLiteral("COM4"), first));
}

TEST_F(PictureRecordTest, LinesThatAreNoIdentityAreSkipped)
{
    TPictureRecord record;
    record.SetFolder(Folder());
    ASSERT_TRUE(QDir().mkpath(Folder()));
    // RecordFile names the per-device file. The folder was made just above, because opening a file
    // for writing fails when its folder is missing.
    QFile file(record.RecordFile(Device));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Only the first and last lines are a hexadecimal tag and a decimal size. The last line also
    // shows that surrounding and repeated spaces are tolerated.
    file.write("0a000005 40000\n"
               "garbage\n"
               "zz000001 5\n"
               "0a000006\n"
               "0a000007 12 13\n"
               "\x01\x02\xff\n"
               "0a000008 -4\n"
               "  20000012   38211  \n");
    file.close();

    EXPECT_TRUE(record.Known(Device, { 0x0A000005, 40000 }));
    EXPECT_TRUE(record.Known(Device, { 0x20000012, 38211 }));
    // A tag with no size is not read as a size of 0.
    EXPECT_FALSE(record.Known(Device, { 0x0A000006, 0 }));
    // A third field makes the line invalid even though the first two would parse.
    EXPECT_FALSE(record.Known(Device, { 0x0A000007, 12 }));

    // What was readable stays when more is added.
    ASSERT_TRUE(record.Remember(Device, std::vector { CATALOGUE_ENTRY { 1, 2 } }));
    // The readable line from the hand-written file survives the rewrite Remember makes.
    EXPECT_TRUE(record.Known(Device, { 0x0A000005, 40000 }));
    EXPECT_TRUE(record.Known(Device, { 1, 2 }));
}

TEST_F(PictureRecordTest, OffItKnowsNothingAndKeepsNothing)
{
    // With no SetFolder the record is off: Remember reports failure and nothing is known
    // afterwards.
    TPictureRecord record;
    EXPECT_FALSE(record.Remember(Device, std::vector { CATALOGUE_ENTRY { 1, 2 } }));
    EXPECT_FALSE(record.Known(Device, { 1, 2 }));
}

} // namespace
