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

// Default POSIX name pattern for COM port n; LOUPEX_COM_PATTERN overrides it.
inline constexpr std::string_view DefaultComPattern = "/dev/ttyUSB%u";

// Fills a printf-style pattern holding exactly one %u (and any number of %%) with n. A pattern
// with no %u, a second conversion or any other % sequence is refused: empty result.
std::string FormatComPattern(std::string_view pattern, unsigned n);

// The device name of COM port n on this system.
std::string SerialPortName(unsigned portNumber);

// Opens an existing port for exclusive raw 8N1 use at the given speed. On failure returns
// InvalidSerialHandle and, when error is given, a short description of why.
[[nodiscard]] SerialHandle SerialOpen(
    const std::string& name, std::uint32_t baudRate, std::string* error = nullptr);
void SerialClose(SerialHandle handle);

// Bytes waiting in the driver's input queue (and any line error cleared); negative on failure.
[[nodiscard]] long SerialQueuedBytes(SerialHandle handle);

// Reads what is queued, waiting at most SerialReadTimeoutMs for a first byte. Bytes read; 0 on
// failure or time-out.
[[nodiscard]] long SerialRead(SerialHandle handle, std::span<std::uint8_t> buffer);

// Writes all bytes unless SerialWriteTimeoutMs passes first. Bytes written; 0 on failure.
[[nodiscard]] long SerialWrite(SerialHandle handle, std::span<const std::uint8_t> bytes);

} // namespace platform
