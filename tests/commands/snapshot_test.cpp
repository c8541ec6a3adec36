// SPDX-License-Identifier: GPL-3.0-or-later
// Snapshots against the virtual microscope: the request, the name, the question and the save
// dialog, a request that brings no picture, and the full name table.
#include "commands/command_state.h"
#include "commands/commands.h"
#include "commands/snapshot.h"
#include "link/shared_flags.h"
#include "pictures/jpeg_conversion.h"
#include "pictures/picture_list.h"
#include "procedure_fixture.h"

namespace {

const Bytes SnapshotRequest { 0xF8, 0x28, 0x01, 0x00 };
const std::string QuestionBox = "Box Message 86 0x1 Message 16";
const std::string NoPictureBox = "Box Message 87 0x40010 Message 31";
const std::string FullBox = "Box Message 87 0x40010 Image Buffer Full!!";

TEST(SnapshotName, YearMonthAndDayWithoutLeadingZeros)
{
    struct NAME_CASE {
        QDate Date;
        std::uint16_t Number;
        const char* Name;
    } const cases[] = {
        { { 2024, 12, 5 }, 3, "P2024125_3" },
        { { 2024, 11, 14 }, 3, "P20241114_3" },
        { { 2024, 1, 1 }, 1, "P202411_1" },
        { { 2031, 10, 30 }, 65533, "P20311030_65533" },
    };
    for (const NAME_CASE& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(SnapshotName(c.Date, c.Number), c.Name);
    }
}

class SnapshotTest : public TProcedureTest {
protected:
    void SetUp() override
    {
        TProcedureTest::SetUp();
        State().SetSnapshotClock([] { return QDate(2024, 12, 5); });
        AddMicroscope();
        OpenMicroscopePort();
    }

