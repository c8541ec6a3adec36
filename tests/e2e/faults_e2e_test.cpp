// SPDX-License-Identifier: GPL-3.0-or-later
// A misbehaving microscope and bad picture files, end to end: the real window against the virtual
// microscope's fault switches. Whatever goes wrong, nothing crashes or hangs, no picture is shown
// or saved under another one's name, the controls come back and the user is told in words.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>
#include <QTreeWidget>

#include <functional>
#include <string_view>

#include "commands/command_state.h"
#include "commands/commands.h"
#include "e2e_fixture.h"
#include "link/protocol.h"
#include "link/serial_port.h"
#include "pictures/hostile_jpeg.h"
#include "pictures/jpeg_conversion.h"
#include "pictures/overlays.h"
#include "pictures/picture_formats.h"
#include "pictures/picture_list.h"
#include "pictures/picture_saving.h"
#include "pictures/row_pictures.h"
#include "pictures/working_file.h"
#include "texts/languages.h"

namespace {

// Selects which check a fault case runs: CheckDownload or CheckLiveView.
enum class TActivity { Download, LiveView };

// A plain white picture encoded at quality 90; the upload cases use it, and JpegClaiming uses it
// as the base it edits.
std::vector<std::uint8_t> WhiteJpeg(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(Qt::white);
    return BitmapToJpegStream(picture, 90);
}

// Copies the bytes into a QByteArray. The size is cast to qsizetype.
QByteArray AsBytes(const std::vector<std::uint8_t>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

// A microscope that holds count pictures, made cheaply from three generated ones.
std::vector<STORED_PICTURE> ManyPictures(int count)
{
    // Picture i reuses the JPEG and zoom of generated picture i % 3 but is numbered i + 1. For
    // example, with count 64, picture 64 (i = 63) has the bytes of three[0]. Numbers are distinct,
    // but rows 0, 3, 6… share bytes, so a wrong row is caught by its file name.
    const std::vector<STORED_PICTURE> three = TMicroscopeModel::GeneratedPictures(3);
    std::vector<STORED_PICTURE> pictures;
    for (int i = 0; i < count; ++i) {
        const STORED_PICTURE& like = three[std::size_t(i) % three.size()];
        pictures.push_back({ MakePictureTag(std::uint32_t(i + 1), ZoomCode(like.Tag)), like.Jpeg });
    }
    return pictures;
}

struct DEVICE_FAULT_CASE {
    const char* Name;
    TActivity Activity;
    // Run once on the connected model, after the answerer is cleared and the timings are set, and
    // before the activity starts.
    std::function<void(TMicroscopeModel&)> Arm {};
    // How many pictures ManyPictures gives the model.
    int StoredPictures = 3;
    // Download: the rows listed, the rows whose picture never arrives and those whose picture
    // arrives but cannot be shown.
    int Rows = 3;
    // Row indices into the listed rows, counted from zero.
    std::vector<int> NeverArrive {};
    std::vector<int> CannotShow {};
    // Download: requests beyond one for each row (a picture asked for a second time).
    std::vector<std::uint32_t> Requests {};
    // Live view: the first frames, hit by the fault; later ones must still reach the view.
    std::uint32_t SpoiltFrames = 0;
    // How long a picture is awaited before it is asked for again; zero: the device's 5.1 s.
    std::chrono::milliseconds PictureWait {};
};

// Lets googletest print a case by its name.
void PrintTo(const DEVICE_FAULT_CASE& c, std::ostream* out)
{
    *out << c.Name;
}

class DeviceFaultEndToEndTest : public TEndToEndTest,
                                public testing::WithParamInterface<DEVICE_FAULT_CASE> {
protected:
    // The picture number of each MSG_GET_PICTURE, read as a little-endian 32-bit value from the
    // start of the payload, in the order received.
    std::vector<std::uint32_t> RequestedNumbers() const
    {
        std::vector<std::uint32_t> numbers;
        for (const HOST_MESSAGE& message : Received(MSG_GET_PICTURE))
            numbers.push_back(ReadU32LE(message.Payload));
        return numbers;
    }
    static bool Contains(const std::vector<int>& rows, int row)
    {
        return std::find(rows.begin(), rows.end(), row) != rows.end();
    }
    void CheckDownload(const std::vector<STORED_PICTURE>& pictures);
    void CheckLiveView();
};

// Clicks Download and waits up to 40 s for Download to come back together with at least one box.
// It then pumps events once more so that later boxes and rows land before the checks.
void DeviceFaultEndToEndTest::CheckDownload(const std::vector<STORED_PICTURE>& pictures)
{
    const DEVICE_FAULT_CASE& c = GetParam();
    Form().DownloadBtn->click();
    ASSERT_TRUE(
        PumpUntil([&] { return Form().DownloadBtn->isEnabled() && !answerer.Boxes().empty(); },
            std::chrono::seconds(40)))
        << "the download did not end";
    PumpEvents();

    ASSERT_EQ(Form().ListView1->topLevelItemCount(), c.Rows);
    // Starts from the case's extra requests and adds one per row. Both lists are sorted, so retry
    // order does not matter. For PictureNeverComes this gives {1} plus 1, 2, 3, i.e. {1, 1, 2, 3}.
    std::vector<std::uint32_t> expectedRequests = c.Requests;
    QStringList notShown;
    int arrived = 0;
    for (int row = 0; row < c.Rows; ++row) {
        SCOPED_TRACE(testing::Message() << "row " << row);
        const STORED_PICTURE& picture = pictures[std::size_t(row)];
        expectedRequests.push_back(PictureNumber(picture.Tag));
        EXPECT_EQ(Form().ListView1->topLevelItem(row)->text(0),
            QString::asprintf("%08u.jpg", PictureNumber(picture.Tag)));
        // A row has a picture exactly when it is not in NeverArrive. Its bytes are compared only
        // when it is also shown, since a CannotShow row holds bytes that could not be displayed.
        const std::optional<ROW_PICTURE> got = Scope().RowPicture(row);
        const bool shown = !Contains(c.NeverArrive, row) && !Contains(c.CannotShow, row);
        EXPECT_EQ(got.has_value(), !Contains(c.NeverArrive, row));
        if (got && shown) {
            EXPECT_EQ(*got->Stream, picture.Jpeg) << "another picture in this row";
        }
        // The working file exists only for shown pictures.
        EXPECT_EQ(QFile::exists(Pictures().WorkingPictureFile(picture.Tag)), shown);
        arrived += got ? 1 : 0;
        // Rows that cannot be shown are named by their listed text, e.g. "00000002.jpg", and later
        // joined with ", ".
        if (Contains(c.CannotShow, row))
            notShown << Form().ListView1->topLevelItem(row)->text(0);
    }
    std::sort(expectedRequests.begin(), expectedRequests.end());
    std::vector<std::uint32_t> requests = RequestedNumbers();
    std::sort(requests.begin(), requests.end());
    EXPECT_EQ(requests, expectedRequests);

    // PicturesNotShown, if any, must come before the closing box. The closing box is DownloadDone,
    // or DownloadIncomplete with the counts. For NLongerThanItsFrame that is arrived 2 of 3 rows.
    std::vector<QString> expectedBoxes;
    if (!notShown.isEmpty())
        expectedBoxes.push_back(
            LanguageMessage(TMessage::PicturesNotShown).arg(notShown.join(", ")));
    expectedBoxes.push_back(arrived == c.Rows
            ? LanguageMessage(TMessage::DownloadDone)
            : LanguageMessage(TMessage::DownloadIncomplete).arg(arrived).arg(c.Rows));
    EXPECT_EQ(answerer.BoxTexts(), expectedBoxes);
    EXPECT_EQ(Form().ProgressBar1->value(), 0);
    EXPECT_TRUE(Form().CameraBtn->isEnabled());
    EXPECT_TRUE(Form().UploadBtn->isEnabled());

    // Save All keeps every shown picture under its own name, and only those.
    const QString folder = ProfilePath() + QStringLiteral("/saved");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Cleared so that only boxes raised by Save All are checked. The folder dialog is answered
    // with the new folder.
    answerer.Clear();
    answerer.AnswerDialogs({ folder });
    Form().SaveAllBtn->click();
    PumpEvents();
    EXPECT_TRUE(answerer.BoxTexts().empty());
    for (int row = 0; row < c.Rows; ++row) {
        SCOPED_TRACE(testing::Message() << "row " << row);
        const std::uint32_t tag = pictures[std::size_t(row)].Tag;
        // A file is saved under a row's own name exactly when that row was shown.
        EXPECT_EQ(QFile::exists(folder + QLatin1Char('/') + PictureFileName(tag)),
            !Contains(c.NeverArrive, row) && !Contains(c.CannotShow, row));
    }
}

// Turns the camera on and waits until the current picture number exceeds SpoiltFrames + 2. With 3
// spoilt frames this waits for a number above 5.
void DeviceFaultEndToEndTest::CheckLiveView()
{
    const DEVICE_FAULT_CASE& c = GetParam();
    Form().CameraBtn->click();
    // Frames after the spoilt ones reach the main view: the stream went on.
    ASSERT_TRUE(PumpUntil([&] {
        return PictureNumber(Pictures().CurrentPictureTag.load()) > c.SpoiltFrames + 2;
    })) << "the live view stopped at frame "
        << PictureNumber(Pictures().CurrentPictureTag.load());
    // After CameraOff the device must stop streaming and Download must return; no box is expected
    // for live view.
    Form().CameraOff->click();
    ASSERT_TRUE(
        PumpUntil([&] { return !Microscope().Streaming() && Form().DownloadBtn->isEnabled(); }));
    EXPECT_TRUE(answerer.BoxTexts().empty());
    EXPECT_TRUE(Form().CameraBtn->isEnabled());
}

TEST_P(DeviceFaultEndToEndTest, NothingBreaksAndEveryPictureKeepsItsName)
{
    const DEVICE_FAULT_CASE& c = GetParam();
    const std::vector<STORED_PICTURE> pictures = ManyPictures(c.StoredPictures);
    StartMicroscope().SetPictures(pictures);
    ConnectThroughWindow();
    // Cleared so the Connected box from ConnectThroughWindow is not among the boxes checked.
    answerer.Clear();
    // A zero PictureWait leaves the procedure timings as they are.
    if (c.PictureWait.count() != 0) {
        TProcedureTimings timings;
        timings.Picture = c.PictureWait;
        State().SetProcedureTimings(timings);
    }
    // The fault is armed only after connecting, so the connect exchange runs unfaulted.
    c.Arm(Microscope());
    // The case's Activity picks the check.
    if (c.Activity == TActivity::Download)
        CheckDownload(pictures);
    else
        CheckLiveView();
}

// Cases fill only the fields they need. The defaults are 3 stored pictures and 3 rows, with every
// picture arriving and shown.
const DEVICE_FAULT_CASE DeviceFaults[] = {
    { .Name = "GarbageBeforeEveryDownloadFrame",
        .Activity = TActivity::Download,
        .Arm = [](TMicroscopeModel& m) { m.SetFault(TFault::Garbage, FaultAlways); } },
    { .Name = "CatalogueCountAboveItsEntries",
        .Activity = TActivity::Download,
        .Arm = [](TMicroscopeModel& m) { m.SetFault(TFault::CatalogueCountTooHigh, 1); } },
    { .Name = "CatalogueOfMoreThan64Entries",
        .Activity = TActivity::Download,
        .Arm = [](TMicroscopeModel& m) { m.SetFault(TFault::OversizedCatalogue, 1); },
        .StoredPictures = 64,
        .Rows = 64 },
    // Asked for twice, then given up: the one case that waits out the picture time-outs, here
    // shortened.
    { .Name = "PictureNeverComes",
        .Activity = TActivity::Download,
        .Arm =
            [](TMicroscopeModel& m) {
                // With these two, picture 1 must be requested twice (Requests {1}) and row 0 must
                // stay empty.
                m.SkipAnswersTo(MSG_GET_PICTURE);
                m.SetFault(TFault::SkipAnswer, 2);
            },
        .NeverArrive = { 0 },
        .Requests = { 1 },
        .PictureWait = std::chrono::seconds(1) },
    // 36 KB that would take 768 MiB to decode: refused in words, the others shown.
    { .Name = "PictureNeedingMoreMemoryThanAllowed",
        .Activity = TActivity::Download,
        .Arm =
            [](TMicroscopeModel& m) {
                // Reads the model's pictures after SetPictures, swaps the second for the hostile
                // JPEG and stores them back, so row 1 arrives but cannot be shown.
                std::vector<STORED_PICTURE> pictures = m.Pictures();
                pictures[1].Jpeg = HostileProgressiveJpeg();
                m.SetPictures(pictures);
            },
        .CannotShow = { 1 } },
    { .Name = "NLongerThanItsFrame",
        .Activity = TActivity::Download,
        .Arm = [](TMicroscopeModel& m) { m.SetFault(TFault::LengthTooLong, 1); },
        .NeverArrive = { 0 } },
    { .Name = "NShorterThanItsFrame",
        .Activity = TActivity::Download,
        .Arm = [](TMicroscopeModel& m) { m.SetFault(TFault::LengthTooShort, 1); },
        .CannotShow = { 0 } },
    { .Name = "PictureNotAJpeg",
        .Activity = TActivity::Download,
        .Arm = [](TMicroscopeModel& m) { m.SetFault(TFault::CorruptJpeg, 1); },
        .CannotShow = { 0 } },
    { .Name = "GarbageBeforeEveryLiveFrame",
        .Activity = TActivity::LiveView,
        .Arm = [](TMicroscopeModel& m) { m.SetFault(TFault::Garbage, FaultAlways); } },
    { .Name = "LiveFramesNotAJpeg",
        .Activity = TActivity::LiveView,
        .Arm = [](TMicroscopeModel& m) { m.SetFault(TFault::CorruptJpeg, 3); },
        .SpoiltFrames = 3 },
    { .Name = "LiveFramesNLongerThanTheirFrame",
        .Activity = TActivity::LiveView,
        .Arm = [](TMicroscopeModel& m) { m.SetFault(TFault::LengthTooLong, 3); },
        .SpoiltFrames = 3 },
    { .Name = "LiveFramesNShorterThanTheirFrame",
        .Activity = TActivity::LiveView,
        .Arm = [](TMicroscopeModel& m) { m.SetFault(TFault::LengthTooShort, 3); },
        .SpoiltFrames = 3 },
};

// Each test is named after its case's Name.
INSTANTIATE_TEST_SUITE_P(Microscope, DeviceFaultEndToEndTest, testing::ValuesIn(DeviceFaults),
    [](const testing::TestParamInfo<DEVICE_FAULT_CASE>& info) { return info.param.Name; });

// Picture files the user may pick for an upload, read as what their bytes are.
struct UPLOAD_FILE_CASE {
    const char* Name;
    const char* FileName;
    std::function<QByteArray()> Content;
    // True only for the six files expected to decode.
    bool Sent; // a sound upload; otherwise message 11 and nothing sent
};

// Takes a 16 x 16 white JPEG and overwrites its baseline start-of-frame size. The bytes after FF
// C0 are the length at +2/+3, precision at +4, height at +5/+6 and width at +7/+8, all big-endian.
// For example, 20000 is 0x4E20, written as 0x4E then 0x20.
QByteArray JpegClaiming(int width, int height)
{
    QByteArray jpeg = AsBytes(WhiteJpeg(16, 16));
    // The start-of-frame segment: FF C0, length, precision, then height and width.
    const qsizetype frame = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    // Without a baseline frame marker the case gets an empty array.
    if (frame < 0)
        return {};
    jpeg[frame + 5] = char(height >> 8);
    jpeg[frame + 6] = char(height);
    jpeg[frame + 7] = char(width >> 8);
    jpeg[frame + 8] = char(width);
    return jpeg;
}

// A 24-bit bitmap whose header promises width x height but whose file ends after one row.
QByteArray BitmapWithOneRowOf(int width, int height)
{
    // BMP rows are padded to a multiple of 4 bytes. For example, width 1 gives 3 bytes, rounded to
    // 4; width 640 gives 1920, already aligned.
    const int rowBytes = (width * 3 + 3) / 4 * 4;
    // The buffer holds the 14-byte file header, the 40-byte info header and one row only.
    QByteArray bmp(14 + 40 + rowBytes, '\0');
    // Writes value little-endian at the given offset.
    auto put32 = [&](int at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bmp[at + i] = char(value >> (8 * i));
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    // The file size field claims every row. For 640 x 480 that is 54 + 1920 * 480 = 921654, while
    // the buffer holds 1974 bytes.
    put32(2, std::uint32_t(14 + 40 + rowBytes * height));
    // Pixel data starts right after the two headers, at 54.
    put32(10, 14 + 40);
    put32(14, 40);
    put32(18, std::uint32_t(width));
    put32(22, std::uint32_t(height));
    // Planes at offset 26 is 1, bits per pixel at offset 28 is 24, and the compression field stays
    // zero.
    bmp[26] = 1;
    bmp[28] = 24;
    return bmp;
}

// A white square in a format Qt writes (PNG, BMP) or as the program writes a TIFF.
QByteArray WhiteSquare(const char* format)
{
    QImage picture(30, 30, QImage::Format_RGB32);
    picture.fill(Qt::white);
    // TIFF goes through PictureToTiff with an empty second argument; the other formats go through
    // QImage::save into an in-memory buffer.
    if (std::string_view(format) == "TIFF")
        return AsBytes(PictureToTiff(picture, {}));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, format);
    return bytes;
}

void PrintTo(const UPLOAD_FILE_CASE& c, std::ostream* out)
{
    *out << c.Name;
}

class UploadFileEndToEndTest : public TEndToEndTest,
                               public testing::WithParamInterface<UPLOAD_FILE_CASE> { };

TEST_P(UploadFileEndToEndTest, IsSentWholeOrRefusedInWords)
{
    const UPLOAD_FILE_CASE& c = GetParam();
    StartMicroscope().SetPictures(TMicroscopeModel::GeneratedPictures(3));
    ConnectThroughWindow();
    answerer.Clear();
    const QString path = ProfilePath() + QLatin1Char('/') + QLatin1String(c.FileName);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.Content());
    }
    // The file dialog opened by Upload is answered with this path.
    answerer.AnswerDialogs({ path });
    Form().UploadBtn->click();
    // Waits up to 30 s for a box and for Upload to be usable again, then pumps once more.
    ASSERT_TRUE(
        PumpUntil([&] { return !answerer.Boxes().empty() && Form().UploadBtn->isEnabled(); },
            std::chrono::seconds(30)))
        << "the upload did not end";
    PumpEvents();
    if (c.Sent) {
        EXPECT_EQ(
            answerer.BoxTexts(), std::vector<QString> { LanguageMessage(TMessage::UploadSent) });
        // The window's box can come before the device has stored the picture, so the device side
        // is awaited.
        ASSERT_TRUE(Microscope().WaitFor(
            [&] { return Microscope().UploadsStored() == 1; }, GenerousDeadline));
        const QImage sent = JpegStreamToBitmap(Microscope().LastUpload());
        // The 30 x 30 square is scaled to 240 high and centred in 320 x 240, leaving (320 - 240) /
        // 2 = 40 black columns each side. So x = 10 and x = 310 fall in the bars and x = 160 falls
        // in the square.
        ASSERT_EQ(sent.size(), QSize(320, 240));
        // The white square fills a centred 240 x 240 square, black on either side.
        EXPECT_GT(qGray(sent.pixel(160, 120)), 230);
        EXPECT_LT(qGray(sent.pixel(10, 120)), 25);
        EXPECT_LT(qGray(sent.pixel(310, 120)), 25);
        // The list shows the new picture beside the three without another download.
        ASSERT_TRUE(PumpUntil([this] { return Form().ListView1->topLevelItemCount() == 4; }));
        const std::vector<STORED_PICTURE> held = Microscope().Pictures();
        ASSERT_EQ(held.size(), 4u);
        EXPECT_EQ(Form().ListView1->topLevelItem(3)->text(0),
            QString::asprintf("%08u.jpg", unsigned(PictureNumber(held[3].Tag))));
        EXPECT_EQ(Pictures().PictureList.GetCount(), 4);
    } else {
        // A refused file sends no MSG_PUT_PICTURE. The list stays empty because this test never
        // downloaded.
        EXPECT_EQ(answerer.BoxTexts(),
            std::vector<QString> { LanguageMessage(TMessage::UploadFileUnreadable) });
        EXPECT_TRUE(Received(MSG_PUT_PICTURE).empty());
        EXPECT_EQ(Form().ListView1->topLevelItemCount(), 0);
    }
    EXPECT_TRUE(Form().DownloadBtn->isEnabled());
    EXPECT_TRUE(Form().CameraBtn->isEnabled());
    EXPECT_EQ(Form().ProgressBar1->value(), 0);
}

