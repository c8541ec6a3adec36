// The device procedures for real: the virtual microscope over a pty at a COM number, the real
// receive and command threads, a pump thread in place of the UI timer, and a UI bridge that
// records every call and answers from a script.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "com_devices.h"
#include "commands/cmd_proc_thread.h"
#include "commands/command_state.h"
#include "link/data_proc_thread.h"
#include "link_fixture.h"
#include "pictures/picture_receiver.h"
#include "recording_ui_bridge.h"

class TProcedureTest : public ::testing::Test {
protected:
    static constexpr std::uint8_t MicroscopePort = 3;

    void SetUp() override;
    void TearDown() override;

    // No pings of its own, so the wire holds only what the procedures send.
    static MICROSCOPE_SETTINGS QuietSettings();
    // The virtual microscope at COM<port>, sending as fast as the pty takes.
    TMicroscopeModel& AddMicroscope(
        std::uint8_t port = MicroscopePort, MICROSCOPE_SETTINGS settings = QuietSettings());
    // A serial device at COM<port> that takes every byte and never answers.
    TPty& AddSilentDevice(std::uint8_t port);
    // Opens the microscope's port, as a connection leaves it.
    void OpenMicroscopePort();
    TMicroscopeModel& Microscope() const { return devices_.Microscope(); }

    // The device's waits and pauses, with the pauses between messages cut to a millisecond: for
    // tests that need no pacing. The procedures keep the device's timings unless a test sets
    // others; TearDown puts them back.
    static TProcedureTimings ShortPauses();

    // Replaces the receive thread with one that gives a stalled payload up after `rounds`
    // quiet rounds of `round` each, instead of about 5 s.
    void RestartReceiver(int rounds, std::chrono::milliseconds round);

    // Posts code with a wake-up, as the window does, and waits until the command thread has run
    // it to its end.
    void RunToEnd(std::uint16_t code, std::chrono::milliseconds timeout = GenerousDeadline);
    void Post(std::uint16_t code, bool resume = true);
    // The slot is back at 0 and the thread waits for the next post.
    bool WaitUntilIdle(std::chrono::milliseconds timeout = GenerousDeadline);

    // Everything the host has written so far, as the microscope took it off the line: a marker
    // goes out behind it (a ping answer, which the quiet microscope never asks for) and the
    // messages before the marker's arrival are returned. The port must be open.
    std::vector<HOST_MESSAGE> ReceivedSoFar();
    // The same, only the frames with this code, header and argument.
    std::vector<Bytes> FramesReceived(std::uint8_t code);
    // The same, the codes of every frame in order.
    std::vector<std::uint8_t> CodesReceived();

    const std::string& Folder() const { return folder_; }

    TRecordingUiBridge bridge;
    std::unique_ptr<TDataProcThread> receiver;
    std::unique_ptr<TCmdProcThread> commands;

private:
    std::string ComPath(std::uint8_t port) const;

    std::string folder_;
    TPictureReceiver pictureReceiver_;
    std::unique_ptr<TPumpThread> pump_;
    TComDevices devices_;
};

// Header and argument of a host message, as it went over the line.
Bytes FrameBytes(const HOST_MESSAGE& message);
