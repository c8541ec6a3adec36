// SPDX-License-Identifier: GPL-3.0-or-later
// Linux: udev's monitor for serial devices, and inotify for a folder of links.
#include "platform/device_watch.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>

#include <libudev.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace platform {

namespace {

// Callers may pass null for error, as the default argument does; the text is then dropped and only
// the null return tells of the failure.
void SetError(std::string* error, std::string text)
{
    if (error)
        *error = std::move(text);
}

// Gives "call: reason", with the reason from strerror of code. Codes from libudev arrive negated
// and are flipped back by the caller first.
std::string SystemReason(const char* call, int code)
{
    return std::string(call) + ": " + std::strerror(code);
}

// Accepts only a whole hex number that fits 16 bits: "10c4" gives 0x10c4, while "10c4x", "1ffff"
// or a null text give 0. A result of 0 means unknown, which EventOf tests to decide whether to
// look at the parent USB device.
std::uint16_t HexId(const char* text)
{
    if (!text)
        return 0;
    const std::string_view digits(text);
    std::uint16_t id = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id, 16);
    return error == std::errc() && end == digits.data() + digits.size() ? id : 0;
}

std::string Text(const char* text)
{
    return text ? std::string(text) : std::string();
}

// The trailing slash makes the prefix test match only links inside that folder.
constexpr std::string_view ByPathFolder = "/dev/serial/by-path/";

// What udev knows of a serial device. Its USB ids and serial come from the properties its rules
// imported, which a remove event still carries when sysfs no longer has them; from the parent
// USB device otherwise.
std::optional<DEVICE_EVENT> EventOf(udev_device* device, TDeviceChange change)
{
    // A tty with no device node cannot be opened, so it yields no event at all.
    const char* node = udev_device_get_devnode(device);
    if (!node)
        return std::nullopt;
    DEVICE_EVENT event;
    event.Change = change;
    event.Node = node;
    event.VendorId = HexId(udev_device_get_property_value(device, "ID_VENDOR_ID"));
    event.ProductId = HexId(udev_device_get_property_value(device, "ID_MODEL_ID"));
    event.Serial = Text(udev_device_get_property_value(device, "ID_SERIAL_SHORT"));
    // Only an add may fall back to sysfs: on a remove the parent USB device is already gone. The
    // fallback replaces Serial as well as both ids.
    if (event.VendorId == 0 && change == TDeviceChange::Appeared) {
        // Owned by device.
        udev_device* usb
            = udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device");
        if (usb) {
            event.VendorId = HexId(udev_device_get_sysattr_value(usb, "idVendor"));
            event.ProductId = HexId(udev_device_get_sysattr_value(usb, "idProduct"));
            event.Serial = Text(udev_device_get_sysattr_value(usb, "serial"));
        }
    }
    // Every link is kept in Links. When several lie under the by-path folder, the last one listed
    // becomes ByPath.
    udev_list_entry* link = nullptr;
    udev_list_entry_foreach(link, udev_device_get_devlinks_list_entry(device))
    {
        std::string name = Text(udev_list_entry_get_name(link));
        if (name.starts_with(ByPathFolder))
            event.ByPath = name;
        event.Links.push_back(std::move(name));
    }
    return event;
}

class TUdevWatch final : public TDeviceWatchSource {
public:
    // Takes over one reference to each; the watch releases them in its destructor.
    TUdevWatch(udev* context, udev_monitor* monitor)
        : udev_(context)
        , monitor_(monitor)
    {
    }
    ~TUdevWatch() override
    {
        // The monitor goes first, since it was made from the context.
        udev_monitor_unref(monitor_);
        udev_unref(udev_);
    }
    TUdevWatch(const TUdevWatch&) = delete;
    TUdevWatch& operator=(const TUdevWatch&) = delete;

    // The descriptor belongs to the monitor and stays valid until the destructor unrefs it.
    DeviceWatchHandle WaitHandle() const override { return udev_monitor_get_fd(monitor_); }

    std::vector<DEVICE_EVENT> ReadEvents() override
    {
        std::vector<DEVICE_EVENT> events;
        // The monitor's socket does not block: null once nothing is left.
        while (udev_device* device = udev_monitor_receive_device(monitor_)) {
            // A null action is read as empty, so it falls through with other actions such as
            // "change" or "bind" and produces no event.
            const std::string_view action = udev_device_get_action(device)
                ? std::string_view(udev_device_get_action(device))
                : std::string_view();
            std::optional<DEVICE_EVENT> event;
            if (action == "add")
                event = EventOf(device, TDeviceChange::Appeared);
            else if (action == "remove")
                event = EventOf(device, TDeviceChange::Gone);
            // Safe to unref here, because EventOf has already copied every string into the event.
            udev_device_unref(device);
            if (event)
                events.push_back(std::move(*event));
        }
        return events;
    }

    std::vector<DEVICE_EVENT> PresentDevices() override
    {
        std::vector<DEVICE_EVENT> devices;
        // A failure to enumerate reports no devices, not an error.
        udev_enumerate* found = udev_enumerate_new(udev_);
        if (!found)
            return devices;
        udev_enumerate_add_match_subsystem(found, "tty");
        udev_enumerate_scan_devices(found);
        udev_list_entry* entry = nullptr;
        udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(found))
        {
            udev_device* device
                = udev_device_new_from_syspath(udev_, udev_list_entry_get_name(entry));
            if (!device)
                continue;
            // The virtual consoles and the like have no USB device above them.
            if (udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device")) {
                if (std::optional<DEVICE_EVENT> event = EventOf(device, TDeviceChange::Appeared))
                    devices.push_back(std::move(*event));
            }
            udev_device_unref(device);
        }
        udev_enumerate_unref(found);
        return devices;
    }

