// SPDX-License-Identifier: GPL-3.0-or-later
// Uploading a picture file: which loader the filter picks, files that
// cannot be loaded, the pieces and progress on the wire, and a device whose memory is full.
#include <filesystem>
#include <fstream>

#include <QBuffer>
#include <QPainter>

#include "commands/command_state.h"
#include "commands/commands.h"
#include "commands/upload.h"
#include "link/shared_flags.h"
#include "pictures/jpeg_conversion.h"
#include "pictures/picture_file.h"
#include "pictures/picture_formats.h"
#include "pictures/picture_list.h"
#include "procedure_fixture.h"

namespace {

const std::vector<std::string> CallsAroundACancelledOrFailedLoad(const std::string& box)
{
    std::vector<std::string> calls { "SetControlsBusy", "SetCameraButtonEnabled 0", "OpenDialog" };
    if (!box.empty())
        calls.push_back(box);
    calls.push_back("SetControlsReady");
    calls.push_back("SetCameraButtonEnabled 1");
    return calls;
}

enum class TFileFormat { Jpeg, Bitmap, Png, Tiff };

std::vector<std::uint8_t> Encoded(const QImage& picture, TFileFormat format)
{
    switch (format) {
    case TFileFormat::Jpeg:
        return BitmapToJpegStream(picture, 90);
    case TFileFormat::Tiff:
        return PictureToTiff(picture, {});
    case TFileFormat::Bitmap:
    case TFileFormat::Png:
        break;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(picture.save(&buffer, format == TFileFormat::Png ? "PNG" : "BMP"));
    return { bytes.begin(), bytes.end() };
}

// A TIFF whose first directory says width x height: its ImageWidth and ImageLength entries
// rewritten, in the file's own byte order.
std::vector<std::uint8_t> TiffClaiming(
    std::vector<std::uint8_t> tiff, std::uint32_t width, std::uint32_t height)
{
    const bool big = tiff.size() >= 2 && tiff[0] == 'M' && tiff[1] == 'M';
    const auto read = [&](std::size_t at, int bytes) {
        std::uint32_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= std::uint32_t(tiff.at(at + std::size_t(big ? bytes - 1 - i : i))) << (8 * i);
        return value;
    };
    const auto write = [&](std::size_t at, int bytes, std::uint32_t value) {
        for (int i = 0; i < bytes; ++i)
            tiff.at(at + std::size_t(big ? bytes - 1 - i : i)) = std::uint8_t(value >> (8 * i));
    };
    const std::uint32_t directory = read(4, 4);
    const std::uint32_t entries = read(directory, 2);
    for (std::uint32_t i = 0; i < entries; ++i) {
        const std::size_t entry = directory + 2 + i * 12;
        const std::uint32_t tag = read(entry, 2);
        if (tag != 256 && tag != 257)
            continue;
        // LONG (4), the value in the entry itself.
        write(entry + 2, 2, 4);
        write(entry + 4, 4, 1);
        write(entry + 8, 4, tag == 256 ? width : height);
    }
    return tiff;
}

// A PNG whose header chunk says width x height. Its checksum is made again, so the reader
// believes it.
std::vector<std::uint8_t> PngClaiming(
    std::vector<std::uint8_t> png, std::uint32_t width, std::uint32_t height)
{
    // Signature (8), then the IHDR chunk: length (4), "IHDR", width, height, ..., CRC.
    const auto put32 = [&](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            png[at + std::size_t(i)] = std::uint8_t(value >> (24 - 8 * i));
    };
    put32(16, width);
    put32(20, height);
    const QByteArray chunk(reinterpret_cast<const char*>(&png[12]), 4 + 13);
    std::uint32_t crc = 0xFFFFFFFF;
    for (const char byte : chunk) {
        crc ^= std::uint8_t(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    put32(12 + 4 + 13, ~crc);
    return png;
}

// Picture files in a temporary folder that goes with the object.
class TPictureFiles {
public:
    TPictureFiles()
    {
        std::string folderTemplate
            = (std::filesystem::temp_directory_path() / "loupex-upload-XXXXXX").string();
        EXPECT_NE(::mkdtemp(folderTemplate.data()), nullptr);
        folder = folderTemplate;
    }
    ~TPictureFiles() { std::filesystem::remove_all(folder); }
    TPictureFiles(const TPictureFiles&) = delete;
    TPictureFiles& operator=(const TPictureFiles&) = delete;

    std::string Path(const std::string& name) const { return folder + "/" + name; }

    // A picture of one colour, saved in format whatever the name says.
    std::string WritePicture(const std::string& name, int width, int height, TFileFormat format,
        QColor colour = Qt::white)
    {
        QImage picture(width, height, QImage::Format_RGB32);
        picture.fill(colour);
        return WriteBytes(name, Encoded(picture, format));
    }
    std::string WriteBytes(const std::string& name, std::span<const std::uint8_t> bytes)
    {
        std::ofstream out(Path(name), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return Path(name);
    }
    static std::vector<std::uint8_t> ReadBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
    }

    std::string folder;
};

// A 4 x 2 bitmap of 8-bit run-length pixels, cut after `keep` bytes of them.
std::vector<std::uint8_t> RunLengthBitmap(std::size_t keep)
{
    // Row by row: a run of 4, end of line; a run of 4, end of line; end of bitmap.
    const std::vector<std::uint8_t> pixels { 4, 1, 0, 0, 4, 2, 0, 0, 0, 1 };
    const std::uint32_t dataOffset = 14 + 40 + 256 * 4;
    std::vector<std::uint8_t> file(dataOffset);
    const std::span<std::uint8_t> at(file);
    at[0] = 'B';
    at[1] = 'M';
    WriteU32LE(at.subspan(2), std::uint32_t(dataOffset + keep));
    WriteU32LE(at.subspan(10), dataOffset);
    WriteU32LE(at.subspan(14), 40);
    WriteU32LE(at.subspan(18), 4); // width
    WriteU32LE(at.subspan(22), 2); // height
    WriteU16LE(at.subspan(26), 1); // planes
    WriteU16LE(at.subspan(28), 8); // bits per pixel
    WriteU32LE(at.subspan(30), 1); // RLE8
    WriteU32LE(at.subspan(34), std::uint32_t(keep));
    WriteU32LE(at.subspan(46), 256); // colours
    for (std::size_t i = 0; i < 256; ++i)
        for (std::size_t c = 0; c < 3; ++c)
            file[54 + i * 4 + c] = std::uint8_t(i);
    file.insert(file.end(), pixels.begin(), pixels.begin() + std::ptrdiff_t(keep));
    return file;
}

std::vector<std::uint8_t> FirstHalf(std::vector<std::uint8_t> bytes)
{
    bytes.resize(bytes.size() / 2);
    return bytes;
}

// A picture too detailed for the device's 16-bit size at the upload's quality goes at a lower
// one, the highest that fits; one that fits at none is not sent at all.
TEST(UploadPictureStream, TakesTheHighestQualityThatFitsTheDevice)
{
    QImage noise(320, 240, QImage::Format_RGB32);
    std::uint32_t seed = 12345;
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x) {
            seed = seed * 1664525 + 1013904223;
            noise.setPixel(x, y, seed >> 8);
        }
    const std::vector<std::uint8_t> at60 = BitmapToJpegStream(noise, 60);
    const std::vector<std::uint8_t> at50 = BitmapToJpegStream(noise, 50);
    const std::vector<std::uint8_t> at10 = BitmapToJpegStream(noise, 10);
    ASSERT_GT(at60.size(), at50.size());
    const struct {
        const char* Name;
        std::size_t Limit;
        const std::vector<std::uint8_t>* Expected; // null: nothing
    } cases[] = {
        { "fits as it is", UPLOAD_MAX_BYTES, &at60 },
        { "exactly the limit", at60.size(), &at60 },
        { "one step down", at60.size() - 1, &at50 },
        { "the lowest quality", at10.size(), &at10 },
        { "fits at none", at10.size() - 1, nullptr },
    };
    for (const auto& limit : cases) {
        SCOPED_TRACE(limit.Name);
        const std::vector<std::uint8_t> stream = FittingJpegStream(noise, 60, limit.Limit);
        if (limit.Expected)
            EXPECT_EQ(stream, *limit.Expected);
        else
            EXPECT_TRUE(stream.empty());
    }
}

// The bytes decide how a file is read, never its name: JPEG, PNG, TIFF and bitmap files load
// under any name, in their own colours; a file that is none of them, is damaged, too large, or
// promises more than it holds is refused.
TEST(UploadPictureFile, IsReadAsWhatItsBytesAreAndBadFilesAreRefused)
{
    TPictureFiles files;
    const QColor colour(200, 60, 20);
    const std::string bitmap
        = files.WritePicture("picture.bmp", 64, 48, TFileFormat::Bitmap, colour);
    const std::vector<std::uint8_t> bitmapBytes = files.ReadBytes(bitmap);
    std::vector<std::uint8_t> tall = bitmapBytes;
    WriteU32LE(std::span(tall).subspan(22), 480); // 48 rows in the file, 480 promised
    std::vector<std::uint8_t> huge = bitmapBytes;
    WriteU32LE(std::span(huge).subspan(18), 30000);
    WriteU32LE(std::span(huge).subspan(22), 30000);
    std::vector<std::uint8_t> topDown = bitmapBytes;
    WriteU32LE(std::span(topDown).subspan(22), std::uint32_t(-48));
    const std::string enormous = files.Path("enormous.bmp");
    {
        std::ofstream out(enormous, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bitmapBytes.data()), 54);
    }
    std::filesystem::resize_file(enormous, BitmapFileMaxBytes + 1); // sparse: cheap

    QImage square(64, 48, QImage::Format_RGB32);
    square.fill(colour);
    const std::vector<std::uint8_t> jpeg = Encoded(square, TFileFormat::Jpeg);
    const std::vector<std::uint8_t> png = Encoded(square, TFileFormat::Png);
    const std::vector<std::uint8_t> tiff = Encoded(square, TFileFormat::Tiff);
    const std::string text(200, 'a');

    struct LOAD_CASE {
        const char* Name;
        std::string Path;
        bool Loads;
        QSize Size = { 64, 48 };
    } const cases[] = {
        { "JPEG named .jpg", files.WriteBytes("picture.jpg", jpeg), true },
        { "JPEG named .jpeg", files.WriteBytes("picture.jpeg", jpeg), true },
        { "PNG named .png", files.WriteBytes("picture.png", png), true },
        { "TIFF named .tif", files.WriteBytes("picture.tif", tiff), true },
        { "TIFF named .tiff", files.WriteBytes("picture.tiff", tiff), true },
        { "bitmap named .bmp", bitmap, true },
        { "bitmap named .jpg", files.WriteBytes("bitmap.jpg", bitmapBytes), true },
        { "JPEG named .bmp", files.WriteBytes("jpeg.bmp", jpeg), true },
        { "PNG named .tif", files.WriteBytes("png.tif", png), true },
        { "TIFF named .jpg", files.WriteBytes("tiff.jpg", tiff), true },
        { "large JPEG, reduced while it is decoded",
            files.WritePicture("large.jpg", 2560, 1920, TFileFormat::Jpeg, colour), true,
            { 320, 240 } },
        { "top-down bitmap", files.WriteBytes("topdown.bmp", topDown), true },
        { "run-length bitmap", files.WriteBytes("rle.bmp", RunLengthBitmap(10)), true, { 4, 2 } },
        { "text named .png",
            files.WriteBytes("text.png",
                std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())),
            false },
        { "empty file", files.WriteBytes("empty.jpg", {}), false },
        { "missing file", files.Path("none.png"), false },
        { "a folder", files.folder, false },
        { "JPEG cut short", files.WriteBytes("cut.jpg", FirstHalf(jpeg)), false },
        { "PNG cut short", files.WriteBytes("cut.png", FirstHalf(png)), false },
        { "TIFF cut short", files.WriteBytes("cut.tif", FirstHalf(tiff)), false },
        { "bitmap cut short", files.WriteBytes("cut.bmp", std::span(bitmapBytes).first(200)),
            false },
        { "run-length bitmap cut short", files.WriteBytes("rle-cut.bmp", RunLengthBitmap(6)),
            false },
        { "bitmap header promising more rows", files.WriteBytes("lying.bmp", tall), false },
        { "bitmap header of 30000 x 30000", files.WriteBytes("huge.bmp", huge), false },
        { "PNG header of 20000 x 20000",
            files.WriteBytes("huge.png", PngClaiming(png, 20000, 20000)), false },
        { "TIFF header of 20000 x 20000",
            files.WriteBytes("huge.tif", TiffClaiming(tiff, 20000, 20000)), false },
        { "bitmap file over the size limit", enormous, false },
    };
    for (const LOAD_CASE& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Loads) {
            QImage picture;
            ASSERT_NO_THROW(picture = LoadUploadPicture({ c.Path }));
            EXPECT_EQ(picture.size(), c.Size);
            if (c.Size == QSize(64, 48)) {
                const QColor got = picture.pixelColor(32, 24);
                EXPECT_NEAR(got.red(), colour.red(), 8);
                EXPECT_NEAR(got.green(), colour.green(), 8);
                EXPECT_NEAR(got.blue(), colour.blue(), 8);
            }
        } else {
            EXPECT_THROW(LoadUploadPicture({ c.Path }), std::runtime_error);
        }
    }
}

