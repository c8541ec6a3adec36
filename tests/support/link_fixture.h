// Fixtures for tests of the device link and the command thread. The link's state (RecvBuffer,
// the port, the shared flags) is process-wide, so every test starts from program-start state and
// leaves it so, whether it runs alone or with the whole binary.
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

// Port closed, RecvBuffer empty, flags and PendingCommand at their start values, no UI bridge.
void ResetLinkState();

// Pushes bytes into RecvBuffer as the pump does (and wakes a waiting parser); false when the ring
// refused them.
bool PushToRecvBuffer(std::span<const std::uint8_t> bytes);

class TLinkStateTest : public ::testing::Test {
protected:
    void SetUp() override { ResetLinkState(); }
    void TearDown() override { ResetLinkState(); }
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
    // Everything the host has written and the device not yet read: writes a marker through
    // WritePort and reads up to it. The port must be open.
    Bytes DeviceReadAll();
    // The two halves of DeviceReadAll, for a reader on another thread.
    static void WriteEndMarker();
    Bytes DeviceReadUntilEndMarker();

private:
    std::string folder_;
    std::unique_ptr<TPty> pty_;
};

// A thread of this process with this name is asleep (Linux: /proc/self/task/*/stat).
bool ThreadSleeping(const std::string& name);

// Calls PumpPort every few milliseconds until destroyed, for tests that read the port without a
// TPortReader (while one exists, PumpPort leaves the port to it).
class TPumpThread {
public:
    TPumpThread();
    ~TPumpThread();
    TPumpThread(const TPumpThread&) = delete;
    TPumpThread& operator=(const TPumpThread&) = delete;

private:
    std::atomic<bool> stop_ { false };
    std::thread thread_;
};
