// SPDX-License-Identifier: GPL-3.0-or-later
// Watching devices come and go: a folder of links (the virtual microscope's stand-in for a
// plug) through its descriptor, and the system's watch where this machine has one.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include "platform/device_watch.h"

namespace {

using platform::TDeviceChange;

constexpr int GenerousDeadlineMs = 10000;

bool Readable(platform::DeviceWatchHandle handle, int timeoutMs)
{
    pollfd waiting { int(handle), POLLIN, 0 };
    return ::poll(&waiting, 1, timeoutMs) == 1 && (waiting.revents & POLLIN);
}

class FolderWatchTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string folderTemplate
            = (std::filesystem::temp_directory_path() / "loupex-watch-XXXXXX").string();
        ASSERT_NE(::mkdtemp(folderTemplate.data()), nullptr) << std::strerror(errno);
        folder_ = folderTemplate;
    }
    void TearDown() override
    {
        if (!folder_.empty())
            std::filesystem::remove_all(folder_);
    }
    std::string Path(const char* name) const { return folder_ + '/' + name; }
    static void Link(const std::string& path)
    {
        ASSERT_EQ(::symlink("/dev/null", path.c_str()), 0) << std::strerror(errno);
    }

    std::string folder_;
};

TEST_F(FolderWatchTest, LinksMadeAndRemovedAreAnnouncedOnTheDescriptor)
{
    Link(Path("COM1"));
    std::string error;
    const auto watch = platform::OpenFolderDeviceWatch(folder_, &error);
    ASSERT_NE(watch, nullptr) << error;
    // What was there before the watch is present, not news.
    const auto present = watch->PresentDevices();
    ASSERT_EQ(present.size(), 1u);
    EXPECT_EQ(present[0].Node, Path("COM1"));
    EXPECT_FALSE(Readable(watch->WaitHandle(), 0));

    Link(Path("COM3"));
    std::filesystem::remove(Path("COM1"));
    ASSERT_TRUE(Readable(watch->WaitHandle(), GenerousDeadlineMs));
    const auto events = watch->ReadEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].Change, TDeviceChange::Appeared);
    EXPECT_EQ(events[0].Node, Path("COM3"));
    // A link stands for the microscope's bridge, known by where it is.
    EXPECT_EQ(events[0].VendorId, platform::BridgeVendorId);
    EXPECT_EQ(events[0].ProductId, platform::BridgeProductId);
    EXPECT_EQ(events[0].ByPath, Path("COM3"));
    EXPECT_TRUE(events[0].Serial.empty());
    EXPECT_EQ(events[1].Change, TDeviceChange::Gone);
    EXPECT_EQ(events[1].Node, Path("COM1"));
    // Read: the descriptor sleeps again, and there is nothing more.
    EXPECT_FALSE(Readable(watch->WaitHandle(), 0));
    EXPECT_TRUE(watch->ReadEvents().empty());

    // A link that is moved in (made elsewhere first) appears as well.
    Link(Path("made"));
    ASSERT_TRUE(Readable(watch->WaitHandle(), GenerousDeadlineMs));
    (void)watch->ReadEvents();
    std::filesystem::rename(Path("made"), Path("COM4"));
    ASSERT_TRUE(Readable(watch->WaitHandle(), GenerousDeadlineMs));
    const auto moved = watch->ReadEvents();
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_EQ(moved[0].Change, TDeviceChange::Gone);
    EXPECT_EQ(moved[0].Node, Path("made"));
    EXPECT_EQ(moved[1].Change, TDeviceChange::Appeared);
    EXPECT_EQ(moved[1].Node, Path("COM4"));
}

TEST_F(FolderWatchTest, AMissingFolderIsRefusedWithItsName)
{
    std::string error;
    EXPECT_EQ(platform::OpenFolderDeviceWatch(Path("missing"), &error), nullptr);
    EXPECT_NE(error.find(Path("missing")), std::string::npos) << error;
}

// Where udev's daemon runs, its watch opens and sleeps until a device comes; where it does not
// (a container), the watch is refused with the reason rather than waiting on a silent socket.
TEST(SystemDeviceWatch, OpensOrSaysWhy)
{
    const bool udevRuns = ::access("/run/udev/control", F_OK) == 0;
    std::string error;
    const auto watch = platform::OpenSystemDeviceWatch(&error);
    if (udevRuns) {
        ASSERT_NE(watch, nullptr) << error;
        EXPECT_GE(watch->WaitHandle(), 0);
        // Every microscope already there has a node to open.
        for (const platform::DEVICE_EVENT& device : watch->PresentDevices())
            EXPECT_FALSE(device.Node.empty());
    } else {
        EXPECT_EQ(watch, nullptr);
        EXPECT_NE(error.find("udev is not running"), std::string::npos) << error;
    }
}

} // namespace