const UPLOAD_FILE_CASE UploadFiles[] = {
    { "OnePixelJpg", "one.jpg", [] { return AsBytes(WhiteJpeg(1, 1)); }, true },
    { "Jpeg", "square.jpeg", [] { return AsBytes(WhiteJpeg(30, 30)); }, true },
    { "Png", "square.png", [] { return WhiteSquare("PNG"); }, true },
    { "Tif", "square.tif", [] { return WhiteSquare("TIFF"); }, true },
    { "Bmp", "square.bmp", [] { return WhiteSquare("BMP"); }, true },
    // Named wrongly: read as what it is.
    { "PngNamedJpg", "png.jpg", [] { return WhiteSquare("PNG"); }, true },
    { "Empty", "empty.jpg", [] { return QByteArray(); }, false },
    { "TextNamedPng", "notes.png", [] { return QByteArray(300, 'a'); }, false },
    { "TruncatedJpeg", "half.jpg",
        [] {
            const QByteArray whole = AsBytes(WhiteJpeg(200, 150));
            return whole.left(whole.size() / 2);
        },
        false },
    { "TruncatedTif", "half.tif",
        [] {
            const QByteArray whole = WhiteSquare("TIFF");
            return whole.left(whole.size() / 2);
        },
        false },
    { "JpegClaiming20000By20000", "huge.jpg", [] { return JpegClaiming(20000, 20000); }, false },
    { "JpegClaiming8192By8192", "big.jpg", [] { return JpegClaiming(8192, 8192); }, false },
    { "ProgressiveJpegOf8192By8192InFourChannels", "hostile.jpg",
        [] { return AsBytes(HostileProgressiveJpeg()); }, false },
    { "BitmapHeaderLies", "lies.bmp", [] { return BitmapWithOneRowOf(640, 480); }, false },
};

