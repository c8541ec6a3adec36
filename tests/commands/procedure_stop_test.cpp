// SPDX-License-Identifier: GPL-3.0-or-later
// Every procedure that waits ends at once when the program stops (the window cancels the
// commands before it joins the command thread), without finishing its work.
#include <algorithm>
#include <functional>

#include <QImage>

#include "commands/commands.h"
#include "procedure_fixture.h"

namespace {

bool HasCall(const std::vector<std::string>& calls, const std::string& call)
{
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

// It is declared ahead because STOP_CASE's functions take the fixture, while the fixture itself
// derives from WithParamInterface<STOP_CASE>.
class ProcedureStopTest;

struct STOP_CASE {
    const char* Name;
    std::uint16_t Code;
    // Puts the device and the program where the procedure will wait.
    std::function<void(ProcedureStopTest&)> Arrange;
    // The procedure is waiting now.
    std::function<bool(ProcedureStopTest&)> Waiting;
    // What it must not have done.
    std::function<void(ProcedureStopTest&)> Check;
};

// The using declarations make protected fixture members public, so the case lambdas, defined
// outside the class, can reach them.
class ProcedureStopTest : public TProcedureTest, public testing::WithParamInterface<STOP_CASE> {
public:
    // A microscope on an open port that never answers requests with this code (0: any).
    void AddWaitingMicroscope(std::uint8_t silentCode)
    {
        AddMicroscope();
        OpenMicroscopePort();
        Microscope().SkipAnswersTo(silentCode);
        // FaultAlways makes the device skip every answer to the silenced code, repeats included,
        // so the procedure waits until it is cancelled.
        Microscope().SetFault(TFault::SkipAnswer, FaultAlways);
    }
    std::size_t Received(std::uint8_t code) { return Microscope().CountReceived(code); }
    // Bridge calls are recorded as strings, so a call is found by exact text.
    bool Called(const std::string& call) const { return HasCall(bridge.Calls(), call); }

    using TProcedureTest::AddSilentDevice;
    using TProcedureTest::bridge;
    using TProcedureTest::Folder;
    using TProcedureTest::Link;
    using TProcedureTest::Microscope;
    using TProcedureTest::Pictures;
    using TProcedureTest::State;
};

TEST_P(ProcedureStopTest, EndsAtOnceWithoutFinishing)
{
    const STOP_CASE& stop = GetParam();
    // The order is: arrange the device, post the command, wait until the case sees the procedure
    // waiting, cancel, wait for the command thread, then check.
    stop.Arrange(*this);
    Post(stop.Code);
    // Cancelling only after the wait has begun makes the test cover the wait itself, not a cancel
    // that lands before the procedure started.
    ASSERT_TRUE(WaitUntil([&] { return stop.Waiting(*this); }));
    State().CancelCommands();
    // This wait has the default timeout, so a procedure that does not end soon after the cancel
    // fails here.
    ASSERT_TRUE(WaitUntil([this] { return Host().CommandIdle(); }));
    stop.Check(*this);
}

const STOP_CASE StopCases[] = {
    { "ConnectWhileAPortIsSilent", CMD_CONNECT,
        [](ProcedureStopTest& test) { test.AddSilentDevice(1); },
        [](ProcedureStopTest& test) { return test.Link().PortOpen.load(); },
        [](ProcedureStopTest& test) {
            // No further port, no message, and the probed port is closed again.
            EXPECT_EQ(test.bridge.Calls(),
                (std::vector<std::string> { "SetProgress 0", "SetProgress 0" }));
            // The silent device at COM1 gets the procedure probing, seen as an open port; the only
            // bridge calls allowed are the two progress resets.
            EXPECT_FALSE(test.Link().PortOpen.load());
        } },
    { "DownloadWhileTheCatalogueIsAwaited", CMD_DOWNLOAD,
        [](ProcedureStopTest& test) { test.AddWaitingMicroscope(MSG_GET_CATALOGUE); },
        [](ProcedureStopTest& test) { return test.Received(MSG_GET_CATALOGUE) == 1; },
        [](ProcedureStopTest& test) { EXPECT_TRUE(test.bridge.Calls().empty()); } },
    { "DownloadWhileAPictureIsAwaited", CMD_DOWNLOAD,
        [](ProcedureStopTest& test) {
            test.AddWaitingMicroscope(MSG_GET_PICTURE);
            // Two pictures are on the device, so a download that carried on would send a second
            // picture request.
            test.Microscope().SetPictures({ { 1, Sequence(10) }, { 2, Sequence(10) } });
            test.Link().StoreFrames = true;
        },
        [](ProcedureStopTest& test) { return test.Received(MSG_GET_PICTURE) == 1; },
        [](ProcedureStopTest& test) {
            // No repeat, no next picture, no hand-over to Timer2.
            EXPECT_EQ(test.Received(MSG_GET_PICTURE), 1u);
            EXPECT_FALSE(test.Called("SetProgress 40"));
            EXPECT_FALSE(test.State().DownloadDone.load());
        } },
    { "SnapshotWhileThePictureIsAwaited", CMD_SNAPSHOT,
        [](ProcedureStopTest& test) {
            test.AddWaitingMicroscope(MSG_GET_SNAPSHOT);
            test.Link().StoreNextFrame = true;
            // The flags are armed as a snapshot sequence leaves them, so the check can see that
            // the cancel cleared the one-shot and the busy flag and left the snapshot number at 0.
            test.State().SnapshotBusy = true;
        },
        [](ProcedureStopTest& test) { return test.Received(MSG_GET_SNAPSHOT) == 1; },
        [](ProcedureStopTest& test) {
            EXPECT_EQ(test.bridge.Calls(), (std::vector<std::string> { "SetControlsBusy" }));
            EXPECT_FALSE(test.Link().StoreNextFrame.load());
            EXPECT_FALSE(test.State().SnapshotBusy.load());
            EXPECT_EQ(test.Link().SnapshotNumber.load(), 0);
        } },
    { "DeleteBetweenItsRepeats", CMD_DELETE_PICTURE,
        [](ProcedureStopTest& test) {
            // A zero code silences every answer. One picture is listed and row 0 is selected, so
            // the delete has a target; Waiting counts at least one request, since the delete sends
            // its request again.
            test.AddWaitingMicroscope(0);
            test.Pictures().PictureList.Append(5, Sequence(10));
            test.bridge.SelectRow(0);
        },
        [](ProcedureStopTest& test) { return test.Received(MSG_DELETE_PICTURE) >= 1; },
        [](ProcedureStopTest& test) {
            EXPECT_FALSE(test.Called("DeleteRow 0"));
            EXPECT_EQ(test.Pictures().PictureList.GetCount(), 1);
        } },
    { "UploadBetweenItsPieces", CMD_UPLOAD,
        [](ProcedureStopTest& test) {
            test.AddWaitingMicroscope(0);
            // A 320x240 white bitmap is saved in the test folder and offered through the open
            // dialog. Three progress entries show that pieces are going out.
            QImage picture(320, 240, QImage::Format_RGB32);
            picture.fill(Qt::white);
            const std::string path = test.Folder() + "/up.bmp";
            ASSERT_TRUE(picture.save(QString::fromStdString(path), "BMP"));
            test.bridge.AnswerOpenDialog({ path });
        },
        [](ProcedureStopTest& test) { return test.bridge.Progress().size() >= 3; },
        [](ProcedureStopTest& test) {
            EXPECT_FALSE(test.Called("SetProgress 100"));
            EXPECT_FALSE(test.Called("Box Message 87 0x40040 Message 12"));
            EXPECT_FALSE(test.Called("SetControlsReady"));
        } },
};

// Each instantiated test takes its case's Name, so a failure names the procedure and the wait it
// was cancelled in.
INSTANTIATE_TEST_SUITE_P(Procedures, ProcedureStopTest, testing::ValuesIn(StopCases),
    [](const testing::TestParamInfo<STOP_CASE>& info) { return std::string(info.param.Name); });

} // namespace
