// SPDX-License-Identifier: GPL-3.0-or-later
// Who holds a serial port: found through the descriptors of the running processes, also when
// the port is reached through a link.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "link_fixture.h"
#include "platform/port_holder.h"

namespace {

std::string OwnName()
{
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

class PortHolderTest : public TPtyDeviceTest { };

TEST_F(PortHolderTest, NamesEveryHolderOfTheDeviceAndNoOneElse)
{
    const std::string unheld = ComPath(DevicePort) + ".unheld";
    std::ofstream(unheld) << "x";
    struct HOLDER_CASE {
        const char* What;
        std::string Path;
        bool HeldByUs;
    };
    const HOLDER_CASE cases[] = {
        // The pty keeps its own end open in this process; the COM name is a link to it.
        { "link to a pty we hold", ComPath(DevicePort), true },
        { "the pty itself", Device().SlavePath(), true },
        { "a file no one has open", unheld, false },
        { "a missing port", ComPath(DevicePort + 1), false },
    };
    for (const HOLDER_CASE& holderCase : cases) {
        SCOPED_TRACE(holderCase.What);
        const std::vector<platform::TPortHolder> holders = platform::PortHolders(holderCase.Path);
        if (!holderCase.HeldByUs) {
            EXPECT_TRUE(holders.empty());
            continue;
        }
        ASSERT_EQ(holders.size(), 1u);
        EXPECT_EQ(holders[0].pid, long(::getpid()));
        EXPECT_EQ(holders[0].name, OwnName());
    }
    std::filesystem::remove(unheld);
}

} // namespace
