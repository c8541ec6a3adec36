// SPDX-License-Identifier: GPL-3.0-or-later
// The virtual microscope on a COM port, for the Windows tests under Wine: loupex-sim runs natively
// on a pseudo-terminal and links it into the Wine prefix's dosdevices folder as com<N>, which is
// how Wine finds a serial device behind "\\.\COM<N>". Nothing else is needed: Wine 8 opens a
// dosdevices link as a serial port without any registry entry.
#pragma once

#include <windows.h>

#include <string>

class TSimulatedComPort {
public:
    // Reserves a COM number no other test process of this Wine prefix uses (a named mutex, held
    // until this object goes), so tests can run side by side.
    TSimulatedComPort();
    // Stops the microscope if it still runs; its link goes with it.
    ~TSimulatedComPort();
    TSimulatedComPort(const TSimulatedComPort&) = delete;
    TSimulatedComPort& operator=(const TSimulatedComPort&) = delete;

    // Starts the microscope, sending as fast as the pty takes and pinging the host every
    // pingEvery seconds once connected ("0": never), and waits until its port is there. False,
    // with why, when it did not come.
    bool Start(std::string* why, const std::string& pingEvery = "0");
    // Kills the microscope outright, as a pulled cable: its pty closes under any open handle and
    // its link is removed. True once the link is gone.
    bool Kill();

    unsigned Number() const { return number_; }
    // "\\.\COM<N>", as the product names it.
    std::string DeviceName() const;

private:
    // Runs a command line of /bin/sh; Wine starts native programs but gives no handle to them.
    static bool RunShell(const std::string& script);
    bool LinkPresent() const;
    bool Stop(const char* signal);

    HANDLE reservation_ = nullptr;
    unsigned number_ = 0;
    std::string prefix_; // the Wine prefix, a Unix path
    bool running_ = false;
};

// True when this process runs under Wine rather than on Windows.
bool RunningUnderWine();
