// SPDX-License-Identifier: GPL-3.0-or-later
// Serial devices on pty-backed COM numbers for tests that scan or talk to ports: the virtual
// microscope served by a thread of its own, or a device that takes every byte and never answers.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "link_fixture.h"
#include "microscope_model.h"
#include "pty.h"
#include "sim_runner.h"

class TComDevices {
public:
    TComDevices() = default;
    TComDevices(const TComDevices&) = delete;
    TComDevices& operator=(const TComDevices&) = delete;
    ~TComDevices() { Clear(); }

    // The virtual microscope linked at path, sending as fast as the pty takes, or paced like the
    // real 115200 bit/s line.
    enum class TPace { Fast, RealLine };
    TMicroscopeModel& AddMicroscope(
        const std::string& path, MICROSCOPE_SETTINGS settings, TPace pace = TPace::Fast);
    // A device linked at path that takes every byte and never answers.
    TPty& AddSilentDevice(const std::string& path);
    // The microscope added last.
    TMicroscopeModel& Microscope() const { return *microscope_; }
    // Stops every microscope, then closes every pty and removes its link.
    void Clear();

private:
    struct DEVICE {
        std::unique_ptr<TPty> Pty;
        std::unique_ptr<TMicroscopeModel> Model;
        std::unique_ptr<TSimRunner> Runner;
    };
    DEVICE& AddDevice(const std::string& path);

    std::vector<DEVICE> devices_;
    TMicroscopeModel* microscope_ = nullptr;
};

// Whatever the host has written to a silent device so far, without waiting.
Bytes DrainSilentDevice(TPty& device);
