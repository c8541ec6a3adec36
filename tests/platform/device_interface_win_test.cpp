// SPDX-License-Identifier: GPL-3.0-or-later
// The device behind a COM port's interface name, as the system's notifications give it: the
// bridge's USB ids, and its serial number or the socket-made instance that stands in for one.
#include <string>

#include <gtest/gtest.h>

#include "platform/device_interface_win.h"

namespace {

TEST(DeviceInterfaceName, SaysWhichDeviceItIs)
{
    struct NAME_CASE {
        const wchar_t* Name;
        std::uint16_t Vendor;
        std::uint16_t Product;
        const char* Serial;
        const char* ByPath;
    };
    const NAME_CASE cases[] = {
        { L"\\\\?\\USB#VID_10C4&PID_EA60#0001#{86e0d1e0-8089-11d0-9ce4-08003e301f73}", 0x10c4,
            0xea60, "0001", "" },
        // The system may hand the name over in lower case; instance ids are not case-sensitive.
        { L"\\\\?\\usb#vid_10c4&pid_ea60#a1b2c3#{86e0d1e0-8089-11d0-9ce4-08003e301f73}", 0x10c4,
            0xea60, "A1B2C3", "" },
        // No serial number: the system made the instance from where the device is plugged in.
        { L"\\\\?\\USB#VID_10C4&PID_EA60#5&2F3A1B&0&3#{86e0d1e0-8089-11d0-9ce4-08003e301f73}",
            0x10c4, 0xea60, "", "5&2F3A1B&0&3" },
        { L"\\\\?\\ACPI#PNP0501#1#{86e0d1e0-8089-11d0-9ce4-08003e301f73}", 0, 0, "1", "" },
        { L"\\\\?\\USB#VID_10G4&PID_EA6#0001#{86e0d1e0-8089-11d0-9ce4-08003e301f73}", 0, 0, "0001",
            "" },
        { L"", 0, 0, "", "" },
    };
    for (const NAME_CASE& nameCase : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&nameCase - cases));
        const platform::DEVICE_EVENT event
            = platform::InterfaceNameEvent(nameCase.Name, platform::TDeviceChange::Gone);
        EXPECT_EQ(event.Change, platform::TDeviceChange::Gone);
        EXPECT_EQ(event.VendorId, nameCase.Vendor);
        EXPECT_EQ(event.ProductId, nameCase.Product);
        EXPECT_EQ(event.Serial, nameCase.Serial);
        EXPECT_EQ(event.ByPath, nameCase.ByPath);
        EXPECT_TRUE(event.Node.empty());
    }
}

} // namespace
