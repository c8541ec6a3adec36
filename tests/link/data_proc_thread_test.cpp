// SPDX-License-Identifier: GPL-3.0-or-later
// The receive thread running for real: bytes come from a pty device, a pump thread moves them
// into Link().RecvBuffer as the UI timer does, and the thread answers and routes them.
#include <mutex>

#include <gtest/gtest.h>

#include "link/data_proc_thread.h"
#include "link/serial_port.h"
#include "link/shared_flags.h"
#include "link_fixture.h"

namespace {

class TPictureRecorder : public TPictureSink {
public:
    void ShowLiveFrame(std::uint32_t, std::span<const std::uint8_t>) override { }
    void AppendToPictureList(std::uint32_t tag, std::span<const std::uint8_t> jpeg) override
    {
        std::lock_guard guard(lock_);
        tags_.push_back(tag);
        pictures_.emplace_back(jpeg.begin(), jpeg.end());
    }
    void AppendToSnapshotList(std::uint32_t, std::uint32_t, std::span<const std::uint8_t>) override
    {
    }

    std::size_t Count() const
    {
        std::lock_guard guard(lock_);
        return tags_.size();
    }
    std::vector<std::uint32_t> Tags() const
    {
        std::lock_guard guard(lock_);
        return tags_;
    }
    std::vector<Bytes> Pictures() const
    {
        std::lock_guard guard(lock_);
        return pictures_;
    }

private:
    mutable std::mutex lock_; // the receive thread appends, the test reads
    std::vector<std::uint32_t> tags_;
    std::vector<Bytes> pictures_;
};

class DataProcThreadTest : public TPtyDeviceTest {
protected:
    void SetUp() override
    {
        TPtyDeviceTest::SetUp();
        ASSERT_TRUE(Port().OpenPort(DevicePort, BaudIndexMicroscope));
        pump = std::make_unique<TPumpThread>(Port());
        receiver = TThread::Create<TDataProcThread>(false, Link(), Port(), &recorder);
    }
    void TearDown() override
    {
        receiver.reset();
        pump.reset();
        TPtyDeviceTest::TearDown();
    }

    TPictureRecorder recorder;
    std::unique_ptr<TPumpThread> pump;
    std::unique_ptr<TDataProcThread> receiver;
};

TEST_F(DataProcThreadTest, HeaderOnlyMessagesAreHandledAtTheirFourthByte)
{
    DeviceWrite(FrameHeader(MSG_PING));
    EXPECT_EQ(DeviceRead(4), (Bytes { 0xF8, 0x91, 0x00, 0x00 }));

    DeviceWrite(FrameHeader(MSG_PING_ACK));
    EXPECT_TRUE(WaitUntil([this] { return Link().PingAcknowledged.load(); }));
}

// Pictures of many sizes, with stray bytes, discarded frames and pings between them, all written
// at once: the pump and the parser work through them while they arrive.
TEST_F(DataProcThreadTest, PicturesAmongOtherTrafficAreAllTaken)
{
    Link().StoreFrames = true;
    std::vector<Bytes> sent;
    Bytes stream;
    int pings = 0;
    for (std::uint32_t i = 0; i < 24; ++i) {
        const Bytes jpeg = Sequence(i * 1500 + i % 7, static_cast<std::uint8_t>(i));
        sent.push_back(jpeg);
        Bytes between;
        switch (i % 3) {
        case 0:
            between = { 0x00, 0xF8, 0x13 };
            break;
        case 1:
            between = Concat({ MessageHeader(MSG_DISCARD, 3), { 0xF8, 0x83, 0xFF } });
            break;
        case 2:
            between = MessageHeader(MSG_PING);
            ++pings;
            break;
        }
        stream = Concat({ stream, PictureMessage(MakePictureTag(i, 0x05), jpeg), between });
    }
    DeviceWrite(stream);
    ASSERT_TRUE(WaitUntil([&] { return recorder.Count() == sent.size(); }));
    std::vector<std::uint32_t> expectedTags;
    for (std::uint32_t i = 0; i < sent.size(); ++i)
        expectedTags.push_back(MakePictureTag(i, 0x05));
    EXPECT_EQ(recorder.Tags(), expectedTags);
    EXPECT_TRUE(recorder.Pictures() == sent);

    Bytes answers = DeviceRead(4 * static_cast<std::size_t>(pings));
    ASSERT_EQ(answers.size(), 4u * pings);
    for (int i = 0; i < pings; ++i)
        EXPECT_EQ(Bytes(answers.begin() + 4 * i, answers.begin() + 4 * i + 4),
            (Bytes { 0xF8, 0x91, 0x00, 0x00 }));
}

} // namespace
