// SPDX-License-Identifier: GPL-3.0-or-later
// Two microscope objects in one process, each connected to a virtual microscope of its own: one
// streams its live view while the other downloads, and each sees only its own device's frames,
// catalogue, pictures, boxes and working files.
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "com_devices.h"
#include "commands/commands.h"
#include "commands/download.h"
#include "commands/microscope.h"
#include "link_fixture.h"
#include "pictures/jpeg_conversion.h"
#include "procedure_fixture.h"
#include "recording_ui_bridge.h"
#include "texts/languages.h"

namespace {

// Pictures 1 to 3 in one flat colour: both devices number theirs alike, so only the colour tells
// whose a picture or a working file is.
std::vector<STORED_PICTURE> FlatPictures(QColor colour)
{
    std::vector<STORED_PICTURE> pictures;
    for (std::uint32_t number = 1; number <= 3; ++number) {
        QImage picture(320, 240, QImage::Format_RGB32);
        picture.fill(colour);
        pictures.push_back({ MakePictureTag(number, 0x04), BitmapToJpegStream(picture, 60) });
    }
    return pictures;
}

bool Near(QRgb pixel, QColor colour)
{
    return std::abs(qRed(pixel) - colour.red()) < 40
        && std::abs(qGreen(pixel) - colour.green()) < 40
        && std::abs(qBlue(pixel) - colour.blue()) < 40;
}

// Waits for condition while the UI thread's queued calls (the microscopes' signals) run.
bool PumpUntil(const std::function<bool()>& condition)
{
    return WaitUntil([&] {
        QCoreApplication::processEvents();
        return condition();
    });
}

bool HasCallStarting(const std::vector<std::string>& calls, const std::string& start)
{
    return std::any_of(calls.begin(), calls.end(),
        [&start](const std::string& call) { return call.rfind(start, 0) == 0; });
}

std::vector<std::string> RowsAdded(const TRecordingUiBridge& bridge)
{
    std::vector<std::string> rows;
    for (const std::string& call : bridge.Calls())
        if (call.rfind("AddRow ", 0) == 0)
            rows.push_back(call);
    return rows;
}

std::size_t Requests(const TMicroscopeModel& device, std::uint8_t code)
{
    return device.CountReceived(code);
}

// One microscope object as a window would hold it, with its own bridge and signal counts.
struct TMicroscopeUnderTest {
    explicit TMicroscopeUnderTest(const QString& copyFolder)
    {
        Object.SetWorkingFolder(copyFolder);
        QObject::connect(&Object, &TMicroscope::FrameReady, [this] { ++FramesSignalled; });
        Object.Start();
    }

    // Connects through the scan, as Connect does: the first port whose device answers and that
    // no one else holds.
    void Connect()
    {
        Object.Post(CMD_CONNECT);
        ASSERT_TRUE(WaitUntil([this] { return HasCallStarting(Bridge.Calls(), "SetConnected 1"); }))
            << "no connection";
        ASSERT_TRUE(WaitUntil([this] { return Object.CommandIdle(); }));
    }

    std::uint32_t LiveFrameNumber() const
    {
        return PictureNumber(Object.Pictures().CurrentPictureTag.load());
    }

    TRecordingUiBridge Bridge;
    TMicroscope Object { Bridge };
    std::atomic<int> FramesSignalled { 0 };
};

class TwoMicroscopesTest : public testing::Test {
protected:
    void SetUp() override
    {
        UseNumberedMessages();
        std::string folderTemplate
            = (std::filesystem::temp_directory_path() / "loupex-two-XXXXXX").string();
        ASSERT_NE(::mkdtemp(folderTemplate.data()), nullptr) << std::strerror(errno);
        folder_ = folderTemplate;
        ASSERT_EQ(::setenv("LOUPEX_COM_PATTERN", (folder_ + "/COM%u").c_str(), 1), 0);
        // The running copy's working folder, which both microscopes' folders go into.
        copyFolder_ = QString::fromStdString(folder_ + "/copy");
        std::filesystem::create_directory(copyFolder_.toStdString());
    }
    void TearDown() override
    {
        devices_.Clear();
        ::unsetenv("LOUPEX_COM_PATTERN");
        std::filesystem::remove_all(folder_);
    }

