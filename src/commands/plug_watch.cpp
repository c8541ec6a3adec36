// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/plug_watch.h"

#include "platform/serial_device.h"
#include "platform/trace.h"

namespace {

void Trace(const std::string& text)
{
    platform::Trace(platform::TTraceArea::Commands, text);
}

// Only events whose vendor and product ids both equal the bridge's constants pass; every other
// device is ignored by both Watch and Handle.
bool IsBridge(const platform::DEVICE_EVENT& event)
{
    return event.VendorId == platform::BridgeVendorId
        && event.ProductId == platform::BridgeProductId;
}

// The COM port the device is, by its node or any of its links.
std::optional<unsigned> PortNumberOf(const platform::DEVICE_EVENT& event)
{
    // The node is tried first, then each link in order, and the first name that yields a number
    // wins; with none, Handle traces the device and then drops it.
    if (std::optional<unsigned> number = platform::SerialPortNumber(event.Node))
        return number;
    for (const std::string& link : event.Links)
        if (std::optional<unsigned> number = platform::SerialPortNumber(link))
            return number;
    return std::nullopt;
}

} // namespace

// For example, a lost identity without a serial matches an event without a serial only by equal
// by-path names; if either side has a serial, the by-path is never consulted, so a serial-less
// bridge and one with a serial never match.
bool PLUG_IDENTITY::Matches(const platform::DEVICE_EVENT& event) const
{
    // A serial number, when both have one, says it; a bridge without one is known by its socket.
    if (!Serial.empty() || !event.Serial.empty())
        return Serial == event.Serial;
    return !ByPath.empty() && ByPath == event.ByPath;
}

TPlugWatch::TPlugWatch(QObject* parent)
    : QObject(parent)
{
}

TPlugWatch::~TPlugWatch() = default;

void TPlugWatch::Watch(std::unique_ptr<platform::TDeviceWatchSource> source)
{
    // The notifier goes before the source it watches is replaced and destroyed, so no readiness
    // callback is left on the old source's handle.
    notifier_.reset();
    source_ = std::move(source);
    // Names and the awaited identity belong to the old source and are dropped with it.
    seen_.clear();
    lost_.reset();
    if (!source_)
        return;
    // Devices already present are only recorded under every name, never announced, so starting a
    // watch wants no connection.
    for (const platform::DEVICE_EVENT& device : source_->PresentDevices()) {
        if (!IsBridge(device))
            continue;
        const PLUG_IDENTITY identity { device.Serial, device.ByPath };
        seen_[device.Node] = identity;
        for (const std::string& link : device.Links)
            seen_[link] = identity;
    }
    // The callback captures this; the notifier is a member, so it cannot outlive the watch.
    notifier_ = NotifyWhenReady(source_->WaitHandle(), [this] { ReadPending(); });
}

void TPlugWatch::SetAutoConnect(bool on)
{
    autoConnect_ = on;
    // Turning auto-connect back on does not bring back an identity dropped here.
    if (!on)
        lost_.reset();
}

bool TPlugWatch::AwaitLost(const std::string& portName)
{
    // Any earlier awaited microscope is dropped even when this call returns false.
    lost_.reset();
    if (!autoConnect_ || !source_)
        return false;
    const std::optional<PLUG_IDENTITY> identity = IdentityOf(portName);
    // An identity with neither serial nor by-path matches no event in Matches, so awaiting it
    // would refuse every microscope that comes back.
    if (!identity || identity->Unknown())
        return false;
    lost_ = identity;
    Trace("plug: awaiting the microscope of " + portName);
    return true;
}

std::optional<PLUG_IDENTITY> TPlugWatch::IdentityOf(const std::string& portName) const
{
    const auto found = seen_.find(portName);
    if (found == seen_.end())
        return std::nullopt;
    return found->second;
}

void TPlugWatch::ReadPending()
{
    // After Watch(nullptr) there is nothing to read.
    if (!source_)
        return;
    for (const platform::DEVICE_EVENT& event : source_->ReadEvents())
        Handle(event);
}

void TPlugWatch::Handle(const platform::DEVICE_EVENT& event)
{
    if (!IsBridge(event))
        return;
    const std::optional<unsigned> port = PortNumberOf(event);
    const bool appeared = event.Change == platform::TDeviceChange::Appeared;
    Trace(std::string("plug: ") + (appeared ? "appeared " : "gone ") + event.Node
        + (port ? " (COM port " + std::to_string(*port) + ")" : " (no COM port of the pattern)"));
    // A pulled cable is the port reader's to notice; a port not of the pattern is not ours.
    if (!appeared || !port)
        return;
    // Only appearances with a port number refresh the names; gone events leave their entries, so a
    // vanished port can still be identified afterwards.
    const PLUG_IDENTITY identity { event.Serial, event.ByPath };
    seen_[event.Node] = identity;
    for (const std::string& link : event.Links)
        seen_[link] = identity;
    const QString node = QString::fromStdString(event.Node);
    // The checks run in this order: auto-connect off, then busy, then the awaited identity, so
    // even the returning microscope is left alone while a port is open.
    if (!autoConnect_) {
        emit Noted(TPlugNote::PluggedIn, node);
        return;
    }
    // Without a busy check, no port ever counts as open.
    if (busy_ && busy_()) {
        emit Noted(TPlugNote::OtherKept, node);
        return;
    }
    if (lost_ && !lost_->Matches(event)) {
        emit Noted(TPlugNote::NotTheLost, node);
        return;
    }
    // lost_ is not cleared here; returning is true only while a microscope is awaited.
    emit ConnectWanted(int(*port), node, lost_.has_value());
}
