// SPDX-License-Identifier: GPL-3.0-or-later
// Windows: the configuration manager's device-interface notifications for COM ports, which need
// no window. Its callback runs on a thread of the system's; it queues the event and signals an
// event object the program waits on.
#include "platform/device_interface_win.h"
#include "platform/device_watch.h"

#include <windows.h>

#include <cfgmgr32.h>

#include <algorithm>
#include <cwctype>
#include <map>
#include <mutex>

// The import library has these; this compiler's header declares their types only.
extern "C" {
CMAPI CONFIGRET WINAPI CM_Register_Notification(
    PCM_NOTIFY_FILTER filter, PVOID context, PCM_NOTIFY_CALLBACK callback, PHCMNOTIFICATION notify);
CMAPI CONFIGRET WINAPI CM_Unregister_Notification(HCMNOTIFICATION notify);
}

namespace platform {

namespace {

// The COM port device interface class.
constexpr GUID ComPortInterface
    = { 0x86e0d1e0, 0x8089, 0x11d0, { 0x9c, 0xe4, 0x08, 0x00, 0x3e, 0x30, 0x1f, 0x73 } };

void SetError(std::string* error, std::string text)
{
    if (error)
        *error = std::move(text);
}

std::string Utf8(std::wstring_view text)
{
    if (text.empty())
        return {};
    const int size = WideCharToMultiByte(
        CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(std::size_t(std::max(size, 0)), '\0');
    WideCharToMultiByte(
        CP_UTF8, 0, text.data(), int(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

std::wstring Upper(std::wstring_view text)
{
    std::wstring out(text);
    std::transform(
        out.begin(), out.end(), out.begin(), [](wchar_t c) { return wchar_t(std::towupper(c)); });
    return out;
}

std::uint16_t HexAfter(std::wstring_view text, std::wstring_view key)
{
    const std::size_t at = text.find(key);
    if (at == std::wstring_view::npos)
        return 0;
    std::uint16_t value = 0;
    for (std::size_t i = at + key.size(); i < text.size() && i < at + key.size() + 4; ++i) {
        const wchar_t c = text[i];
        const int digit = c >= L'0' && c <= L'9' ? c - L'0'
            : c >= L'A' && c <= L'F'             ? c - L'A' + 10
                                                 : -1;
        if (digit < 0)
            return 0;
        value = std::uint16_t(value * 16 + digit);
    }
    return value;
}

// The interface's name is "\\?\USB#VID_10C4&PID_EA60#<instance>#{class}"; its device's instance
// id is the middle with '\' for '#'. The instance part is the USB serial number when the device
// has one, else one the system made from the socket it is plugged into (it holds a '&').
std::wstring InstanceId(std::wstring_view link)
{
    if (link.starts_with(L"\\\\?\\"))
        link.remove_prefix(4);
    if (const std::size_t classAt = link.rfind(L"#{"); classAt != std::wstring_view::npos)
        link = link.substr(0, classAt);
    std::wstring id(link);
    std::replace(id.begin(), id.end(), L'#', L'\\');
    return id;
}

// "COM3", from the device's hardware key; empty when the system has none (any more).
std::wstring PortName(const std::wstring& instanceId)
{
    DEVINST device = 0;
    if (CM_Locate_DevNodeW(
            &device, const_cast<wchar_t*>(instanceId.c_str()), CM_LOCATE_DEVNODE_NORMAL)
        != CR_SUCCESS)
        return {};
    HKEY key = nullptr;
    if (CM_Open_DevNode_Key(
            device, KEY_READ, 0, RegDisposition_OpenExisting, &key, CM_REGISTRY_HARDWARE)
        != CR_SUCCESS)
        return {};
    wchar_t name[64] = {};
    DWORD size = sizeof name - sizeof(wchar_t);
    DWORD type = 0;
    const LONG read
        = RegQueryValueExW(key, L"PortName", nullptr, &type, reinterpret_cast<BYTE*>(name), &size);
    RegCloseKey(key);
    return read == ERROR_SUCCESS && type == REG_SZ ? std::wstring(name) : std::wstring();
}

DEVICE_EVENT EventOf(std::wstring_view link, TDeviceChange change)
{
    DEVICE_EVENT event = InterfaceNameEvent(link, change);
    if (change == TDeviceChange::Appeared)
        event.Node = Utf8(PortName(InstanceId(link)));
    return event;
}

} // namespace

DEVICE_EVENT InterfaceNameEvent(std::wstring_view interfaceName, TDeviceChange change)
{
    const std::wstring upper = Upper(interfaceName);
    DEVICE_EVENT event;
    event.Change = change;
    event.VendorId = HexAfter(upper, L"VID_");
    event.ProductId = HexAfter(upper, L"PID_");
    const std::wstring id = InstanceId(upper);
    const std::size_t last = id.rfind(L'\\');
    const std::wstring instance = last == std::wstring::npos ? std::wstring() : id.substr(last + 1);
    if (instance.find(L'&') == std::wstring::npos)
        event.Serial = Utf8(instance);
    else
        event.ByPath = Utf8(instance);
    return event;
}

namespace {

class TDeviceNotifications final : public TDeviceWatchSource {
public:
    TDeviceNotifications()
        : ready_(CreateEventW(nullptr, TRUE, FALSE, nullptr))
    {
    }
    ~TDeviceNotifications() override
    {
        // Waits for a callback that runs now to finish.
        if (registration_)
            CM_Unregister_Notification(registration_);
        if (ready_)
            CloseHandle(ready_);
    }
    TDeviceNotifications(const TDeviceNotifications&) = delete;
    TDeviceNotifications& operator=(const TDeviceNotifications&) = delete;

    bool Register(std::string* error)
    {
        if (!ready_) {
            SetError(error, "CreateEventW failed: " + std::to_string(GetLastError()));
            return false;
        }
        CM_NOTIFY_FILTER filter {};
        filter.cbSize = sizeof filter;
        filter.FilterType = CM_NOTIFY_FILTER_TYPE_DEVICEINTERFACE;
        filter.u.DeviceInterface.ClassGuid = ComPortInterface;
        const CONFIGRET result = CM_Register_Notification(&filter, this, &Callback, &registration_);
        if (result != CR_SUCCESS) {
            registration_ = nullptr;
            SetError(error, "CM_Register_Notification failed: " + std::to_string(result));
            return false;
        }
        return true;
    }

    DeviceWatchHandle WaitHandle() const override
    {
        return reinterpret_cast<DeviceWatchHandle>(ready_);
    }

    std::vector<DEVICE_EVENT> ReadEvents() override
    {
        std::lock_guard guard(lock_);
        std::vector<DEVICE_EVENT> events;
        events.swap(pending_);
        ResetEvent(ready_);
        return events;
    }

    std::vector<DEVICE_EVENT> PresentDevices() override
    {
        std::vector<DEVICE_EVENT> devices;
        GUID interfaceClass = ComPortInterface;
        ULONG length = 0;
        if (CM_Get_Device_Interface_List_SizeW(
                &length, &interfaceClass, nullptr, CM_GET_DEVICE_INTERFACE_LIST_PRESENT)
                != CR_SUCCESS
            || length == 0)
            return devices;
        std::wstring list(length, L'\0');
        if (CM_Get_Device_Interface_ListW(
                &interfaceClass, nullptr, list.data(), length, CM_GET_DEVICE_INTERFACE_LIST_PRESENT)
            != CR_SUCCESS)
            return devices;
        std::lock_guard guard(lock_);
        for (const wchar_t* link = list.c_str(); *link; link += std::wcslen(link) + 1) {
            DEVICE_EVENT event = EventOf(link, TDeviceChange::Appeared);
            known_[Upper(link)] = event;
            devices.push_back(std::move(event));
        }
        return devices;
    }

private:
    static DWORD CALLBACK Callback(
        HCMNOTIFICATION, PVOID context, CM_NOTIFY_ACTION action, PCM_NOTIFY_EVENT_DATA data, DWORD)
    {
        // Nothing may leave a system callback.
        try {
            auto* self = static_cast<TDeviceNotifications*>(context);
            if (data && data->FilterType == CM_NOTIFY_FILTER_TYPE_DEVICEINTERFACE)
                self->Note(action, data->u.DeviceInterface.SymbolicLink);
        } catch (...) {
        }
        return ERROR_SUCCESS;
    }

    void Note(CM_NOTIFY_ACTION action, const wchar_t* link)
    {
        if (action != CM_NOTIFY_ACTION_DEVICEINTERFACEARRIVAL
            && action != CM_NOTIFY_ACTION_DEVICEINTERFACEREMOVAL)
            return;
        const bool arrived = action == CM_NOTIFY_ACTION_DEVICEINTERFACEARRIVAL;
        // Read before the lock: the registry may take a moment.
        DEVICE_EVENT event = EventOf(link, arrived ? TDeviceChange::Appeared : TDeviceChange::Gone);
        const std::wstring key = Upper(link);
        std::lock_guard guard(lock_);
        if (arrived) {
            known_[key] = event;
        } else if (const auto found = known_.find(key); found != known_.end()) {
            // The port's name is no longer in the registry once the device has gone.
            event.Node = found->second.Node;
            known_.erase(found);
        }
        pending_.push_back(std::move(event));
        SetEvent(ready_);
    }

    HANDLE ready_;
    HCMNOTIFICATION registration_ = nullptr;
    std::mutex lock_;
    std::vector<DEVICE_EVENT> pending_;
    // By interface name: what each port was, so its removal can say which port went.
    std::map<std::wstring, DEVICE_EVENT> known_;
};

} // namespace

std::unique_ptr<TDeviceWatchSource> OpenSystemDeviceWatch(std::string* error)
{
    auto watch = std::make_unique<TDeviceNotifications>();
    if (!watch->Register(error))
        return nullptr;
    return watch;
}

std::unique_ptr<TDeviceWatchSource> OpenFolderDeviceWatch(
    const std::string& folder, std::string* error)
{
    SetError(error, folder + ": links do not stand for ports on Windows");
    return nullptr;
}

} // namespace platform