class UploadTest : public TProcedureTest {
protected:
    void SetUp() override
    {
        TProcedureTest::SetUp();
        State().SetProcedureTimings(ShortPauses());
        AddMicroscope();
        OpenMicroscopePort();
    }

    TPictureFiles files;
};

// Dark where the black bands are, light where the picture is, in the JPEG the device stored.
struct BAND_CASE {
    const char* Name;
    int Width, Height;
    bool AsJpeg;
    QRect Picture; // inside it the picture, outside it black
};

class UploadBandsTest : public UploadTest, public testing::WithParamInterface<BAND_CASE> { };

TEST_P(UploadBandsTest, DeviceStoresThePictureFittedOnBlack)
{
    const BAND_CASE& band = GetParam();
    const std::string path = files.WritePicture(
        "upload", band.Width, band.Height, band.AsJpeg ? TFileFormat::Jpeg : TFileFormat::Bitmap);
    bridge.AnswerOpenDialog({ path });

    RunToEnd(CMD_UPLOAD, std::chrono::seconds(60));

    ASSERT_TRUE(
        Microscope().WaitFor([&] { return Microscope().UploadsStored() == 1; }, GenerousDeadline));
    const std::vector<std::uint8_t> stored = Microscope().LastUpload();
    const std::vector<Bytes> headers = FramesReceived(MSG_PUT_PICTURE);
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_EQ(ReadU16LE(std::span(headers[0]).subspan(2)), stored.size());
    const QImage sent = JpegStreamToBitmap(stored);
    ASSERT_EQ(sent.size(), QSize(320, 240));
    // A few pixels in from each edge, clear of the JPEG's blur across the edge.
    const QRect inside = band.Picture.adjusted(8, 8, -8, -8);
    const QRect outside = band.Picture.adjusted(-8, -8, 8, 8);
    for (int y = 0; y < 240; y += 4) {
        for (int x = 0; x < 320; x += 4) {
            const int grey = qGray(sent.pixel(x, y));
            if (inside.contains(x, y)) {
                ASSERT_GT(grey, 230) << x << ", " << y;
            } else if (!outside.contains(x, y)) {
                ASSERT_LT(grey, 25) << x << ", " << y;
            }
        }
    }

    // After the box the catalogue is read again: the one picture the device holds is listed.
    char row[64];
    std::snprintf(row, sizeof row, "AddRow 00000001.jpg %08u 7", unsigned(stored.size()));
    const std::vector<std::string> calls = bridge.CallsBesidesProgress();
    EXPECT_EQ(calls,
        (std::vector<std::string> { "SetControlsBusy", "SetCameraButtonEnabled 0", "OpenDialog",
            "ShowOnMainView " + std::to_string(band.Width) + "x" + std::to_string(band.Height),
            "Box Message 87 0x40040 Message 12", "ClearRows", row, "SetControlsReady",
            "SetCameraButtonEnabled 1" }));
    EXPECT_EQ(bridge.LastShownPicture().size(), QSize(band.Width, band.Height));
    // From 0 up to 100 in steps, 100 once more with the box, then 0.
    const std::vector<int> progress = bridge.Progress();
    ASSERT_GE(progress.size(), 4u);
    EXPECT_EQ(progress.front(), 0);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end() - 1));
    EXPECT_EQ(
        std::vector<int>(progress.end() - 3, progress.end()), (std::vector<int> { 100, 100, 0 }));
}