INSTANTIATE_TEST_SUITE_P(Files, UploadFileEndToEndTest, testing::ValuesIn(UploadFiles),
    [](const testing::TestParamInfo<UPLOAD_FILE_CASE>& info) { return info.param.Name; });

class StoredPicturesFaultEndToEndTest : public TEndToEndTest {
protected:
    // Samples every 8th pixel in both directions; any gray above 10 means not black. A null pixmap
    // skips the loops and counts as not black.
    bool ViewIsBlack()
    {
        const QImage view = Form().Image4->pixmap().toImage();
        for (int y = 0; y < view.height(); y += 8)
            for (int x = 0; x < view.width(); x += 8)
                if (qGray(view.pixel(x, y)) > 10)
                    return false;
        return !view.isNull();
    }
};

// The cable pulled while the picture's pieces go out.
TEST_F(StoredPicturesFaultEndToEndTest, HangUpDuringAnUploadIsSaidOnceAndConnectWorksAgain)
{
    const std::vector<STORED_PICTURE> pictures = TMicroscopeModel::GeneratedPictures(3);
    StartMicroscope().SetPictures(pictures);
    ConnectThroughWindow();
    const QString path = ProfilePath() + QStringLiteral("/upload.jpg");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Noise keeps the JPEG large, so its pieces take a few seconds.
        QImage picture(320, 240, QImage::Format_RGB32);
        // Per-pixel noise keeps the JPEG from compressing small.
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(
                    x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (y * 53) % 256));
        file.write(AsBytes(BitmapToJpegStream(picture, 90)));
    }
    answerer.AnswerDialogs({ path });
    Form().UploadBtn->click();
    // Waits for the progress bar to reach 5, so the hang-up lands while pieces are still going
    // out.
    ASSERT_TRUE(PumpUntil([&] { return Form().ProgressBar1->value() >= 5; }));
    Microscope().HangUpNow();

    // Waits up to 4 s for the loss to be reported.
    ASSERT_TRUE(PumpUntil([this] { return BoxCount(LanguageMessage(TMessage::Disconnected)) > 0; },
        std::chrono::seconds(4)))
        << "the lost microscope was not reported";
    PumpEvents();
    EXPECT_FALSE(Link().PortOpen.load());
    EXPECT_FALSE(Form().Connected());
    EXPECT_TRUE(Form().ConnectBtn->isEnabled());
    // Device commands must be off while Connect stays on.
    for (QToolButton* device : { Form().DownloadBtn, Form().UploadBtn, Form().CameraBtn })
        EXPECT_FALSE(device->isEnabled()) << device->objectName().toStdString();
    EXPECT_FALSE(BoxSeen(LanguageMessage(TMessage::UploadSent)));
    EXPECT_EQ(Form().ProgressBar1->value(), 0);
    EXPECT_EQ(BoxCount(LanguageMessage(TMessage::Disconnected)), 1);
    // The device stored no part of the interrupted upload.
    EXPECT_EQ(Microscope().UploadsStored(), 0u);

    ExpectOneConnectWorksAgain(pictures);
}