private:
    udev* udev_;
    udev_monitor* monitor_;
};

class TFolderWatch final : public TDeviceWatchSource {
public:
    TFolderWatch(std::string folder, int descriptor)
        : folder_(std::move(folder))
        , fd_(descriptor)
    {
    }
    ~TFolderWatch() override { ::close(fd_); }
    TFolderWatch(const TFolderWatch&) = delete;
    TFolderWatch& operator=(const TFolderWatch&) = delete;

    DeviceWatchHandle WaitHandle() const override { return fd_; }

    std::vector<DEVICE_EVENT> ReadEvents() override
    {
        std::vector<DEVICE_EVENT> events;
        // Each read returns whole inotify records. The buffer is aligned to the header even though
        // headers are copied out with memcpy.
        alignas(inotify_event) std::array<char, 4096> buffer {};
        for (;;) {
            // The descriptor is non-blocking (IN_NONBLOCK), so the loop ends when read fails with
            // EAGAIN once the queue is empty.
            const ssize_t got = ::read(fd_, buffer.data(), buffer.size());
            if (got <= 0)
                break; // EAGAIN: all read
            // Each record is a header followed by len bytes of NUL-padded name. With a 16-byte
            // header and len 16, the next record starts 32 bytes on.
            for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= got;) {
                inotify_event header {};
                std::memcpy(&header, buffer.data() + at, sizeof header);
                const char* name = buffer.data() + at + sizeof header;
                at += ssize_t(sizeof header + header.len);
                // len 0 means the event concerns the watched folder itself. at > got means the
                // record runs past what was read; both are skipped.
                if (header.len == 0 || at > got)
                    continue;
                // strnlen stops at the padding NULs, or at len when there are none.
                const std::string path
                    = folder_ + '/' + std::string(name, ::strnlen(name, header.len));
                // A rename inside the folder arrives as a Gone for the old name and an Appeared
                // for the new one.
                if (header.mask & (IN_CREATE | IN_MOVED_TO))
                    events.push_back(EventFor(path, TDeviceChange::Appeared));
                else if (header.mask & (IN_DELETE | IN_MOVED_FROM))
                    events.push_back(EventFor(path, TDeviceChange::Gone));
            }
        }
        return events;
    }

    std::vector<DEVICE_EVENT> PresentDevices() override
    {
        std::vector<DEVICE_EVENT> devices;
        std::error_code error;
        // The error_code overload turns a missing or unreadable folder into an empty list rather
        // than an exception. Every entry is reported, whatever kind of file it is.
        for (const auto& entry : std::filesystem::directory_iterator(folder_, error))
            devices.push_back(EventFor(
                folder_ + '/' + entry.path().filename().string(), TDeviceChange::Appeared));
        return devices;
    }

private:
    static DEVICE_EVENT EventFor(const std::string& path, TDeviceChange change)
    {
        // Serial and Links stay empty; Node and ByPath are both the link's path.
        DEVICE_EVENT event;
        event.Change = change;
        event.Node = path;
        event.VendorId = BridgeVendorId;
        event.ProductId = BridgeProductId;
        event.ByPath = path;
        return event;
    }

    std::string folder_;
    int fd_;
};

} // namespace

std::unique_ptr<TDeviceWatchSource> OpenSystemDeviceWatch(std::string* error)
{
    // Without udev's daemon libudev quietly listens to nothing: better said than waited on.
    if (::access("/run/udev/control", F_OK) != 0) {
        SetError(error, "udev is not running (no /run/udev/control)");
        return nullptr;
    }
    udev* context = udev_new();
    if (!context) {
        SetError(error, SystemReason("udev_new", errno));
        return nullptr;
    }
    udev_monitor* monitor = udev_monitor_new_from_netlink(context, "udev");
    if (!monitor) {
        SetError(error, SystemReason("udev_monitor_new_from_netlink", errno));
        udev_unref(context);
        return nullptr;
    }
    const int filtered = udev_monitor_filter_add_match_subsystem_devtype(monitor, "tty", nullptr);
    // libudev returns negative errno values, which is why -receiving is passed on. A filter
    // failure skips enabling and is reported in its place.
    const int receiving = filtered < 0 ? filtered : udev_monitor_enable_receiving(monitor);
    if (receiving < 0) {
        SetError(error, SystemReason("udev_monitor_enable_receiving", -receiving));
        udev_monitor_unref(monitor);
        udev_unref(context);
        return nullptr;
    }
    return std::make_unique<TUdevWatch>(context, monitor);
}

std::unique_ptr<TDeviceWatchSource> OpenFolderDeviceWatch(
    const std::string& folder, std::string* error)
{
    // Non-blocking so ReadEvents can drain the queue without waiting; close-on-exec keeps the
    // descriptor out of child programs.
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) {
        SetError(error, SystemReason("inotify_init1", errno));
        return nullptr;
    }
    // The same four changes that ReadEvents turns into events. A folder that does not exist fails
    // here.
    if (::inotify_add_watch(fd, folder.c_str(), IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM)
        < 0) {
        SetError(error, folder + ": " + SystemReason("inotify_add_watch", errno));
        ::close(fd);
        return nullptr;
    }
    // From here on the watch owns fd and closes it.
    return std::make_unique<TFolderWatch>(folder, fd);
}

} // namespace platform
