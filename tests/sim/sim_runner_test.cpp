// SPDX-License-Identifier: GPL-3.0-or-later
// The virtual microscope over a real pty, with the host side opened through the platform layer.
#include "sim_runner.h"

#include <filesystem>

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/serial_device.h"
#include "support/wait_until.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class SimRunner : public testing::Test {
protected:
    static MICROSCOPE_SETTINGS Settings()
    {
        MICROSCOPE_SETTINGS settings;
        settings.PingEvery = SimClock::duration::zero();
        return settings;
    }

    void SetUp() override
    {
        std::string error;
        pty = TPty::Open(&error);
        ASSERT_TRUE(pty) << error;
        model.SetPictures(TMicroscopeModel::GeneratedPictures(2));
    }

    void TearDown() override
    {
        runner.reset();
        if (host != platform::InvalidSerialHandle)
            platform::SerialClose(host);
    }

    void Start() { runner = std::make_unique<TSimRunner>(model, *pty, true); }

    void OpenHost()
    {
        std::string error;
        host = platform::SerialOpen(pty->SlavePath(), 115200, &error);
        ASSERT_NE(host, platform::InvalidSerialHandle) << error;
    }

    void Write(const Bytes& bytes)
    {
        ASSERT_EQ(platform::SerialWrite(host, bytes), long(bytes.size()));
    }

    // Reads until count bytes have come or the deadline passes.
    Bytes Read(std::size_t count)
    {
        Bytes got;
        const auto deadline = SimClock::now() + GenerousDeadline;
        std::array<std::uint8_t, 4096> buffer;
        while (got.size() < count && SimClock::now() < deadline) {
            const auto want = std::min(buffer.size(), count - got.size());
            const long n = platform::SerialRead(host, std::span(buffer).first(want));
            got.insert(got.end(), buffer.begin(), buffer.begin() + n);
        }
        return got;
    }

    TMicroscopeModel model { Settings() };
    std::unique_ptr<TPty> pty;
    std::unique_ptr<TSimRunner> runner;
    platform::SerialHandle host = platform::InvalidSerialHandle;
};

const Bytes PingBytes { 0xF8, 0x31, 0x00, 0x00 };
const Bytes PingAckBytes { 0xF8, 0x91, 0x00, 0x00 };

TEST_F(SimRunner, PingRoundTrip)
{
    Start();
    OpenHost();
    Write(PingBytes);
    EXPECT_EQ(Read(4), PingAckBytes);
    EXPECT_TRUE(
        model.WaitFor([this] { return model.CountReceived(MSG_PING) == 1; }, GenerousDeadline));
}

TEST_F(SimRunner, PictureComesWholeAndUploadArrivesInPieces)
{
    Start();
    OpenHost();
    Write({ 0xF8, 0x22, 0x04, 0x00, 0x02, 0x00, 0x00, 0x00 });
    const Bytes header = Read(4);
    ASSERT_EQ(header.size(), 4u);
    EXPECT_EQ(header[1], MSG_PICTURE);
    const Bytes payload = Read(ReadU16LE(std::span(header).subspan(2)));
    const auto stored = model.Pictures()[1];
    ASSERT_EQ(payload.size(), PICTURE_SUBHEADER_SIZE + stored.Jpeg.size());
    EXPECT_EQ(ReadPictureSubheader(payload).Tag, stored.Tag);
    EXPECT_TRUE(std::equal(stored.Jpeg.begin(), stored.Jpeg.end(), payload.begin() + 8));

    // Sent back as an upload, header and 32-byte pieces in separate writes.
    Write({ 0xF8, 0x27, std::uint8_t(stored.Jpeg.size()), std::uint8_t(stored.Jpeg.size() >> 8) });
    for (std::size_t at = 0; at < stored.Jpeg.size(); at += 32)
        Write(Bytes(
            stored.Jpeg.begin() + at, stored.Jpeg.begin() + std::min(at + 32, stored.Jpeg.size())));
    ASSERT_TRUE(model.WaitFor([this] { return model.UploadsStored() == 1; }, GenerousDeadline));
    EXPECT_EQ(model.LastUpload(), stored.Jpeg);
}

TEST_F(SimRunner, RunsBeforeTheHostOpensThePort)
{
    Start();
    // Written while nobody has the port open: the runner must neither block nor lose its way.
    // What waits in the port when the host opens it is no answer to the host, and the open
    // leaves none of it to read.
    model.SendDiscard(100);
    ASSERT_TRUE(WaitUntil([this] { return pty->UnreadByHost() == 104; }));
    OpenHost();
    Write(PingBytes);
    EXPECT_EQ(Read(4), PingAckBytes);
}

TEST_F(SimRunner, HangUpPullsTheCable)
{
    const std::string link = testing::TempDir() + "loupex-sim-COM" + std::to_string(::getpid());
    std::string error;
    ASSERT_TRUE(pty->LinkAt(link, &error)) << error;
    model.HangUpAfterFrames(1);
    Start();
    OpenHost();
    Write(PingBytes);
    EXPECT_EQ(Read(4), PingAckBytes) << "the last frame still goes out whole";
    ASSERT_TRUE(WaitUntil([this] { return runner->HungUp(); }));
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
    EXPECT_EQ(platform::SerialWrite(host, PingBytes), 0);
    std::array<std::uint8_t, 16> buffer;
    EXPECT_EQ(platform::SerialRead(host, buffer), 0);
}

TEST_F(SimRunner, StreamFramesFollowOneAnother)
{
    Start();
    OpenHost();
    Write({ 0xF8, 0x29, 0x00, 0x00 });
    for (std::uint32_t expected = 1; expected <= 3; ++expected) {
        SCOPED_TRACE(expected);
        const Bytes header = Read(4);
        ASSERT_EQ(header.size(), 4u);
        ASSERT_EQ(header[1], MSG_PICTURE);
        const Bytes payload = Read(ReadU16LE(std::span(header).subspan(2)));
        ASSERT_GE(payload.size(), PICTURE_SUBHEADER_SIZE);
        EXPECT_EQ(PictureNumber(ReadPictureSubheader(payload).Tag), expected);
    }
    Write({ 0xF8, 0x2A, 0x00, 0x00 });
    EXPECT_TRUE(model.WaitFor([this] { return !model.Streaming(); }, GenerousDeadline));
}

} // namespace
