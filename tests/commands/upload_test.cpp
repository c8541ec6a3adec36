// Uploading a picture file: which loader the filter picks, files that
// cannot be loaded, the pieces and progress on the wire, and a device whose memory is full.
#include <filesystem>
#include <fstream>

#include <QPainter>

#include "commands/command_state.h"
#include "commands/commands.h"
#include "commands/upload.h"
#include "link/shared_flags.h"
#include "pictures/jpeg_conversion.h"
#include "pictures/picture_file.h"
#include "procedure_fixture.h"

namespace {

constexpr int BitmapFilterIndex = 2;

const std::vector<std::string> CallsAroundACancelledOrFailedLoad(const std::string& box)
{
    std::vector<std::string> calls { "SetControlsBusy", "SetCameraButtonEnabled 0", "OpenDialog" };
    if (!box.empty())
        calls.push_back(box);
    calls.push_back("SetControlsReady");
    calls.push_back("SetCameraButtonEnabled 1");
    return calls;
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

    // A white picture, saved as JPEG or BMP whatever the name says.
    std::string WritePicture(const std::string& name, int width, int height, bool asJpeg)
    {
        QImage picture(width, height, QImage::Format_RGB32);
        picture.fill(Qt::white);
        if (asJpeg)
            return WriteBytes(name, BitmapToJpegStream(picture, 90));
        EXPECT_TRUE(picture.save(QString::fromStdString(Path(name)), "BMP"));
        return Path(name);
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

// The filter index decides how the file is read, never its name; a file that cannot be read
// as that kind, is too large, or promises more than it holds is refused.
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

TEST(UploadPictureFile, LoaderFollowsTheFilterAndRefusesBadFiles)
{
    TPictureFiles files;
    const std::string jpeg = files.WritePicture("picture.jpg", 64, 48, true);
    const std::string bitmap = files.WritePicture("picture.bmp", 64, 48, false);
    const std::string bitmapNamedJpeg = files.WritePicture("bitmap.jpg", 64, 48, false);
    const std::string jpegNamedBitmap = files.WritePicture("jpeg.bmp", 64, 48, true);
    // Just above the pixels decoded whole: one eighth still covers 320 x 240.
    const std::string largeJpeg = files.WritePicture("large.jpg", 2560, 1920, true);
    const std::string empty = files.WriteBytes("empty.bmp", {});

    std::vector<std::uint8_t> bitmapBytes = files.ReadBytes(bitmap);
    std::vector<std::uint8_t> cut(bitmapBytes.begin(), bitmapBytes.begin() + 200);
    const std::string truncatedBitmap = files.WriteBytes("cut.bmp", cut);
    std::vector<std::uint8_t> tall = bitmapBytes;
    WriteU32LE(std::span(tall).subspan(22), 480); // 48 rows in the file, 480 promised
    const std::string lyingBitmap = files.WriteBytes("lying.bmp", tall);
    std::vector<std::uint8_t> huge = bitmapBytes;
    WriteU32LE(std::span(huge).subspan(18), 30000);
    WriteU32LE(std::span(huge).subspan(22), 30000);
    const std::string hugeHeader = files.WriteBytes("huge.bmp", huge);
    std::vector<std::uint8_t> topDown = bitmapBytes;
    WriteU32LE(std::span(topDown).subspan(22), std::uint32_t(-48));
    const std::string topDownBitmap = files.WriteBytes("topdown.bmp", topDown);

    std::vector<std::uint8_t> jpegBytes = files.ReadBytes(jpeg);
    jpegBytes.resize(jpegBytes.size() / 2);
    const std::string truncatedJpeg = files.WriteBytes("cut.jpg", jpegBytes);
    const std::string enormous = files.Path("enormous.bmp");
    {
        std::ofstream out(enormous, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bitmapBytes.data()), 54);
    }
    std::filesystem::resize_file(enormous, BitmapFileMaxBytes + 1); // sparse: cheap
    const std::string runLength = files.WriteBytes("rle.bmp", RunLengthBitmap(10));
    const std::string runLengthCut = files.WriteBytes("rle-cut.bmp", RunLengthBitmap(6));

    struct LOAD_CASE {
        const char* Name;
        std::string Path;
        int FilterIndex;
        bool Loads;
        QSize Size = { 64, 48 };
    } const cases[] = {
        { "JPEG with the JPEG filter", jpeg, JpegFilterIndex, true },
        { "bitmap with the bitmap filter", bitmap, BitmapFilterIndex, true },
        { "bitmap named .jpg, bitmap filter", bitmapNamedJpeg, BitmapFilterIndex, true },
        { "JPEG named .bmp, JPEG filter", jpegNamedBitmap, JpegFilterIndex, true },
        { "large JPEG, reduced while it is decoded", largeJpeg, JpegFilterIndex, true,
            { 320, 240 } },
        { "top-down bitmap", topDownBitmap, BitmapFilterIndex, true },
        { "run-length bitmap", runLength, BitmapFilterIndex, true, { 4, 2 } },
        { "run-length bitmap cut short", runLengthCut, BitmapFilterIndex, false },
        { "JPEG with the bitmap filter", jpeg, BitmapFilterIndex, false },
        { "bitmap with the JPEG filter", bitmap, JpegFilterIndex, false },
        { "missing file", files.Path("none.bmp"), BitmapFilterIndex, false },
        { "missing JPEG", files.Path("none.jpg"), JpegFilterIndex, false },
        { "empty file", empty, BitmapFilterIndex, false },
        { "bitmap cut short", truncatedBitmap, BitmapFilterIndex, false },
        { "bitmap header promising more rows", lyingBitmap, BitmapFilterIndex, false },
        { "bitmap header of 30000 x 30000", hugeHeader, BitmapFilterIndex, false },
        { "bitmap file over the size limit", enormous, BitmapFilterIndex, false },
        { "JPEG cut short", truncatedJpeg, JpegFilterIndex, false },
        { "a folder", files.folder, BitmapFilterIndex, false },
    };
    for (const LOAD_CASE& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Loads) {
            QImage picture;
            ASSERT_NO_THROW(picture = LoadUploadPicture({ c.Path, c.FilterIndex }));
            EXPECT_EQ(picture.size(), c.Size);
        } else {
            EXPECT_THROW(LoadUploadPicture({ c.Path, c.FilterIndex }), std::runtime_error);
        }
    }
}

class UploadTest : public TProcedureTest {
protected:
    void SetUp() override
    {
        TProcedureTest::SetUp();
        SetProcedureTimings(ShortPauses());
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
    const std::string path = files.WritePicture("upload", band.Width, band.Height, band.AsJpeg);
    bridge.AnswerOpenDialog({ path, band.AsJpeg ? JpegFilterIndex : BitmapFilterIndex });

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

    const std::vector<std::string> calls = bridge.CallsBesidesProgress();
    EXPECT_EQ(calls,
        (std::vector<std::string> { "SetControlsBusy", "SetCameraButtonEnabled 0", "OpenDialog",
            "ShowOnMainView " + std::to_string(band.Width) + "x" + std::to_string(band.Height),
            "Box Message 87 0x40040 Message 12", "SetControlsReady", "SetCameraButtonEnabled 1" }));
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
    ASSERT_TRUE(SendUploadPicture(stream));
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
    const std::string path = files.WritePicture("upload.jpg", 320, 240, true);
    Microscope().SetPictures(
        std::vector<STORED_PICTURE>(QuietSettings().Capacity, { 1, Sequence(10) }));
    Microscope().SkipAnswersTo(MSG_PUT_PICTURE);
    for (const FULL_CASE& c : cases) {
        SCOPED_TRACE(c.Name);
        bridge.ForgetCalls();
        DeviceMemoryFull = !c.DeviceRefuses;
        Microscope().SetFault(TFault::SkipAnswer, c.DeviceRefuses ? 0 : FaultAlways);
        const std::size_t headersBefore = FramesReceived(MSG_PUT_PICTURE).size();
        bridge.AnswerOpenDialog({ path, JpegFilterIndex });

        RunToEnd(CMD_UPLOAD);

        EXPECT_EQ(FramesReceived(MSG_PUT_PICTURE).size(), headersBefore + 1);
        EXPECT_EQ(Microscope().UploadsStored(), 0u);
        EXPECT_TRUE(DeviceMemoryFull.load());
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
        { "a JPEG picked with the bitmap filter",
            { files.WritePicture("upload.jpg", 320, 240, true), BitmapFilterIndex },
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

} // namespace
