// SPDX-License-Identifier: GPL-3.0-or-later
#include "com_devices.h"

#include <fcntl.h>
#include <unistd.h>

TMicroscopeModel& TComDevices::AddMicroscope(
    const std::string& path, MICROSCOPE_SETTINGS settings, TPace pace)
{
    DEVICE& device = AddDevice(path);
    device.Model = std::make_unique<TMicroscopeModel>(std::move(settings));
    device.Runner = std::make_unique<TSimRunner>(*device.Model, *device.Pty, pace == TPace::Fast);
    microscope_ = device.Model.get();
    return *microscope_;
}

TPty& TComDevices::AddSilentDevice(const std::string& path)
{
    return *AddDevice(path).Pty;
}

TComDevices::DEVICE& TComDevices::AddDevice(const std::string& path)
{
    DEVICE device;
    std::string error;
    device.Pty = TPty::Open(&error);
    EXPECT_NE(device.Pty, nullptr) << error;
    EXPECT_TRUE(device.Pty->LinkAt(path, &error)) << error;
    devices_.push_back(std::move(device));
    return devices_.back();
}

void TComDevices::Clear()
{
    for (DEVICE& device : devices_)
        if (device.Runner)
            device.Runner->Stop();
    devices_.clear();
    microscope_ = nullptr;
}

Bytes DrainSilentDevice(TPty& device)
{
    ::fcntl(device.MasterFd(), F_SETFL, ::fcntl(device.MasterFd(), F_GETFL) | O_NONBLOCK);
    Bytes got;
    std::uint8_t chunk[256];
    for (ssize_t n; (n = ::read(device.MasterFd(), chunk, sizeof chunk)) > 0;)
        got.insert(got.end(), chunk, chunk + n);
    return got;
}
