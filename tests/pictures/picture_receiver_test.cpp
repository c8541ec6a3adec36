// SPDX-License-Identifier: GPL-3.0-or-later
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

// What receives one microscope's pictures: its link, its pictures, and a receive thread that is
// never started (the test thread parses).
struct TReceivingParts {
    TLinkState Link;
    TSerialPort Port { Link };
    TPictureReceiver Pictures;
    TDataProcThread Thread { Link, Port, &Pictures };
};

class PictureReceiverTest : public testing::Test {
protected:
    void SetUp() override { Fresh(); }

    // New parts, as a new microscope has.
    void Fresh()
    {
        parts_ = std::make_unique<TReceivingParts>();
        // Short stall limit: a test that fed too few bytes fails fast instead of waiting 5 s.
        parts_->Thread.SetStallLimit(5, std::chrono::milliseconds(1));
    }
    TLinkState& Link() { return parts_->Link; }
    TSerialPort& Port() { return parts_->Port; }
    TPictureReceiver& Pictures() { return parts_->Pictures; }

    // Feeds one frame and parses until the ring is empty, as the receive thread would.
    void Receive(const Bytes& frame)
    {
        ASSERT_TRUE(Link().PushReceived(frame));
        // A trailing byte: a header is only looked at with something behind it.
        Link().PushReceived(Bytes { 0x00 });
        while (Count(Link().RecvBuffer) > 1)
            ASSERT_TRUE(parts_->Thread.ParseOne());
    }

private:
    std::unique_ptr<TReceivingParts> parts_;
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
        Fresh();
        Link().ShowFrames = c.Show;
        Link().StoreFrames = c.Store;
        Link().StoreNextFrame = c.StoreNext;
        Link().SnapshotNumber = 4;
        Link().TransferResult = TRANSFER_WAITING;
        Receive(PictureMessage(tag, jpeg));

        EXPECT_EQ(Link().TransferResult, TRANSFER_DONE);
        EXPECT_EQ(Pictures().Frames.FrameWriteIndex, c.Show ? 2 : 1);
        EXPECT_EQ(Pictures().CurrentPictureTag, c.Show ? tag : 0u);
        if (c.Show) {
            EXPECT_TRUE(Near(Pictures().Frames.FrameRing[1].pixel(40, 30), QColor(220, 30, 30)));
        }
        ASSERT_EQ(Pictures().PictureList.GetCount(), c.Store ? 1 : 0);
        if (c.Store) {
            EXPECT_EQ(std::uint32_t(Pictures().PictureList.NumberAt(0)), tag);
            EXPECT_EQ(*Pictures().PictureList.StreamAt(0), jpeg);
        }
        ASSERT_EQ(Pictures().SnapshotList.GetCount(), c.StoreNext ? 1 : 0);
        if (c.StoreNext) {
            EXPECT_EQ(Pictures().SnapshotList.NumberAt(0), 4);
            EXPECT_EQ(*Pictures().SnapshotList.StreamAt(0), jpeg);
        }
        EXPECT_FALSE(Link().StoreNextFrame);
        EXPECT_EQ(Link().StoreFrames, c.Store);
    }
}

TEST_F(PictureReceiverTest, StoreNextFrameTakesExactlyOnePicture)
{
    Link().StoreNextFrame = true;
    Link().SnapshotNumber = 1;
    const Bytes first = JpegOf(FilledPicture(32, 24, Qt::red));
    const Bytes second = JpegOf(FilledPicture(32, 24, Qt::blue));
    Receive(PictureMessage(1, first));
    Receive(PictureMessage(2, second));
    ASSERT_EQ(Pictures().SnapshotList.GetCount(), 1);
    EXPECT_EQ(*Pictures().SnapshotList.StreamAt(0), first);
}

// A live frame that cannot be decoded is dropped with a failed transfer, and the next one is
// shown: the display's error stops at the receive thread.
TEST_F(PictureReceiverTest, AnUndecodableLiveFrameIsDroppedAndTheStreamGoesOn)
{
    Link().ShowFrames = true;
    Receive(PictureMessage(1, Bytes(300, 0x5A)));
    EXPECT_EQ(Link().TransferResult, TRANSFER_FAILED);
    EXPECT_EQ(Pictures().Frames.FrameWriteIndex, 1);
    Receive(PictureMessage(2, JpegOf(QuadrantPicture(320, 240), 60)));
    EXPECT_EQ(Link().TransferResult, TRANSFER_DONE);
    EXPECT_EQ(Pictures().Frames.FrameWriteIndex, 2);
    EXPECT_EQ(Pictures().CurrentPictureTag, 2u);
}

// The receive thread running for real while the test thread acts as the UI: it shows the ring's
// frames and reads the picture list as pictures arrive, with both overlays drawn on the receive
// thread. ThreadSanitizer checks the hand-over.
TEST_F(PictureReceiverTest, ThreadsLiveFramesAndStoredPicturesWhileTheUiReads)
{
    constexpr int PictureCount = 60;
    Link().ShowFrames = true;
    Link().StoreFrames = true;
    Pictures().SetOverlays({ true, true });
    auto running = TThread::Create<TDataProcThread>(false, Link(), Port(), &Pictures());
    std::vector<Bytes> jpegs;
    for (int i = 0; i < 4; ++i)
        jpegs.push_back(JpegOf(QuadrantPicture(320, 240, QColor(60 * i, 30, 30)), 60));
    std::thread device([this, &jpegs] {
        for (int i = 0; i < PictureCount; ++i) {
            const Bytes frame = PictureMessage(
                MakePictureTag(std::uint32_t(i + 1), 0x23), jpegs[std::size_t(i) % jpegs.size()]);
            // The ring refuses a frame it has no room for; the pump would try again later.
            for (bool pushed = false; !pushed;) {
                pushed = Link().PushReceived(frame);
                if (!pushed)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    });
    QImage mainView(PICTURE_WIDTH, PICTURE_HEIGHT, QImage::Format_RGB32);
    int shown = 0, wrongStreams = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Pictures().PictureList.GetCount() < PictureCount
        && std::chrono::steady_clock::now() < deadline) {
        if (Pictures().Frames.ShowNextFrame(mainView)) {
            ++shown;
            EXPECT_EQ(mainView.pixel(250, 220), qRgb(0, 0, 0)); // the ruler label's black box
            EXPECT_EQ(mainView.pixel(100, 230), qRgb(255, 0, 0)); // the bar
        }
        const int last = Pictures().PictureList.GetCount() - 1;
        if (const PictureStream stream = Pictures().PictureList.StreamAt(last);
            stream && *stream != jpegs[std::size_t(last) % jpegs.size()])
            ++wrongStreams;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    device.join();
    running.reset();
    EXPECT_EQ(Pictures().PictureList.GetCount(), PictureCount);
    EXPECT_EQ(wrongStreams, 0);
    EXPECT_GT(shown, 0);
    EXPECT_EQ(Pictures().CurrentPictureTag, MakePictureTag(PictureCount, 0x23));
}

// A download stores what arrives without decoding it: a damaged picture is kept, and its error
// shows only when it is rendered.
TEST_F(PictureReceiverTest, ADownloadStoresPicturesWithoutDecodingThem)
{
    Link().StoreFrames = true;
    const Bytes damaged(300, 0x5A);
    Receive(PictureMessage(MakePictureTag(3, 0x20), damaged));
    EXPECT_EQ(Link().TransferResult, TRANSFER_DONE);
    ASSERT_EQ(Pictures().PictureList.GetCount(), 1);
    EXPECT_EQ(*Pictures().PictureList.StreamAt(0), damaged);
}

} // namespace
