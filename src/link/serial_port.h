// SPDX-License-Identifier: GPL-3.0-or-later
// A microscope's serial port: open by COM number, close, read received bytes into its link's
// RecvBuffer (the port reader, or PumpPort without one), write. Carries bytes only; knows nothing
// of the protocol.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <string>

#include "link/link_state.h"
#include "platform/serial_device.h"
#include "platform/tthread.h"

inline constexpr std::array<std::uint32_t, 4> BaudRates { 9600, 38400, 57600, 115200 };
inline constexpr std::uint8_t BaudIndexMicroscope = 3;
// PumpPort reads at most this many bytes at a time.
inline constexpr std::size_t PumpReadBufferSize = 10000;

// A few words on why a serial call failed, for the log.
const char* SerialErrorName(platform::TSerialError reason);

class TSerialPort {
public:
    // The port's open and gone states are the link's PortOpen and PortGone; what it receives goes
    // into the link's RecvBuffer.
    explicit TSerialPort(TLinkState& link);
    // Closes the port if it is open.
    ~TSerialPort();
    TSerialPort(const TSerialPort&) = delete;
    TSerialPort& operator=(const TSerialPort&) = delete;

    // Empties RecvBuffer, then opens COM port portNumber at BaudRates[baudIndex]. False when a
    // port is already open or this one cannot be opened and configured; reason, when given, then
    // says why (Other for a port already open or a speed out of the table).
    bool OpenPort(
        std::uint8_t portNumber, std::uint8_t baudIndex, platform::TSerialError* reason = nullptr);
    void ClosePort();
    // Moves whatever the port has received into RecvBuffer; never waits for bytes. Sets PortGone
    // when the device has vanished. Does nothing while a TPortReader reads this port.
    void PumpPort();
    // Bytes written (short when the device stopped reading for about a second), or -1 with no
    // port.
    std::int32_t WritePort(const std::uint8_t* bytes, std::int32_t count);
    std::int32_t WritePort(std::span<const std::uint8_t> bytes);
    // A header and its payload under one hold of the write lock, so that nothing another thread
    // writes, such as a ping answer, can land between them. Bytes written, or -1 with no port.
    std::int32_t WriteMessage(
        std::uint8_t code, std::uint16_t param = 0, std::span<const std::uint8_t> payload = {});

    // Bytes read from the port since it was opened, counted as they come (the ring may drop
    // some): a device that talks without being asked shows here even when nothing in it parses.
    std::uint64_t PortBytesReceived() const;
    // The open port's system name ("/dev/ttyUSB0", "\\\\.\\COM3"); empty with no port open.
    std::string PortName() const;
    // The open port's handle, or the invalid one.
    platform::SerialHandle PortHandle() const { return handle_.load(); }

private:
    friend class TPortReader;

    // Only a vanished device is a state worth reporting; a quiet line or a slow write is not.
    void NoteFailure(platform::TSerialError reason);
    // Tells the reader that a port opened (newPort) or that it must let go of the one it reads.
    void CallReader(bool newPort);
    void PushReceived(std::span<const std::uint8_t> bytes);

    TLinkState& link_;
    // The open port's name, for the log. Written by OpenPort before the reader is handed the port.
    std::string name_;
    // Atomic: tested before handleLock_ is taken (PumpPort with no port open takes no lock).
    std::atomic<platform::SerialHandle> handle_ { platform::InvalidSerialHandle };
    // Held across the writes of one message (WriteMessage takes it, WritePort too).
    std::recursive_mutex writeLock_;
    // Keeps the handle alive while it is in use: readers and writers share it, open and close
    // own it, so a close never pulls the handle from under a read or write on another thread.
    mutable std::shared_mutex handleLock_;
    // The hand-over between OpenPort, ClosePort and the reader.
    std::mutex readerLock_; // guards the three below
    std::condition_variable readerCall_;
    std::uint64_t portsOpened_ = 0; // a new count tells the reader a port is there to read
    platform::SerialWakeHandle readerWake_ = platform::InvalidSerialWake;
    // A reader reads this port: PumpPort leaves it alone. Read by PumpPort outside readerLock_.
    std::atomic<bool> readerAttached_ { false };
    // Counted by the reader (or the pump), read by the connection scan on the command thread.
    std::atomic<std::uint64_t> bytesReceived_ { 0 };
};

// Reads its port as bytes arrive, pushes them into the link's RecvBuffer and wakes the receive
// thread at once. With no port open it sleeps with no clock; OpenPort hands it each port and
// ClosePort takes the port back (and waits until the reader has let go of it) before closing it.
// A device that vanishes sets PortGone and calls portGone once for that port, on the reader's
// thread. At most one reader exists per port.
class TPortReader : public TThread {
public:
    explicit TPortReader(TSerialPort& port, std::function<void()> portGone = {});
    ~TPortReader() override;

protected:
    void Execute() override;

private:
    // Reads the open port until it is closed, the reader stops or the device is gone (true).
    bool ReadOpenPort();

    TSerialPort& port_;
    std::function<void()> portGone_;
    std::array<std::uint8_t, PumpReadBufferSize> chunk_ {};
};
