// SPDX-License-Identifier: GPL-3.0-or-later
// The catalogue and the download against the virtual microscope: rows, requests, progress, the
// repeat of an unanswered request, giving up, and Pictures().PictureList kept in catalogue order.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "commands/command_state.h"
#include "commands/commands.h"
#include "commands/download.h"
#include "link/shared_flags.h"
#include "pictures/picture_list.h"
#include "procedure_fixture.h"
#include "recording_trace.h"

namespace {

const Bytes CatalogueRequest { 0xF8, 0x21, 0x00, 0x00 };

Bytes PictureRequest(std::uint32_t number)
{
    Bytes frame { 0xF8, 0x22, 0x04, 0x00, 0, 0, 0, 0 };
    WriteU32LE(std::span(frame).subspan(4), number);
    return frame;
}

// Picture bytes that tell the pictures apart; the download only carries them.
STORED_PICTURE Picture(std::uint32_t tag, std::size_t size)
{
    return { tag, Sequence(size, std::uint8_t(tag)) };
}

struct LIST_ENTRY {
    std::int32_t Number;
    Bytes Picture; // empty: the picture never came
    bool operator==(const LIST_ENTRY&) const = default;
};

std::ostream& operator<<(std::ostream& out, const LIST_ENTRY& entry)
{
    return out << std::hex << "{" << entry.Number << ", " << std::dec << entry.Picture.size()
               << " bytes}";
}

std::vector<LIST_ENTRY> ListEntries(const IMAGE_BUFFER& list)
{
    std::vector<LIST_ENTRY> entries;
    for (int i = 0; i < list.GetCount(); ++i) {
        const PictureStream stream = list.StreamAt(i);
        entries.push_back({ list.NumberAt(i), stream ? *stream : Bytes {} });
    }
    return entries;
}

LIST_ENTRY EntryOf(const STORED_PICTURE& picture, bool arrived = true)
{
    return { std::int32_t(picture.Tag), arrived ? picture.Jpeg : Bytes {} };
}

class DownloadTest : public TProcedureTest {
protected:
    void SetUp() override
    {
        TProcedureTest::SetUp();
        AddMicroscope();
        OpenMicroscopePort();
    }

    // As DownloadBtnClick posts it.
    void Download(std::chrono::milliseconds timeout = GenerousDeadline)
    {
        Link().ShowFrames = false;
        Link().StoreFrames = true;
        RunToEnd(CMD_DOWNLOAD, timeout);
    }
};

TEST_F(DownloadTest, RowsRequestsAndPicturesInCatalogueOrder)
{
    const std::vector<STORED_PICTURE> pictures
        = { Picture(0x0A000005, 40000), Picture(0x20000012, 38211) };
    Microscope().SetPictures(pictures);

    Download();

    EXPECT_EQ(bridge.Calls(),
        (std::vector<std::string> { "ClearRows", "AddRow 00000005.jpg 00040000 18",
            "AddRow 00000018.jpg 00038211 27", "SetControlsBusy", "SetCameraButtonEnabled 0",
            "SetProgress 0", "SetDownloadStoppable 1", "SetProgress 40", "SetProgress 80",
            "SetDownloadStoppable 0", "DownloadFinished" }));
    EXPECT_EQ(ReceivedSoFar().size(), 3u);
    EXPECT_EQ(FramesReceived(MSG_GET_CATALOGUE), (std::vector<Bytes> { CatalogueRequest }));
    EXPECT_EQ(FramesReceived(MSG_GET_PICTURE),
        (std::vector<Bytes> { PictureRequest(5), PictureRequest(0x12) }));
    EXPECT_EQ(ListEntries(Pictures().PictureList),
        (std::vector<LIST_ENTRY> { EntryOf(pictures[0]), EntryOf(pictures[1]) }));
    EXPECT_TRUE(State().DownloadDone.load());
}

TEST_F(DownloadTest, ProgressRisesToEightyAndAnUnknownZoomShowsAQuestionMark)
{
    Microscope().SetPictures(
        { Picture(0x00000001, 900), Picture(0x10000002, 800), Picture(0x2F000003, 700) });
    Download();
    EXPECT_EQ(bridge.Progress(), (std::vector<int> { 0, 26, 53, 80 }));
    const std::vector<std::string> calls = bridge.Calls();
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(calls.begin() + 1, calls.begin() + 4),
        (std::vector<std::string> { "AddRow 00000001.jpg 00000900 7",
            "AddRow 00000002.jpg 00000800 ?", "AddRow 00000003.jpg 00000700 108" }));
}