INSTANTIATE_TEST_SUITE_P(Pictures, UploadBandsTest,
    testing::Values(
        BAND_CASE { "WideJpegBandsAboveAndBelow", 1000, 500, true, { 0, 40, 320, 160 } },
        BAND_CASE { "TallBitmapBandsLeftAndRight", 300, 600, false, { 100, 0, 120, 240 } },
        BAND_CASE { "FourByThreeFillsTheWhole", 640, 480, true, { 0, 0, 320, 240 } }),
    [](const testing::TestParamInfo<BAND_CASE>& info) { return std::string(info.param.Name); });

// 1000 bytes: the header F8 27 E8 03, then 31 pieces of 32 bytes and one of 8, each moving the
// bar to the share sent.
TEST_F(UploadTest, StreamGoesOutInPiecesWithTheProgress)
{
    const Bytes stream = Sequence(1000, 7);
    ASSERT_TRUE(SendUploadPicture(Host(), stream));
    ASSERT_TRUE(
        Microscope().WaitFor([&] { return Microscope().UploadsStored() == 1; }, GenerousDeadline));
    EXPECT_EQ(Microscope().LastUpload(), stream);
    EXPECT_EQ(FramesReceived(MSG_PUT_PICTURE), (std::vector<Bytes> { { 0xF8, 0x27, 0xE8, 0x03 } }));
    EXPECT_EQ(bridge.Progress(),
        (std::vector<int> { 0, 3, 6, 9, 12, 16, 19, 22, 25, 28, 32, 35, 38, 41, 44, 48, 51, 54, 57,
            60, 64, 67, 70, 73, 76, 80, 83, 86, 89, 92, 96, 99, 100, 100, 0 }));
}