    // What the window's snapshot sequence does when it posts the command.
    void TakeOne()
    {
        Link().StoreNextFrame = true;
        Link().ShowFrames = false;
        Link().StoreFrames = false;
        State().SnapshotBusy = true;
        RunToEnd(CMD_SNAPSHOT, std::chrono::seconds(30));
        EXPECT_FALSE(State().SnapshotBusy.load());
        EXPECT_FALSE(Link().StoreNextFrame.load()) << "left armed for the next live frame";
    }
};

struct OFFER_CASE {
    const char* Name;
    int QuestionAnswer;
    std::string ChosenPath; // empty: the dialog is cancelled
    bool DialogShown;
};

class SnapshotOfferTest : public SnapshotTest, public testing::WithParamInterface<OFFER_CASE> { };

TEST_P(SnapshotOfferTest, ThePictureIsFiledNamedAndOffered)
{
    const OFFER_CASE& offer = GetParam();
    bridge.AnswerBoxes({ offer.QuestionAnswer });
    bridge.AnswerSaveDialog(offer.ChosenPath);

    TakeOne();

    EXPECT_EQ(FramesReceived(MSG_GET_SNAPSHOT), (std::vector<Bytes> { SnapshotRequest }));
    // Filed under the number before the count, which the first snapshot of a run makes 1.
    ASSERT_EQ(Pictures().SnapshotList.GetCount(), 1);
    EXPECT_EQ(Pictures().SnapshotList.NumberAt(0), 0);
    const PictureStream picture = Pictures().SnapshotList.StreamAt(0);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(JpegStreamToBitmap(*picture).size(), QSize(320, 240));
    EXPECT_EQ(Link().SnapshotNumber.load(), 1);
    EXPECT_EQ(State().SnapshotNameAt(1), "P2024125_1");

    std::vector<std::string> expected { "SetControlsBusy", "SetControlsReady", QuestionBox };
    if (offer.DialogShown)
        expected.push_back("SaveDialog P2024125_1.jpg");
    EXPECT_EQ(bridge.Calls(), expected);
    const bool saveWanted = !offer.ChosenPath.empty() && offer.DialogShown;
    EXPECT_EQ(State().SnapshotSaveWanted.load(), saveWanted);
    EXPECT_EQ(State().SnapshotFileName(), saveWanted ? offer.ChosenPath : "");
}

INSTANTIATE_TEST_SUITE_P(Answers, SnapshotOfferTest,
    testing::Values(OFFER_CASE { "FileChosen", IDOK, "/pictures/slide.jpg", true },
        OFFER_CASE { "DialogCancelled", IDOK, "", true },
        OFFER_CASE { "QuestionDeclined", IDCANCEL, "/pictures/unused.jpg", false }),
    [](const testing::TestParamInfo<OFFER_CASE>& info) { return std::string(info.param.Name); });

// A time-lapse's picture: wanted at once, with no question and no dialog in between.
TEST_F(SnapshotTest, AnUnattendedPictureIsWantedWithoutAQuestion)
{
    State().SnapshotUnattended = true;
    State().SetSnapshotFileName("/pictures/an-earlier-choice.jpg");

    TakeOne();

    EXPECT_EQ(bridge.Calls(), (std::vector<std::string> { "SetControlsBusy", "SetControlsReady" }));
    ASSERT_EQ(Pictures().SnapshotList.GetCount(), 1);
    EXPECT_TRUE(State().SnapshotSaveWanted.load());
    // The window names it; an earlier user's choice must not be taken for it.
    EXPECT_EQ(State().SnapshotFileName(), "");
}

// No picture came (the device stayed silent for the whole wait, or the payload stalled): the
// user is told instead of being offered an older snapshot, and the one-shot is disarmed, so the
// next live frame is not filed as this snapshot.
struct NO_PICTURE_CASE {
    const char* Name;
    TFault Fault;
};

class SnapshotWithoutPictureTest : public SnapshotTest,
                                   public testing::WithParamInterface<NO_PICTURE_CASE> { };

TEST_P(SnapshotWithoutPictureTest, IsReportedAndNeverOffered)
{
    ShortenStallLimit(20, std::chrono::milliseconds(10));
    // Long enough for the stalled payload's verdict, short beside the device's 10 s.
    TProcedureTimings timings;
    timings.Snapshot = std::chrono::seconds(1);
    State().SetProcedureTimings(timings);
    Microscope().SkipAnswersTo(MSG_GET_SNAPSHOT);
    Microscope().SetFault(GetParam().Fault, 1);
    State().SnapshotSaveWanted = false;

    TakeOne();

    EXPECT_EQ(bridge.Calls(),
        (std::vector<std::string> { "SetControlsBusy", "SetControlsReady", NoPictureBox }));
    EXPECT_FALSE(State().SnapshotSaveWanted.load());
    EXPECT_EQ(Pictures().SnapshotList.GetCount(), 0);
    EXPECT_EQ(Link().SnapshotNumber.load(), 1);

    // The stream resumes, as the window's finishing steps do; its frames stay out of the list.
    Post(CMD_STREAM);
    const std::uint32_t framesBefore = Microscope().FramesSent();
    ASSERT_TRUE(Microscope().WaitFor(
        [&] { return Microscope().FramesSent() >= framesBefore + 3; }, GenerousDeadline));
    Post(CMD_STREAM_STOP, false);
    ASSERT_TRUE(WaitUntilIdle());
    EXPECT_EQ(Pictures().SnapshotList.GetCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Faults, SnapshotWithoutPictureTest,
    testing::Values(NO_PICTURE_CASE { "DeviceSilent", TFault::SkipAnswer },
        NO_PICTURE_CASE { "PayloadStalled", TFault::StallPayload }),
    [](const testing::TestParamInfo<NO_PICTURE_CASE>& info) {
        return std::string(info.param.Name);
    });

// The 65534th snapshot of a run is refused after its request; every later one is refused
// without a request, and the name table is never written past its last slot.
TEST_F(SnapshotTest, RefusedOnceTheNameTableIsFull)
{
    Link().SnapshotNumber = 65532;
    bridge.AnswerBoxes({ IDCANCEL });
    TakeOne();
    EXPECT_EQ(State().SnapshotNameAt(65533), "P2024125_65533");
    EXPECT_EQ(bridge.Calls(),
        (std::vector<std::string> { "SetControlsBusy", "SetControlsReady", QuestionBox }));

    for (int later = 0; later < 3; ++later) {
        SCOPED_TRACE(testing::Message() << "refused snapshot " << later);
        bridge.ForgetCalls();
        TakeOne();
        EXPECT_EQ(bridge.Calls(),
            (std::vector<std::string> { "SetControlsBusy", "SetControlsReady", FullBox }));
        EXPECT_EQ(Link().SnapshotNumber.load(), 65534);
        EXPECT_FALSE(State().SnapshotSaveWanted.load());
    }
    EXPECT_EQ(State().SnapshotNameAt(65534), "");
    EXPECT_EQ(FramesReceived(MSG_GET_SNAPSHOT).size(), 2u);
}

} // namespace
