// SPDX-License-Identifier: GPL-3.0-or-later
// The cable pulled while the microscope is in use: the program notices within about a second,
// whatever runs, ends it, says so once, and is back in the disconnected state; once the
// microscope is back, one press of Connect finds it again.
#include <QToolButton>
#include <QTreeWidget>

#include "e2e_fixture.h"
#include "link/serial_port.h"
#include "pictures/picture_list.h"
#include "texts/languages.h"

namespace {

enum class TActivity { Idle, LiveView, Download };

struct HANG_UP_CASE {
    const char* Name;
    TActivity Activity;
};

class HangUpEndToEndTest : public TEndToEndTest,
                           public testing::WithParamInterface<HANG_UP_CASE> { };

TEST_P(HangUpEndToEndTest, IsNoticedAndOneConnectFindsTheMicroscopeAgain)
{
    const std::vector<STORED_PICTURE> pictures = TMicroscopeModel::GeneratedPictures(3);
    StartMicroscope().SetPictures(pictures);
    ConnectThroughWindow();

    switch (GetParam().Activity) {
    case TActivity::Idle:
        Microscope().HangUpNow();
        break;
    case TActivity::LiveView: {
        Form().CameraBtn->click();
        ASSERT_TRUE(PumpUntil([this] { return Microscope().FramesSent() >= 3; }));
        Microscope().HangUpNow();
        break;
    }
    case TActivity::Download:
        // The catalogue and the first picture come; then the cable is pulled.
        Microscope().HangUpAfterFrames(2);
        Form().DownloadBtn->click();
        break;
    }

    // Far sooner than a picture's two 5.1 s waits; the deadline only keeps a failure short.
    ASSERT_TRUE(PumpUntil([this] { return BoxCount(LanguageMessage(TMessage::Disconnected)) > 0; },
        std::chrono::seconds(4)))
        << "the lost microscope was not reported";
    EXPECT_FALSE(Link().PortOpen.load());
    EXPECT_FALSE(Form().Connected());
    EXPECT_TRUE(Form().ConnectBtn->isEnabled());
    for (QToolButton* device : { Form().DownloadBtn, Form().UploadBtn, Form().CameraBtn,
             Form().SnapShotBtn, Form().ZoomInBtn, Form().UpBtn })
        EXPECT_FALSE(device->isEnabled()) << device->objectName().toStdString();
    EXPECT_TRUE(Form().CameraBtn->isVisibleTo(&Form()));
    EXPECT_FALSE(Form().CameraOff->isEnabled());
    // Whatever was still queued from the ended procedure does not bring the controls back.
    PumpEvents();
    EXPECT_FALSE(Form().DownloadBtn->isEnabled());
    EXPECT_EQ(BoxCount(LanguageMessage(TMessage::Disconnected)), 1);

    ExpectOneConnectWorksAgain(pictures);
}

INSTANTIATE_TEST_SUITE_P(While, HangUpEndToEndTest,
    testing::Values(HANG_UP_CASE { "Idle", TActivity::Idle },
        HANG_UP_CASE { "LiveView", TActivity::LiveView },
        HANG_UP_CASE { "Download", TActivity::Download }),
    [](const testing::TestParamInfo<HANG_UP_CASE>& info) { return info.param.Name; });

} // namespace