// Once the device has said its memory is full, the upload stops after its header, now and in
// every later upload until a deletion clears the flag.
TEST_F(UploadTest, FullMemoryStopsTheUploadAfterItsHeader)
{
    struct FULL_CASE {
        const char* Name;
        bool DeviceRefuses; // else it stays silent, and the flag is still set from before
        std::vector<std::string> BoxesShown;
    } const cases[] = {
        { "the device answers the header", true, { "Box Message 87 0x40010 Memory full" } },
        { "the flag stays from an earlier refusal", false, {} },
    };
    const std::string path = files.WritePicture("upload.jpg", 320, 240, TFileFormat::Jpeg);
    Microscope().SetPictures(
        std::vector<STORED_PICTURE>(QuietSettings().Capacity, { 1, Sequence(10) }));
    Microscope().SkipAnswersTo(MSG_PUT_PICTURE);
    for (const FULL_CASE& c : cases) {
        SCOPED_TRACE(c.Name);
        bridge.ForgetCalls();
        Link().DeviceMemoryFull = !c.DeviceRefuses;
        Microscope().SetFault(TFault::SkipAnswer, c.DeviceRefuses ? 0 : FaultAlways);
        const std::size_t headersBefore = FramesReceived(MSG_PUT_PICTURE).size();
        bridge.AnswerOpenDialog({ path });

        RunToEnd(CMD_UPLOAD);

        EXPECT_EQ(FramesReceived(MSG_PUT_PICTURE).size(), headersBefore + 1);
        EXPECT_TRUE(FramesReceived(MSG_GET_CATALOGUE).empty()) << "nothing new to list";
        EXPECT_EQ(Microscope().UploadsStored(), 0u);
        EXPECT_TRUE(Link().DeviceMemoryFull.load());
        std::vector<std::string> expected { "SetControlsBusy", "SetCameraButtonEnabled 0",
            "OpenDialog", "ShowOnMainView 320x240" };
        expected.insert(expected.end(), c.BoxesShown.begin(), c.BoxesShown.end());
        expected.push_back("SetControlsReady");
        expected.push_back("SetCameraButtonEnabled 1");
        EXPECT_EQ(bridge.Calls(), expected);
    }
}

