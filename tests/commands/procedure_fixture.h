// SPDX-License-Identifier: GPL-3.0-or-later
// The device procedures for real: the virtual microscope over a pty at a COM number, and a
// microscope object with its own port reader, receive and command threads, whose UI bridge
// records every call and answers from a script.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "com_devices.h"
#include "commands/command_state.h"
#include "commands/microscope.h"
#include "link_fixture.h"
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
    // The virtual microscope added last (the device end of the line).
    TMicroscopeModel& Microscope() const { return devices_.Microscope(); }

    // The microscope object under test (the host end of the line) and its parts.
    TMicroscope& Host() { return *host_; }
    TLinkState& Link() { return host_->Link(); }
    TCommandState& State() { return host_->State(); }
    TPictureReceiver& Pictures() { return host_->Pictures(); }
    TSerialPort& Port() { return host_->Port(); }

    // The device's waits and pauses, with the pauses between messages cut to a millisecond: for
    // tests that need no pacing. A microscope keeps the device's timings unless a test sets
    // others.
    static TProcedureTimings ShortPauses();

    // The receive thread gives a stalled payload up after `rounds` quiet rounds of `round` each,
    // instead of about 5 s, from the next payload on.
    void ShortenStallLimit(int rounds, std::chrono::milliseconds round);

    // Posts code with a wake-up, as the window does, and waits until the command thread has run
    // it to its end.
    void RunToEnd(std::uint16_t code, std::chrono::milliseconds timeout = GenerousDeadline);
    void Post(std::uint16_t code, bool resume = true) { host_->Post(code, resume); }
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

private:
    std::string ComPath(std::uint8_t port) const;

    std::string folder_;
    TComDevices devices_;
    std::unique_ptr<TMicroscope> host_;
};

// Header and argument of a host message, as it went over the line.
Bytes FrameBytes(const HOST_MESSAGE& message);

// Every message a procedure shows reads "Message N", so a test sees which one it was.
void UseNumberedMessages();
