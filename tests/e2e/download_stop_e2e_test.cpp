// SPDX-License-Identifier: GPL-3.0-or-later
// Stopping a download from the window: Stop stands in Download's place while the pictures are
// asked for; pressed, the picture on its way still comes, no other is asked for, and the closing
// message says the download was stopped and how many of the listed pictures arrived.
#include <QToolButton>
#include <QTreeWidget>

#include "e2e_fixture.h"
#include "pictures/picture_list.h"
#include "pictures/working_file.h"
#include "texts/languages.h"

namespace {

class DownloadStopEndToEndTest : public TEndToEndTest { };

TEST_F(DownloadStopEndToEndTest, StopKeepsThePicturesSoFarAndSaysHowManyCame)
{
    // At the real line rate a picture takes about half a second, so Stop lands in the middle.
    const std::vector<STORED_PICTURE> pictures = TMicroscopeModel::GeneratedPictures(5);
    StartMicroscope({}, MicroscopePort, TComDevices::TPace::RealLine).SetPictures(pictures);
    ConnectThroughWindow();
    Form().DownloadBtn->click();
    ASSERT_TRUE(PumpUntil([this] { return Received(MSG_GET_PICTURE).size() == 2; }));
    EXPECT_TRUE(Form().StopBtn->isVisibleTo(&Form()));
    EXPECT_FALSE(Form().DownloadBtn->isVisibleTo(&Form()));

    Form().StopBtn->click();
    ASSERT_TRUE(PumpUntil([this] {
        return BoxSeen(LanguageMessage(TMessage::DownloadStopped).arg(2).arg(5));
    })) << "the download did not end with its count";
    // Not as if the other pictures had gone astray.
    EXPECT_FALSE(BoxSeen(LanguageMessage(TMessage::DownloadIncomplete).arg(2).arg(5)));

    EXPECT_EQ(Received(MSG_GET_PICTURE).size(), 2u);
    EXPECT_EQ(Form().ListView1->topLevelItemCount(), 5);
    ASSERT_EQ(Pictures().PictureList.GetCount(), 5);
    EXPECT_EQ(*Pictures().PictureList.StreamAt(1), pictures[1].Jpeg);
    for (int i = 2; i < 5; ++i)
        EXPECT_EQ(Pictures().PictureList.StreamAt(i), nullptr) << i;
    EXPECT_TRUE(Form().DownloadBtn->isVisibleTo(&Form()));
    EXPECT_FALSE(Form().StopBtn->isVisibleTo(&Form()));
    EXPECT_TRUE(PumpUntil([this] { return Form().DownloadBtn->isEnabled(); }));
}

} // namespace