TEST_F(UploadTest, NothingIsSentWhenTheDialogIsCancelledOrTheFileCannotBeLoaded)
{
    struct REFUSED_CASE {
        const char* Name;
        OPEN_PICTURE_CHOICE Choice;
        std::string Box;
    } const cases[] = {
        { "cancelled", {}, "" },
        { "a file that is no picture", { files.WriteBytes("upload.jpg", Sequence(100, 1)) },
            "Box Message 87 0x40010 Message 11" },
    };
    for (const REFUSED_CASE& c : cases) {
        SCOPED_TRACE(c.Name);
        bridge.ForgetCalls();
        bridge.AnswerOpenDialog(c.Choice);
        RunToEnd(CMD_UPLOAD);
        EXPECT_EQ(bridge.Calls(), CallsAroundACancelledOrFailedLoad(c.Box));
        EXPECT_TRUE(ReceivedSoFar().empty());
    }
}

// The rows after an upload come from the catalogue read again: a picture downloaded before keeps
// its row and its bytes, the uploaded one gets a row of its own (its picture comes with the next
// download). A catalogue that does not come leaves the rows and the list as they were.
TEST_F(UploadTest, TheNewPictureGetsItsRowAndTheOthersKeepTheirPictures)
{
    const STORED_PICTURE earlier { MakePictureTag(1, 0x08), Sequence(300, 5) };
    Microscope().SetPictures({ earlier });
    const std::string path = files.WritePicture("upload.png", 64, 48, TFileFormat::Png);
    for (const bool catalogueComes : { true, false }) {
        SCOPED_TRACE(catalogueComes ? "the catalogue comes" : "no catalogue");
        Pictures().PictureList.Clear();
        Pictures().PictureList.Append(std::int32_t(earlier.Tag), earlier.Jpeg);
        Microscope().SkipAnswersTo(MSG_GET_CATALOGUE);
        Microscope().SetFault(TFault::SkipAnswer, catalogueComes ? 0 : FaultAlways);
        TProcedureTimings timings = ShortPauses();
        timings.Catalogue = std::chrono::milliseconds(100);
        State().SetProcedureTimings(timings);
        bridge.ForgetCalls();
        bridge.AnswerOpenDialog({ path });

        RunToEnd(CMD_UPLOAD);

        const std::vector<STORED_PICTURE> held = Microscope().Pictures();
        ASSERT_EQ(held.size(), catalogueComes ? 2u : 3u);
        std::vector<std::string> rows;
        for (const std::string& call : bridge.Calls())
            if (call.rfind("AddRow", 0) == 0 || call == "ClearRows")
                rows.push_back(call);
        if (!catalogueComes) {
            EXPECT_TRUE(rows.empty());
            ASSERT_EQ(Pictures().PictureList.GetCount(), 1);
            continue;
        }
        char added[64];
        std::snprintf(added, sizeof added, "AddRow %08u.jpg %08u 7",
            unsigned(PictureNumber(held[1].Tag)), unsigned(held[1].Jpeg.size()));
        EXPECT_EQ(rows,
            (std::vector<std::string> { "ClearRows", "AddRow 00000001.jpg 00000300 15", added }));
        ASSERT_EQ(Pictures().PictureList.GetCount(), 2);
        ASSERT_TRUE(Pictures().PictureList.StreamAt(0));
        EXPECT_EQ(*Pictures().PictureList.StreamAt(0), earlier.Jpeg);
        EXPECT_EQ(Pictures().PictureList.NumberAt(1), std::int32_t(held[1].Tag));
        EXPECT_FALSE(Pictures().PictureList.StreamAt(1));
    }
    Pictures().PictureList.Clear();
}

} // namespace
