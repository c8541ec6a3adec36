// SPDX-License-Identifier: GPL-3.0-or-later
// A device watch whose events the test hands over, as a real source does: queued, with a byte on
// a pipe to wake the event loop. POSIX only, as the tests that plug microscopes in.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/device_watch.h"

// Events handed over as a real source does: queued, with a byte on a pipe to wake the loop.
class TFakeDeviceWatch final : public platform::TDeviceWatchSource {
public:
    explicit TFakeDeviceWatch(std::vector<platform::DEVICE_EVENT> present = {})
        : present_(std::move(present))
    {
        if (::pipe2(fds_, O_NONBLOCK | O_CLOEXEC) != 0)
            fds_[0] = fds_[1] = -1;
    }
    ~TFakeDeviceWatch() override
    {
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    TFakeDeviceWatch(const TFakeDeviceWatch&) = delete;
    TFakeDeviceWatch& operator=(const TFakeDeviceWatch&) = delete;

    bool Valid() const { return fds_[0] >= 0; }
    platform::DeviceWatchHandle WaitHandle() const override { return fds_[0]; }
    std::vector<platform::DEVICE_EVENT> ReadEvents() override
    {
        char drained[64];
        while (::read(fds_[0], drained, sizeof drained) > 0) { }
        ++reads_;
        return std::exchange(pending_, {});
    }
    std::vector<platform::DEVICE_EVENT> PresentDevices() override { return present_; }

    void Push(platform::DEVICE_EVENT event)
    {
        pending_.push_back(std::move(event));
        (void)!::write(fds_[1], "x", 1);
    }
    int Reads() const { return reads_; }

private:
    int fds_[2] { -1, -1 };
    std::vector<platform::DEVICE_EVENT> present_;
    std::vector<platform::DEVICE_EVENT> pending_;
    int reads_ = 0;
};

// A USB serial device as the watch reports it: by default the microscope's bridge.
inline platform::DEVICE_EVENT BridgeEvent(platform::TDeviceChange change, std::string node,
    std::string serial, std::string byPath = {}, std::uint16_t vendor = platform::BridgeVendorId)
{
    platform::DEVICE_EVENT event;
    event.Change = change;
    event.Node = std::move(node);
    event.VendorId = vendor;
    event.ProductId = platform::BridgeProductId;
    event.Serial = std::move(serial);
    event.ByPath = std::move(byPath);
    return event;
}