TEST_F(DownloadTest, EmptyCatalogueEmptiesTheListAndRequestsNothing)
{
    Microscope().SetPictures({});
    Pictures().PictureList.Append(7, Sequence(10));
    Download();
    EXPECT_EQ(bridge.Calls(),
        (std::vector<std::string> { "ClearRows", "Box Message 87 0x40040 Message 8" }));
    EXPECT_EQ(Pictures().PictureList.GetCount(), 0);
    EXPECT_EQ(CodesReceived(), (std::vector<std::uint8_t> { MSG_GET_CATALOGUE }));
    EXPECT_FALSE(State().DownloadDone.load());
}

TEST_F(DownloadTest, UnansweredCatalogueChangesNothing)
{
    Microscope().SetPictures({ Picture(0x00000001, 900) });
    Microscope().SkipAnswersTo(MSG_GET_CATALOGUE);
    Microscope().SetFault(TFault::SkipAnswer, FaultAlways);
    TProcedureTimings timings;
    timings.Catalogue = std::chrono::milliseconds(100);
    State().SetProcedureTimings(timings);
    Pictures().PictureList.Append(7, Sequence(10));
    Download();
    EXPECT_EQ(bridge.Calls(), (std::vector<std::string> { "Box Message 87 0x40010 Message 9" }));
    EXPECT_EQ(
        ListEntries(Pictures().PictureList), (std::vector<LIST_ENTRY> { { 7, Sequence(10) } }));
    EXPECT_EQ(CodesReceived(), (std::vector<std::uint8_t> { MSG_GET_CATALOGUE }));
    EXPECT_FALSE(State().DownloadDone.load());
}

// A picture not answered within its wait (about 5.1 s, here shorter) is asked for once more; one
// that is still not answered after as long again is given up, and the download goes on. The
// requests stay in order, and Pictures().PictureList keeps the lost picture's place.
TEST_F(DownloadTest, UnansweredPictureIsAskedForOnceMoreThenGivenUp)
{
    // The device cannot send a picture this large in one frame, so it never answers for it.
    const std::vector<STORED_PICTURE> pictures
        = { Picture(0x00000001, 900), Picture(0x04000002, 65530), Picture(0x08000003, 700) };
    Microscope().SetPictures(pictures);
    // The first request for picture 1 goes unanswered too.
    Microscope().SkipAnswersTo(MSG_GET_PICTURE);
    Microscope().SetFault(TFault::SkipAnswer, 1);
    TProcedureTimings timings;
    timings.Picture = std::chrono::seconds(1);
    State().SetProcedureTimings(timings);
    const TRecordingTrace log(platform::TTraceArea::Commands);

    Download(std::chrono::seconds(60));

    EXPECT_EQ(FramesReceived(MSG_GET_PICTURE),
        (std::vector<Bytes> { PictureRequest(1), PictureRequest(1), PictureRequest(2),
            PictureRequest(2), PictureRequest(3) }));
    EXPECT_EQ(ListEntries(Pictures().PictureList),
        (std::vector<LIST_ENTRY> {
            EntryOf(pictures[0]), EntryOf(pictures[1], false), EntryOf(pictures[2]) }));
    EXPECT_EQ(bridge.Progress(), (std::vector<int> { 0, 26, 53, 80 }));
    EXPECT_TRUE(State().DownloadDone.load());
    // The log tells the story; the last line's time varies.
    std::vector<std::string> notes = log.Notes();
    ASSERT_EQ(notes.size(), 7u) << ::testing::PrintToString(notes);
    EXPECT_EQ(notes.back().rfind("download: ended after ", 0), 0u) << notes.back();
    notes.pop_back();
    EXPECT_EQ(notes,
        (std::vector<std::string> { "download: started", "download: 3 pictures listed",
            "picture 1: no answer in time, asked again", "picture 2: no answer in time, asked again",
            "picture 2: no answer again, skipped", "download: 2 of 3 pictures received" }));
}

TEST_F(DownloadTest, StalledPictureKeepsItsPlaceAsMissing)
{
    ShortenStallLimit(20, std::chrono::milliseconds(10));
    const std::vector<STORED_PICTURE> pictures
        = { Picture(0x00000001, 900), Picture(0x00000002, 800), Picture(0x00000003, 700) };
    Microscope().SetPictures(pictures);
    Microscope().SetFault(TFault::StallPayload, 1);

    Download();

    EXPECT_EQ(FramesReceived(MSG_GET_PICTURE),
        (std::vector<Bytes> { PictureRequest(1), PictureRequest(2), PictureRequest(3) }));
    EXPECT_EQ(ListEntries(Pictures().PictureList),
        (std::vector<LIST_ENTRY> {
            EntryOf(pictures[0], false), EntryOf(pictures[1]), EntryOf(pictures[2]) }));
    EXPECT_TRUE(State().DownloadDone.load());
}