    // A virtual microscope at COM<port>, without pings of its own.
    TMicroscopeModel& AddDevice(
        std::uint8_t port, std::vector<STORED_PICTURE> pictures, TComDevices::TPace pace)
    {
        MICROSCOPE_SETTINGS settings;
        settings.PingEvery = SimClock::duration::zero();
        settings.FrameRate = 25;
        TMicroscopeModel& device = devices_.AddMicroscope(
            folder_ + "/COM" + std::to_string(port), std::move(settings), pace);
        device.SetPictures(std::move(pictures));
        return device;
    }

    const QString& CopyFolder() const { return copyFolder_; }

private:
    std::string folder_;
    QString copyFolder_;
    TComDevices devices_;
};

TEST_F(TwoMicroscopesTest, OneStreamsWhileTheOtherDownloadsEachFromItsOwnDevice)
{
    const std::vector<STORED_PICTURE> redPictures = FlatPictures(Qt::red);
    const std::vector<STORED_PICTURE> bluePictures = FlatPictures(Qt::blue);
    TMicroscopeModel& redDevice = AddDevice(3, redPictures, TComDevices::TPace::Fast);
    // At the real line's pace, so the download lasts while the other's frames come.
    TMicroscopeModel& blueDevice = AddDevice(5, bluePictures, TComDevices::TPace::RealLine);

    TMicroscopeUnderTest streaming(CopyFolder());
    TMicroscopeUnderTest downloading(CopyFolder());
    // The first takes COM3; the second finds it held and goes on to COM5.
    ASSERT_NO_FATAL_FAILURE(streaming.Connect());
    ASSERT_NO_FATAL_FAILURE(downloading.Connect());
    // MSG_CONNECT is the last thing written: the paced device may still be reading it.
    ASSERT_TRUE(WaitUntil([&redDevice] { return redDevice.Connected(); }));
    ASSERT_TRUE(WaitUntil([&blueDevice] { return blueDevice.Connected(); }));
    for (TMicroscopeUnderTest* scope : { &streaming, &downloading })
        EXPECT_EQ(scope->Bridge.CallsBesidesProgress(),
            (std::vector<std::string> {
                "Box Message 87 0x40040 Message 14", "SetConnected 1", "SetControlsReady" }));
    EXPECT_NE(
        streaming.Object.Pictures().Folder.Path(), downloading.Object.Pictures().Folder.Path());

    // A key of the streaming one reaches its device only: its frames carry a zoom of their own.
    streaming.Object.Post(CMD_KEY_ZOOM_IN);
    ASSERT_TRUE(WaitUntil([&] { return redDevice.ZoomCode() != blueDevice.ZoomCode(); }));
    ASSERT_TRUE(WaitUntil([&] { return streaming.Object.CommandIdle(); }));
    streaming.Object.StartLiveView();
    ASSERT_TRUE(PumpUntil([&] { return streaming.LiveFrameNumber() >= 3; }));

    const std::uint32_t framesBefore = streaming.LiveFrameNumber();
    downloading.Object.StartDownload();
    ASSERT_TRUE(WaitUntil([&] { return downloading.Object.TakeDownloadDone(); }))
        << "the download did not end";
    const std::uint32_t framesAfter = streaming.LiveFrameNumber();
    ASSERT_TRUE(PumpUntil([&] { return streaming.FramesSignalled.load() > 0; }));
    streaming.Object.StopLiveView();
    ASSERT_TRUE(WaitUntil([&] { return !redDevice.Streaming(); }));
    ASSERT_TRUE(WaitUntil([&] { return streaming.Object.CommandIdle(); }));

    // The live view went on all through the download, with the streaming device's frames alone.
    EXPECT_GE(framesAfter, framesBefore + 3) << "frames stopped while the other downloaded";
    EXPECT_EQ(ZoomCode(streaming.Object.Pictures().CurrentPictureTag.load()), redDevice.ZoomCode());
    EXPECT_EQ(blueDevice.FramesSent(), 0u);
    EXPECT_EQ(Requests(blueDevice, MSG_STREAM_START), 0u);
    EXPECT_EQ(Requests(redDevice, MSG_GET_CATALOGUE), 0u);
    EXPECT_EQ(Requests(redDevice, MSG_GET_PICTURE), 0u);
    // The downloading one showed no frame and was told of none.
    EXPECT_EQ(downloading.Object.Pictures().CurrentPictureTag.load(), 0u);
    EXPECT_EQ(downloading.Object.Pictures().Frames.FrameWriteIndex.load(), 1);
    EXPECT_EQ(downloading.FramesSignalled.load(), 0);

    // Its catalogue and pictures are its device's, in its list and its rows only.
    std::vector<std::string> blueRows;
    for (const STORED_PICTURE& picture : bluePictures) {
        const CATALOGUE_ROW row = CatalogueRow({ picture.Tag, std::uint32_t(picture.Jpeg.size()) });
        blueRows.push_back("AddRow " + row.Name + " " + row.Size + " " + row.Zoom);
    }
    EXPECT_EQ(RowsAdded(downloading.Bridge), blueRows);
    const IMAGE_BUFFER& blueList = downloading.Object.Pictures().PictureList;
    ASSERT_EQ(blueList.GetCount(), int(bluePictures.size()));
    for (int i = 0; i < blueList.GetCount(); ++i) {
        ASSERT_NE(blueList.StreamAt(i), nullptr) << i;
        EXPECT_EQ(*blueList.StreamAt(i), bluePictures[std::size_t(i)].Jpeg) << i;
    }
    EXPECT_EQ(streaming.Object.Pictures().PictureList.GetCount(), 0);
    EXPECT_TRUE(RowsAdded(streaming.Bridge).empty());
    EXPECT_FALSE(HasCallStarting(streaming.Bridge.Calls(), "DownloadFinished"));
    EXPECT_FALSE(HasCallStarting(downloading.Bridge.Calls(), "SetCameraButtonEnabled 1"));
    // No box but the connection's on either side.
    for (TMicroscopeUnderTest* scope : { &streaming, &downloading }) {
        const std::vector<std::string> calls = scope->Bridge.Calls();
        EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                      [](const std::string& call) { return call.rfind("Box ", 0) == 0; }),
            1);
    }

    // Now the other way round: the pictures numbered alike stay each microscope's own, down to
    // the working files the window renders them into.
    streaming.Object.StartDownload();
    ASSERT_TRUE(WaitUntil([&] { return streaming.Object.TakeDownloadDone(); }));
    const IMAGE_BUFFER& redList = streaming.Object.Pictures().PictureList;
    ASSERT_EQ(redList.GetCount(), int(redPictures.size()));
    EXPECT_EQ(*redList.StreamAt(0), redPictures[0].Jpeg);
    EXPECT_EQ(*blueList.StreamAt(0), bluePictures[0].Jpeg);
    const struct {
        TMicroscopeUnderTest* Scope;
        QColor Colour;
    } sides[] = { { &streaming, Qt::red }, { &downloading, Qt::blue } };
    for (const auto& side : sides) {
        TPictureReceiver& pictures = side.Scope->Object.Pictures();
        QImage mainView(320, 240, QImage::Format_RGB32);
        for (int i = 0; i < pictures.PictureList.GetCount(); ++i)
            pictures.ShowStoredPicture(mainView, *pictures.PictureList.StreamAt(i),
                std::uint32_t(pictures.PictureList.NumberAt(i)));
    }
    for (const auto& side : sides) {
        SCOPED_TRACE(side.Colour.name().toStdString());
        const QString file = side.Scope->Object.Pictures().WorkingPictureFile(1);
        ASSERT_TRUE(QFileInfo::exists(file));
        EXPECT_TRUE(Near(QImage(file, "BMP").pixel(160, 120), side.Colour));
    }
    EXPECT_NE(streaming.Object.Pictures().WorkingPictureFile(1),
        downloading.Object.Pictures().WorkingPictureFile(1));

    // Each says goodbye to its own device.
    streaming.Object.Disconnect();
    EXPECT_TRUE(redDevice.WaitFor([&] { return !redDevice.Connected(); }, GenerousDeadline));
    EXPECT_TRUE(blueDevice.Connected());
    downloading.Object.Disconnect();
    EXPECT_TRUE(blueDevice.WaitFor([&] { return !blueDevice.Connected(); }, GenerousDeadline));
    EXPECT_EQ(Requests(redDevice, MSG_DISCONNECT), 1u);
    EXPECT_EQ(Requests(blueDevice, MSG_DISCONNECT), 1u);
}

} // namespace
