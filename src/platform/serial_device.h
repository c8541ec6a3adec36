// SPDX-License-Identifier: GPL-3.0-or-later
// The operating system's serial port, reduced to what the device link needs. One .cpp per OS.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// A POSIX file descriptor or a Windows HANDLE; both use -1 for "none".
using SerialHandle = std::intptr_t;
inline constexpr SerialHandle InvalidSerialHandle = -1;

// A write that cannot finish within this time (a device that stopped reading) is cut short.
inline constexpr int SerialWriteTimeoutMs = 1000;
// A read waits at most this long for a first byte.
inline constexpr int SerialReadTimeoutMs = 100;

// Why a serial call failed, mapped from the system's error at the failing call: a read that
// failed because the device vanished is not a read that timed out.
enum class TSerialError {
    None,
    NotFound, // no such port
    Permission, // the port exists but this user may not open it
    Busy, // another program holds the port
    Gone, // the device was unplugged or hung up: nothing more will come
    TimedOut,
    Other,
};

// Default POSIX name pattern for COM port n; LOUPEX_COM_PATTERN overrides it.
inline constexpr std::string_view DefaultComPattern = "/dev/ttyUSB%u";

// Fills a printf-style pattern holding exactly one %u (and any number of %%) with n. A pattern
// with no %u, a second conversion or any other % sequence is refused: empty result.
std::string FormatComPattern(std::string_view pattern, unsigned n);

// The device name of COM port n on this system.
std::string SerialPortName(unsigned portNumber);

// Opens an existing port for exclusive raw 8N1 use at the given speed, with nothing received
// before the open left to read. On failure returns InvalidSerialHandle and, when given, a short
// description of why and its kind.
[[nodiscard]] SerialHandle SerialOpen(const std::string& name, std::uint32_t baudRate,
    std::string* error = nullptr, TSerialError* reason = nullptr);
void SerialClose(SerialHandle handle);

// In the calls below, reason (when given) is set to None on success and to why otherwise.

// Bytes waiting in the driver's input queue (and any line error cleared); negative on failure.
[[nodiscard]] long SerialQueuedBytes(SerialHandle handle, TSerialError* reason = nullptr);

// Reads what is queued, waiting at most SerialReadTimeoutMs for a first byte. Bytes read; 0 on
// failure (Gone when the device has vanished) or time-out (TimedOut).
[[nodiscard]] long SerialRead(
    SerialHandle handle, std::span<std::uint8_t> buffer, TSerialError* reason = nullptr);

// Writes all bytes unless SerialWriteTimeoutMs passes first. Bytes written; short or 0 on
// failure, with the reason.
[[nodiscard]] long SerialWrite(
    SerialHandle handle, std::span<const std::uint8_t> bytes, TSerialError* reason = nullptr);

// Waiting for bytes as they arrive, with a wake-up another thread can give: closing the port or
// stopping the program interrupts the wait instead of waiting out a clock.
using SerialWakeHandle = std::intptr_t;
inline constexpr SerialWakeHandle InvalidSerialWake = -1;

[[nodiscard]] SerialWakeHandle SerialWakeCreate();
void SerialWakeDestroy(SerialWakeHandle wake);
// Makes the current wait, or the next one, return Woken until SerialWakeReset.
void SerialWakeSignal(SerialWakeHandle wake);
void SerialWakeReset(SerialWakeHandle wake);

enum class TSerialWait {
    Readable, // bytes are queued: a read returns at once
    Woken, // the wake-up was signalled
    Gone, // the device vanished or hung up; nothing more will come
};

// Sleeps, with no time-out, until one of the above. Only one thread waits on a port at a time,
// and the port stays open until that wait has returned.
[[nodiscard]] TSerialWait SerialWaitReadable(SerialHandle handle, SerialWakeHandle wake);

} // namespace platform