// Neither DelBtn nor the popup's Delete can act without a selected row, and they are off: not
// before any row was chosen, and not after the chosen one has been deleted.
TEST_F(StoredPicturesFaultEndToEndTest, DeleteWithNothingSelectedDoesNothing)
{
    const std::vector<STORED_PICTURE> pictures = TMicroscopeModel::GeneratedPictures(3);
    StartMicroscope().SetPictures(pictures);
    ConnectThroughWindow();
    DownloadThroughWindow();
    answerer.Clear();
    // Tries both entry points with no selection. Each attempt waits for PendingCommand to drop to
    // zero, then checks that no box came, the row counts are unchanged and both delete controls
    // are off.
    const auto deleteWithNothingSelected = [&](int rows) {
        for (const bool popup : { false, true }) {
            SCOPED_TRACE(popup ? "Delete1" : "DelBtn");
            EXPECT_TRUE(Form().ListView1->selectedItems().isEmpty());
            if (popup)
                Form().Delete1->trigger();
            else
                Form().DelBtn->click();
            ASSERT_TRUE(PumpUntil([this] { return State().PendingCommand.load() == 0; }));
            PumpEvents();
            EXPECT_TRUE(answerer.BoxTexts().empty());
            EXPECT_EQ(Form().ListView1->topLevelItemCount(), rows);
            EXPECT_EQ(Pictures().PictureList.GetCount(), rows);
            EXPECT_FALSE(Form().DelBtn->isEnabled());
            EXPECT_FALSE(Form().Delete1->isEnabled());
        }
    };
    deleteWithNothingSelected(3);
    // No delete reached the device.
    EXPECT_TRUE(Received(MSG_DELETE_PICTURE).empty());

    // The second picture chosen and on show, then deleted: no other row takes its place.
    QTreeWidgetItem* second = Form().ListView1->topLevelItem(1);
    // Setting the current item and emitting itemClicked together act as a click, putting the
    // second picture on show.
    Form().ListView1->setCurrentItem(second);
    emit Form().ListView1->itemClicked(second, 0);
    ASSERT_FALSE(ViewIsBlack());
    Form().DelBtn->click();
    ASSERT_TRUE(PumpUntil([&] { return Form().ListView1->topLevelItemCount() == 2; }));
    ASSERT_TRUE(PumpUntil([this] { return State().PendingCommand.load() == 0; }));
    // The deletes sent so far are recorded, so the attempts with nothing selected must add none.
    const std::size_t deletesSent = Received(MSG_DELETE_PICTURE).size();
    answerer.Clear();
    EXPECT_TRUE(ViewIsBlack()) << "the deleted picture is still on show";
    deleteWithNothingSelected(2);
    EXPECT_EQ(Received(MSG_DELETE_PICTURE).size(), deletesSent);
    // The device keeps the two pictures that were not deleted.
    EXPECT_EQ(Microscope().Pictures().size(), 2u);
}

} // namespace
