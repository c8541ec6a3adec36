// SPDX-License-Identifier: GPL-3.0-or-later
// A microscope that streams when Connect finds it, as one does after a run that ended in the
// live view, at the real line rate: its ping answer waits behind the frame it is sending. Connect
// finds it at the first press, stops the stream and the pictures download; leaving the live view
// by Exit, by closing the window or by disconnecting stops the stream before the goodbye.
#include <QAction>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>

#include "e2e_fixture.h"
#include "link/protocol.h"
#include "link/serial_port.h"
#include "link/shared_flags.h"
#include "pictures/jpeg_conversion.h"
#include "pictures/picture_list.h"
#include "texts/languages.h"

namespace {

// Small stored pictures keep each download short; the live frames stay as large as the
// microscope makes them, and they are what the ping answer waits behind.
std::vector<STORED_PICTURE> SmallPictures()
{
    std::vector<STORED_PICTURE> pictures;
    for (std::uint32_t number = 1; number <= 3; ++number) {
        QImage picture(320, 240, QImage::Format_RGB32);
        picture.fill(QColor::fromHsv(int(number) * 90, 200, 200));
        pictures.push_back({ MakePictureTag(number, 0x04), BitmapToJpegStream(picture, 60) });
    }
    return pictures;
}

class StreamingDeviceEndToEndTest : public TEndToEndTest {
protected:
    void CameraOn()
    {
        const std::uint32_t framesBefore = Microscope().FramesSent();
        Form().CameraBtn->click();
        ASSERT_TRUE(PumpUntil([&] {
            return Microscope().Streaming() && Microscope().FramesSent() > framesBefore;
        }));
    }

    // The program ends in the live view without a word, as when it is killed; the next run
    // starts with a new window and the microscope still streaming.
    void EndWithoutAWordAndStartAgain()
    {
        // The port goes with the window's microscope, as with a process that ends.
        DestroyForm();
        answerer.Clear();
        MakeForm(true);
        ASSERT_TRUE(Form().WorkersRunning());
    }
};

TEST_F(StreamingDeviceEndToEndTest, EveryConnectFindsAStreamingMicroscopeAndStopsItsStream)
{
    const std::vector<STORED_PICTURE> pictures = SmallPictures();
    StartMicroscope({}, MicroscopePort, TComDevices::TPace::RealLine).SetPictures(pictures);
    ConnectThroughWindow();
    // Five runs in a row: a Connect that found a streaming microscope one time in four would
    // pass them all once in a thousand.
    for (int run = 1; run <= 5; ++run) {
        SCOPED_TRACE(testing::Message() << "run " << run);
        CameraOn();
        EndWithoutAWordAndStartAgain();
        ASSERT_TRUE(Microscope().Streaming());
        const std::size_t stopsBefore = Received(MSG_STREAM_STOP).size();

        Form().ConnectBtn->click();
        ASSERT_TRUE(PumpUntil([this] {
            return !answerer.Boxes().empty() && Form().ConnectBtn->isEnabled();
        })) << "Connect did not end";
        ASSERT_EQ(answerer.BoxTexts(),
            (std::vector<QString> { LanguageMessage(TMessage::Connected) }));
        ASSERT_TRUE(PumpUntil([this] { return Form().Connected() && Form().DownloadBtn->isEnabled(); }));
        EXPECT_FALSE(Microscope().Streaming());
        EXPECT_GT(Received(MSG_STREAM_STOP).size(), stopsBefore);

        DownloadThroughWindow();
        EXPECT_FALSE(BoxSeen(LanguageMessage(TMessage::NoPicture)));
        EXPECT_EQ(answerer.BoxTexts().back(), LanguageMessage(TMessage::DownloadDone));
        ASSERT_EQ(Form().ListView1->topLevelItemCount(), int(pictures.size()));
        ASSERT_EQ(Pictures().PictureList.GetCount(), int(pictures.size()));
        for (int i = 0; i < Pictures().PictureList.GetCount(); ++i) {
            ASSERT_TRUE(Pictures().PictureList.StreamAt(i)) << i;
            EXPECT_EQ(*Pictures().PictureList.StreamAt(i), pictures[std::size_t(i)].Jpeg) << i;
        }
    }
}

// How the user leaves the live view.
struct LEAVE_CASE {
    const char* Name;
    void (*Leave)(TForm1& form);
};

class LeavingTheLiveViewEndToEndTest : public StreamingDeviceEndToEndTest,
                                       public testing::WithParamInterface<LEAVE_CASE> { };

TEST_P(LeavingTheLiveViewEndToEndTest, StopsTheStreamBeforeTheGoodbye)
{
    StartMicroscope().SetPictures(SmallPictures());
    ConnectThroughWindow();
    Form().show();
    CameraOn();

    GetParam().Leave(Form());

    ASSERT_TRUE(Microscope().WaitFor(
        [this] { return !Microscope().Streaming() && !Microscope().Connected(); },
        GenerousDeadline));
    // The stop went out before the goodbye, and no stream was started after it.
    const std::vector<HOST_MESSAGE> received = Microscope().Received();
    const auto codeAt = [&](std::uint8_t code) {
        return std::find_if(received.rbegin(), received.rend(),
            [code](const HOST_MESSAGE& message) { return message.Code == code; });
    };
    const auto lastStop = codeAt(MSG_STREAM_STOP);
    const auto goodbye = codeAt(MSG_DISCONNECT);
    ASSERT_NE(lastStop, received.rend());
    ASSERT_NE(goodbye, received.rend());
    EXPECT_GT(lastStop, goodbye) << "the stop came after the goodbye";
    EXPECT_GT(codeAt(MSG_STREAM_START), lastStop) << "a stream started after the stop";
}

INSTANTIATE_TEST_SUITE_P(Ways, LeavingTheLiveViewEndToEndTest,
    testing::Values(LEAVE_CASE { "ExitButton", [](TForm1& form) { form.ExitBtn->click(); } },
        LEAVE_CASE { "ExitMenuItem", [](TForm1& form) { form.Exit1->trigger(); } },
        LEAVE_CASE { "ClosingTheWindow", [](TForm1& form) { form.close(); } },
        // The button is off during the live view, but a snapshot brings it back for a moment;
        // the handler stops the stream whichever way it is reached.
        LEAVE_CASE {
            "ConnectButtonDisconnects", [](TForm1& form) { form.Device().ConnectBtnClick(); } }),
    [](const testing::TestParamInfo<LEAVE_CASE>& info) { return std::string(info.param.Name); });

} // namespace
