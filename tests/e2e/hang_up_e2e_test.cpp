// The cable pulled in the middle of a download: the download gives the lost pictures up and
// finishes, the program stays usable, and once the microscope is back a reconnect works.
#include <QToolButton>
#include <QTreeWidget>

#include "e2e_fixture.h"
#include "languages.h"
#include "picture_list.h"
#include "serial_port.h"

namespace {

class HangUpEndToEndTest : public TEndToEndTest { };

TEST_F(HangUpEndToEndTest, DownloadFinishesWithoutTheLostPicturesAndAReconnectWorks)
{
    const std::vector<STORED_PICTURE> pictures = TMicroscopeModel::GeneratedPictures(2);
    StartMicroscope().SetPictures(pictures);
    ConnectThroughWindow();
    // The catalogue and the first picture come; then the cable is pulled.
    Microscope().HangUpAfterFrames(2);

    // Picture 2 is asked for twice, about 5.1 s apart, then given up.
    DownloadThroughWindow(std::chrono::seconds(60));

    EXPECT_EQ(Form().ListView1->topLevelItemCount(), 2);
    ASSERT_EQ(PictureList.GetCount(), 2);
    EXPECT_NE(PictureList.StreamAt(0), nullptr);
    EXPECT_EQ(PictureList.StreamAt(1), nullptr) << "the lost picture keeps its place";
    EXPECT_TRUE(Form().DownloadBtn->isEnabled());
    EXPECT_TRUE(Form().ConnectBtn->isEnabled());

    // Disconnect, plug the microscope back in, connect again, and download.
    Form().ConnectBtn->click();
    ASSERT_TRUE(PumpUntil([] { return !PortOpen.load(); }));
    EXPECT_FALSE(Form().Connected());
    EXPECT_FALSE(Form().DownloadBtn->isEnabled());
    StartMicroscope().SetPictures(pictures);
    ConnectThroughWindow();
    DownloadThroughWindow();
    ASSERT_EQ(PictureList.GetCount(), 2);
    EXPECT_EQ(*PictureList.StreamAt(1), pictures[1].Jpeg);
}

} // namespace
