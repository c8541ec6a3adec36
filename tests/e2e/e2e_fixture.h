// SPDX-License-Identifier: GPL-3.0-or-later
// The whole of Loupex end to end: the real main window on the offscreen platform with its own
// receive and command threads and timers, the virtual microscope on a pty at a COM number, and
// the boxes and dialogs answered by finding the active modal widget.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "com_devices.h"
#include "window_fixture.h"

class TEndToEndTest : public TWindowTest {
protected:
    static constexpr std::uint8_t MicroscopePort = 3;

    void SetUp() override;
    void TearDown() override;

    // The virtual microscope at COM<port>, as fast as the pty takes unless paced like the real
    // line; it pings while connected.
    TMicroscopeModel& StartMicroscope(MICROSCOPE_SETTINGS settings = {},
        std::uint8_t port = MicroscopePort, TComDevices::TPace pace = TComDevices::TPace::Fast);
    // A serial device at COM<port> that reads and never answers.
    TPty& AddSilentDevice(std::uint8_t port);
    TMicroscopeModel& Microscope() const { return devices_.Microscope(); }
    // Every cable pulled: the devices stop, their ptys close and their links go.
    void UnplugDevices() { devices_.Clear(); }

    // A box with this text has been answered.
    bool BoxSeen(const QString& text) const;
    // How many boxes with this text have been answered.
    int BoxCount(const QString& text) const;

    // Clicks Connect and answers the box: the microscope is connected and the controls ready.
    void ConnectThroughWindow();
    // Clicks Download and waits until the pictures are listed and the report has been answered.
    void DownloadThroughWindow(std::chrono::milliseconds timeout = GenerousDeadline);

    // After a lost device: the microscope plugged back in with these pictures, one press of
    // Connect, and a download works as at start; the loss was said once only.
    void ExpectOneConnectWorksAgain(const std::vector<STORED_PICTURE>& pictures);

    // The host messages with this code that the microscope has taken.
    std::vector<HOST_MESSAGE> Received(std::uint8_t code) const;

private:
    TComDevices devices_;
};
