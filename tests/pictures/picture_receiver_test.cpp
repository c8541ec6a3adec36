// The receive thread's pictures reaching the display and the lists: a real TDataProcThread,
// parsing canned MSG_PICTURE frames on the test thread, with each combination of the flags.
#include <array>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "link/data_proc_thread.h"
#include "link/protocol.h"
#include "link/recv_buffer.h"
#include "link/shared_flags.h"
#include "link_fixture.h"
#include "picture_test_support.h"
#include "pictures/frame_ring.h"
#include "pictures/overlays.h"
#include "pictures/picture_list.h"
#include "pictures/picture_receiver.h"

namespace {

class PictureReceiverTest : public testing::Test {
protected:
    void SetUp() override
    {
        Reset();
        // Short stall limit: a test that fed too few bytes fails fast instead of waiting 5 s.
        thread.SetStallLimit(5, std::chrono::milliseconds(1));
    }
    void TearDown() override { Reset(); }

    static void Reset()
    {
        {
            std::lock_guard guard(RecvLock);
            Clear(RecvBuffer);
        }
        ResetSharedFlags();
        PictureList.Clear();
        SnapshotList.Clear();
        CreateFrameRing();
        CurrentPictureTag = 0;
        MagnificationChecked = false;
        RulerChecked = false;
    }

    // Feeds one frame and parses until the ring is empty, as the receive thread would.
    void Receive(const Bytes& frame)
    {
        {
            std::lock_guard guard(RecvLock);
            ASSERT_EQ(Push(RecvBuffer, frame), frame.size());
        }
        // A trailing byte: a header is only looked at with something behind it.
        const Bytes filler { 0x00 };
        {
            std::lock_guard guard(RecvLock);
            Push(RecvBuffer, filler);
        }
        while (Count(RecvBuffer) > 1)
            ASSERT_TRUE(thread.ParseOne());
    }