TEST_F(DownloadTest, StopEndsItAfterTheCurrentPictureAndKeepsThePicturesSoFar)
{
    const std::vector<STORED_PICTURE> pictures
        = { Picture(1, 900), Picture(2, 800), Picture(3, 700), Picture(4, 600) };
    Microscope().SetPictures(pictures);
    // The user presses Stop once picture 1 is in; the Stop button was there from the start.
    bridge.SetCallHook([this](const std::string& call) {
        if (call == "SetProgress 20")
            State().DownloadStopRequested = true;
    });

    Download();

    EXPECT_EQ(FramesReceived(MSG_GET_PICTURE), (std::vector<Bytes> { PictureRequest(1) }));
    EXPECT_EQ(ListEntries(Pictures().PictureList),
        (std::vector<LIST_ENTRY> { EntryOf(pictures[0]), EntryOf(pictures[1], false),
            EntryOf(pictures[2], false), EntryOf(pictures[3], false) }));
    const std::vector<std::string> calls = bridge.CallsBesidesProgress();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "SetDownloadStoppable 1"), 1);
    EXPECT_EQ(calls.back(), "DownloadFinished");
    EXPECT_EQ(calls[calls.size() - 2], "SetDownloadStoppable 0");
    EXPECT_TRUE(State().DownloadDone.load())
        << "the pictures so far are shown as after any download";
}

// A picture whose payload stops part way is asked for again while the receive thread still waits
// for the rest: the answer to the repeat is a message of its own and never completes the stalled
// frame, so the picture is stored whole, whether a little or most of it had come.
class RepeatAfterStallTest : public TProcedureTest,
                             public testing::WithParamInterface<std::size_t> { };

TEST_P(RepeatAfterStallTest, RepeatedAnswerIsParsedOnItsOwn)
{
    MICROSCOPE_SETTINGS settings = QuietSettings();
    settings.StallAfterBytes = GetParam();
    AddMicroscope(MicroscopePort, settings);
    OpenMicroscopePort();
    // Far longer than the request's wait: the stalled frame is still waited for at the repeat.
    TProcedureTimings timings;
    timings.Picture = std::chrono::seconds(1);
    State().SetProcedureTimings(timings);
    ShortenStallLimit(60, std::chrono::milliseconds(100));
    const std::vector<STORED_PICTURE> pictures
        = { Picture(0x00000001, 2000), Picture(0x00000002, 1500) };
    Microscope().SetPictures(pictures);
    Microscope().SetFault(TFault::StallPayload, 1);

    Link().ShowFrames = false;
    Link().StoreFrames = true;
    RunToEnd(CMD_DOWNLOAD, std::chrono::seconds(60));

    EXPECT_EQ(FramesReceived(MSG_GET_PICTURE),
        (std::vector<Bytes> { PictureRequest(1), PictureRequest(1), PictureRequest(2) }));
    EXPECT_EQ(ListEntries(Pictures().PictureList),
        (std::vector<LIST_ENTRY> { EntryOf(pictures[0]), EntryOf(pictures[1]) }));
}

INSTANTIATE_TEST_SUITE_P(StallAfter, RepeatAfterStallTest,
    testing::Values(std::size_t(300), std::size_t(8 + 2000 - 40)));

// A device written by hand, for answers the virtual microscope does not give.
class HandWrittenDeviceTest : public TProcedureTest { };

// A catalogue whose payload stops part way: nothing is shown and nothing changes.
TEST_F(HandWrittenDeviceTest, StalledCatalogueChangesNothing)
{
    ShortenStallLimit(20, std::chrono::milliseconds(10));
    TPty& device = AddSilentDevice(MicroscopePort);
    OpenMicroscopePort();
    Pictures().PictureList.Append(7, Sequence(10));
    Link().StoreFrames = true;
    Post(CMD_DOWNLOAD);

    Bytes request;
    while (request.size() < CatalogueRequest.size()) {
        pollfd readable { device.MasterFd(), POLLIN, 0 };
        ASSERT_GT(::poll(&readable, 1, 10000), 0) << "no catalogue request";
        std::uint8_t byte;
        if (::read(device.MasterFd(), &byte, 1) == 1)
            request.push_back(byte);
    }
    ASSERT_EQ(request, CatalogueRequest);
    // Two entries announced, half of one sent.
    const Bytes partial { 0xF8, 0x82, 0x11, 0x00, 0x02, 0x00, 0x05, 0x00, 0x00, 0x0A };
    ASSERT_EQ(::write(device.MasterFd(), partial.data(), partial.size()), ssize_t(partial.size()));

    ASSERT_TRUE(WaitUntilIdle());
    EXPECT_TRUE(bridge.Calls().empty());
    EXPECT_EQ(
        ListEntries(Pictures().PictureList), (std::vector<LIST_ENTRY> { { 7, Sequence(10) } }));
    EXPECT_FALSE(State().DownloadDone.load());
}

