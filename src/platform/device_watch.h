// SPDX-License-Identifier: GPL-3.0-or-later
// Serial devices appearing and going, as the system announces them: something to wait on and a
// call that reads what is pending, so a program sleeps until a cable is plugged or pulled. One
// .cpp per OS; a folder of links (the virtual microscope's) can stand in for the system.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The USB id of the microscope's serial bridge.
inline constexpr std::uint16_t BridgeVendorId = 0x10c4;
inline constexpr std::uint16_t BridgeProductId = 0xea60;

enum class TDeviceChange { Appeared, Gone };

struct DEVICE_EVENT {
    TDeviceChange Change = TDeviceChange::Appeared;
    // The device's name as the port is opened: "/dev/ttyUSB0", "COM3", a link's path.
    std::string Node;
    // The other names the system gives it (udev's links); the COM pattern may name one of them.
    std::vector<std::string> Links;
    std::uint16_t VendorId = 0;
    std::uint16_t ProductId = 0;
    // Empty when the device has none.
    std::string Serial;
    // The name that stays with the socket it is plugged into; empty when the system gives none.
    std::string ByPath;
};

// A POSIX file descriptor that turns readable, or a Windows event HANDLE that is signalled, while
// events are pending.
using DeviceWatchHandle = std::intptr_t;
inline constexpr DeviceWatchHandle InvalidDeviceWatch = -1;

class TDeviceWatchSource {
public:
    virtual ~TDeviceWatchSource() = default;
    // Valid for the source's life.
    virtual DeviceWatchHandle WaitHandle() const = 0;
    // What has happened since the last call, oldest first; never waits. Once read, the handle is
    // no longer ready until something new happens.
    virtual std::vector<DEVICE_EVENT> ReadEvents() = 0;
    // The devices there now, as Appeared events: what was plugged in before the watch began.
    virtual std::vector<DEVICE_EVENT> PresentDevices() = 0;
};

// The system's announcements of serial devices (udev's "udev" source on Linux, so its rules have
// run and the node is ready to open; device-interface notifications on Windows). Null, with the
// system's reason in error, when it cannot be watched.
std::unique_ptr<TDeviceWatchSource> OpenSystemDeviceWatch(std::string* error = nullptr);

// Links made and removed in folder, each announced as a device with the bridge's USB id, no
// serial number and the link's path as its by-path name. Null, with the reason, where the folder
// cannot be watched (or on a system without such a watch).
std::unique_ptr<TDeviceWatchSource> OpenFolderDeviceWatch(
    const std::string& folder, std::string* error = nullptr);

// The number n whose COM name (FormatComPattern of pattern and n) is name; nothing when name is
// no port of the pattern, or the pattern is not a valid one.
std::optional<unsigned> ParseComPattern(std::string_view pattern, std::string_view name);

// The COM port number a device name stands for on this system (the reverse of SerialPortName).
std::optional<unsigned> SerialPortNumber(std::string_view name);

} // namespace platform