    TPictureReceiver receiver;
    TDataProcThread thread { &receiver };
};

TEST_F(PictureReceiverTest, TheFlagsDecideWhereAPictureGoes)
{
    const Bytes jpeg = JpegOf(QuadrantPicture(320, 240), 60);
    const std::uint32_t tag = MakePictureTag(12, 0xF3); // its zoom code makes it negative as int32
    struct Case {
        bool Show, Store, StoreNext;
    } const cases[] = {
        { false, false, false },
        { true, false, false },
        { false, true, false },
        { false, false, true },
        { true, true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
            << "show " << c.Show << ", store " << c.Store << ", store next " << c.StoreNext);
        Reset();
        ShowFrames = c.Show;
        StoreFrames = c.Store;
        StoreNextFrame = c.StoreNext;
        SnapshotNumber = 4;
        TransferResult = TRANSFER_WAITING;
        Receive(PictureMessage(tag, jpeg));

        EXPECT_EQ(TransferResult, TRANSFER_DONE);
        EXPECT_EQ(FrameWriteIndex, c.Show ? 2 : 1);
        EXPECT_EQ(CurrentPictureTag, c.Show ? tag : 0u);
        if (c.Show) {
            EXPECT_TRUE(Near(FrameRing[1].pixel(40, 30), QColor(220, 30, 30)));
        }
        ASSERT_EQ(PictureList.GetCount(), c.Store ? 1 : 0);
        if (c.Store) {
            EXPECT_EQ(std::uint32_t(PictureList.NumberAt(0)), tag);
            EXPECT_EQ(*PictureList.StreamAt(0), jpeg);
        }
        ASSERT_EQ(SnapshotList.GetCount(), c.StoreNext ? 1 : 0);
        if (c.StoreNext) {
            EXPECT_EQ(SnapshotList.NumberAt(0), 4);
            EXPECT_EQ(*SnapshotList.StreamAt(0), jpeg);
        }
        EXPECT_FALSE(StoreNextFrame);
        EXPECT_EQ(StoreFrames, c.Store);
    }
}

TEST_F(PictureReceiverTest, StoreNextFrameTakesExactlyOnePicture)
{
    StoreNextFrame = true;
    SnapshotNumber = 1;
    const Bytes first = JpegOf(FilledPicture(32, 24, Qt::red));
    const Bytes second = JpegOf(FilledPicture(32, 24, Qt::blue));
    Receive(PictureMessage(1, first));
    Receive(PictureMessage(2, second));
    ASSERT_EQ(SnapshotList.GetCount(), 1);
    EXPECT_EQ(*SnapshotList.StreamAt(0), first);
}

// A live frame that cannot be decoded is dropped with a failed transfer, and the next one is
// shown: the display's error stops at the receive thread.
TEST_F(PictureReceiverTest, AnUndecodableLiveFrameIsDroppedAndTheStreamGoesOn)
{
    ShowFrames = true;
    Receive(PictureMessage(1, Bytes(300, 0x5A)));
    EXPECT_EQ(TransferResult, TRANSFER_FAILED);
    EXPECT_EQ(FrameWriteIndex, 1);
    Receive(PictureMessage(2, JpegOf(QuadrantPicture(320, 240), 60)));
    EXPECT_EQ(TransferResult, TRANSFER_DONE);
    EXPECT_EQ(FrameWriteIndex, 2);
    EXPECT_EQ(CurrentPictureTag, 2u);
}

// The receive thread running for real while the test thread acts as the UI: it shows the ring's
// frames and reads the picture list as pictures arrive, with both overlays drawn on the receive
// thread. ThreadSanitizer checks the hand-over.
TEST_F(PictureReceiverTest, ThreadsLiveFramesAndStoredPicturesWhileTheUiReads)
{
    constexpr int Pictures = 60;
    ShowFrames = true;
    StoreFrames = true;
    MagnificationChecked = true;
    RulerChecked = true;
    auto running = TThread::Create<TDataProcThread>(false, &receiver);
    std::vector<Bytes> jpegs;
    for (int i = 0; i < 4; ++i)
        jpegs.push_back(JpegOf(QuadrantPicture(320, 240, QColor(60 * i, 30, 30)), 60));
    std::thread device([&jpegs] {
        for (int i = 0; i < Pictures; ++i) {
            const Bytes frame = PictureMessage(
                MakePictureTag(std::uint32_t(i + 1), 0x23), jpegs[std::size_t(i) % jpegs.size()]);
            // The ring refuses a frame it has no room for; the pump would try again later.
            for (bool pushed = false; !pushed;) {
                {
                    std::lock_guard guard(RecvLock);
                    pushed = Push(RecvBuffer, frame) == frame.size();
                }
                RecvDataArrived.notify_all();
                if (!pushed)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    });
    QImage mainView(PICTURE_WIDTH, PICTURE_HEIGHT, QImage::Format_RGB32);
    int shown = 0, wrongStreams = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (PictureList.GetCount() < Pictures && std::chrono::steady_clock::now() < deadline) {
        if (ShowNextFrame(mainView)) {
            ++shown;
            EXPECT_EQ(mainView.pixel(250, 220), qRgb(0, 0, 0)); // the ruler label's black box
            EXPECT_EQ(mainView.pixel(100, 230), qRgb(255, 0, 0)); // the bar
        }
        const int last = PictureList.GetCount() - 1;
        if (const PictureStream stream = PictureList.StreamAt(last);
            stream && *stream != jpegs[std::size_t(last) % jpegs.size()])
            ++wrongStreams;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    device.join();
    running.reset();
    EXPECT_EQ(PictureList.GetCount(), Pictures);
    EXPECT_EQ(wrongStreams, 0);
    EXPECT_GT(shown, 0);
    EXPECT_EQ(CurrentPictureTag, MakePictureTag(Pictures, 0x23));
}

// A download stores what arrives without decoding it: a damaged picture is kept, and its error
// shows only when it is rendered.
TEST_F(PictureReceiverTest, ADownloadStoresPicturesWithoutDecodingThem)
{
    StoreFrames = true;
    const Bytes damaged(300, 0x5A);
    Receive(PictureMessage(MakePictureTag(3, 0x20), damaged));
    EXPECT_EQ(TransferResult, TRANSFER_DONE);
    ASSERT_EQ(PictureList.GetCount(), 1);
    EXPECT_EQ(*PictureList.StreamAt(0), damaged);
}

} // namespace