// A live frame still on its way when the catalogue is asked for (a microscope that was streaming)
// is no answer to the request: the rows come from the catalogue behind it.
TEST_F(HandWrittenDeviceTest, APictureAheadOfTheCatalogueIsNoAnswerToIt)
{
    TProcedureTimings timings = ShortPauses();
    timings.Picture = std::chrono::milliseconds(50);
    State().SetProcedureTimings(timings);
    TPty& device = AddSilentDevice(MicroscopePort);
    OpenMicroscopePort();
    Link().StoreFrames = true;
    Post(CMD_DOWNLOAD);

    Bytes request;
    while (request.size() < CatalogueRequest.size()) {
        pollfd readable { device.MasterFd(), POLLIN, 0 };
        ASSERT_GT(::poll(&readable, 1, 10000), 0) << "no catalogue request";
        std::uint8_t byte;
        if (::read(device.MasterFd(), &byte, 1) == 1)
            request.push_back(byte);
    }
    ASSERT_EQ(request, CatalogueRequest);
    const Bytes jpeg = Sequence(40, 9);
    Bytes answer { 0xF8, 0x83, std::uint8_t(8 + jpeg.size()), 0x00, 0x07, 0, 0, 0,
        std::uint8_t(jpeg.size()), 0, 0, 0 };
    answer.insert(answer.end(), jpeg.begin(), jpeg.end());
    // One entry: picture 2, 10 bytes.
    const Bytes catalogue { 0xF8, 0x82, 0x09, 0x00, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x0A, 0x00,
        0x00, 0x00 };
    answer.insert(answer.end(), catalogue.begin(), catalogue.end());
    ASSERT_EQ(::write(device.MasterFd(), answer.data(), answer.size()), ssize_t(answer.size()));

    ASSERT_TRUE(WaitUntilIdle());
    const std::vector<std::string> calls = bridge.Calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 2),
        (std::vector<std::string> { "ClearRows", "AddRow 00000002.jpg 00000010 7" }));
}

TEST(AlignToCatalogue, EachEntryGetsItsOwnPictureOrAMissingOne)
{
    const auto stream
        = [](std::uint8_t marker) { return std::make_shared<const Bytes>(Bytes { marker }); };
    const PictureStream a = stream(1), b = stream(2), c = stream(3), late = stream(4);
    const std::vector<CATALOGUE_ENTRY> catalogue
        = { { 0x0A000005, 10 }, { 0x20000012, 20 }, { 0x00000007, 30 } };
    struct ALIGN_CASE {
        const char* Name;
        std::vector<IMAGE_NODE> Received;
        std::vector<IMAGE_NODE> Aligned;
    } const cases[] = {
        { "all came in order", { { 0x0A000005, a }, { 0x20000012, b }, { 7, c } },
            { { 0x0A000005, a }, { 0x20000012, b }, { 7, c } } },
        { "the middle one never came", { { 0x0A000005, a }, { 7, c } },
            { { 0x0A000005, a }, { 0x20000012, nullptr }, { 7, c } } },
        { "none came", {}, { { 0x0A000005, nullptr }, { 0x20000012, nullptr }, { 7, nullptr } } },
        { "a repeat answered twice, the second copy late",
            { { 0x0A000005, a }, { 0x0A000005, late }, { 0x20000012, b }, { 7, c } },
            { { 0x0A000005, a }, { 0x20000012, b }, { 7, c } } },
        { "out of order, with a picture nobody asked for",
            { { 7, c }, { 0x33000099, late }, { 0x20000012, b }, { 0x0A000005, a } },
            { { 0x0A000005, a }, { 0x20000012, b }, { 7, c } } },
        { "matched by number: the picture keeps the zoom code it came with", { { 0x2F000005, a } },
            { { 0x2F000005, a }, { 0x20000012, nullptr }, { 7, nullptr } } },
    };
    for (const ALIGN_CASE& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::vector<IMAGE_NODE> aligned = AlignToCatalogue(c.Received, catalogue);
        ASSERT_EQ(aligned.size(), c.Aligned.size());
        for (std::size_t i = 0; i < aligned.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(std::uint32_t(aligned[i].Number), std::uint32_t(c.Aligned[i].Number));
            EXPECT_EQ(aligned[i].Stream, c.Aligned[i].Stream);
        }
    }
}

} // namespace
