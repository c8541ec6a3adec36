// SPDX-License-Identifier: GPL-3.0-or-later
// Fixtures for tests of the device link and the command thread. Each test has a link of its own
// (its state and its port), as a microscope has, so every test starts from a new one.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "link/link_state.h"
#include "link/serial_port.h"
#include "pty.h"
#include "wait_until.h"

using Bytes = std::vector<std::uint8_t>;

Bytes Concat(std::initializer_list<Bytes> parts);
// A message header as the microscope sends it: sync, code, param (little-endian).
Bytes MessageHeader(std::uint8_t code, std::uint16_t param = 0);
// A MSG_PICTURE message carrying the whole JPEG behind its sub-header.
Bytes PictureMessage(std::uint32_t tag, const Bytes& jpeg);
// count bytes counting up from first (wrapping at 256): payloads whose order is easy to check.
Bytes Sequence(std::size_t count, std::uint8_t first = 0);

class TLinkStateTest : public ::testing::Test {
protected:
    // The link under test: the test's own here; a window test's is its microscope's.
    virtual TLinkState& Link() { return *link_; }
    virtual TSerialPort& Port() { return *port_; }
    // A new link and port in place of the test's, for a case that starts afresh. Nothing may
    // hold the old ones any more.
    void FreshLink();
    // Pushes bytes into RecvBuffer as the port reader does (and wakes a waiting parser); false
    // when the ring refused them.
    bool PushToRecvBuffer(std::span<const std::uint8_t> bytes)
    {
        return Link().PushReceived(bytes);
    }

private:
    std::unique_ptr<TLinkState> link_ = std::make_unique<TLinkState>();
    std::unique_ptr<TSerialPort> port_ = std::make_unique<TSerialPort>(*link_);
};

// A pty standing in for the microscope's serial bridge, linked as COM<DevicePort> in a fresh
// temporary folder that LOUPEX_COM_PATTERN points to. The port itself is not opened.
class TPtyDeviceTest : public TLinkStateTest {
protected:
    static constexpr std::uint8_t DevicePort = 7;

    void SetUp() override;
    void TearDown() override;

    std::string ComPath(unsigned port) const;
    TPty& Device() { return *pty_; }

    // Writes every byte from the device end; fails the test when the host stops taking them.
    void DeviceWrite(std::span<const std::uint8_t> bytes);
    // Reads count bytes at the device end; fewer when the deadline passes first.
    Bytes DeviceRead(std::size_t count, std::chrono::milliseconds timeout = GenerousDeadline);
    // Everything the host has written and the device not yet read: writes a marker through the
    // test's port (or port) and reads up to it. The port must be open.
    Bytes DeviceReadAll() { return DeviceReadAll(Port()); }
    Bytes DeviceReadAll(TSerialPort& port);
    // The two halves of DeviceReadAll, for a reader on another thread.
    void WriteEndMarker() { WriteEndMarker(Port()); }
    static void WriteEndMarker(TSerialPort& port);
    Bytes DeviceReadUntilEndMarker();

private:
    std::string folder_;
    std::unique_ptr<TPty> pty_;
};

// A thread of this process with this name is asleep (Linux: /proc/self/task/*/stat).
bool ThreadSleeping(const std::string& name);

// Calls port's PumpPort every few milliseconds until destroyed, for tests that read the port
// without a TPortReader (while one exists, PumpPort leaves the port to it).
class TPumpThread {
public:
    explicit TPumpThread(TSerialPort& port);
    ~TPumpThread();
    TPumpThread(const TPumpThread&) = delete;
    TPumpThread& operator=(const TPumpThread&) = delete;

private:
    std::atomic<bool> stop_ { false };
    std::thread thread_;
};
