// The program's one serial port: open by COM number, close, read received bytes into RecvBuffer
// (the port reader, or PumpPort without one), write. Carries bytes only; knows nothing of the
// protocol.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>

#include "link/shared_flags.h"
#include "platform/serial_device.h"
#include "platform/tthread.h"

inline constexpr std::array<std::uint32_t, 4> BaudRates { 9600, 38400, 57600, 115200 };
inline constexpr std::uint8_t BaudIndexMicroscope = 3;
// PumpPort reads at most this many bytes at a time.
inline constexpr std::size_t PumpReadBufferSize = 10000;

extern std::atomic<platform::SerialHandle> PortHandle;
extern TSignalledFlag<bool> PortOpen;
// The device vanished while its port was open: a read or write said so (an unplugged adapter,
// a hung-up line). It stays set until the port is closed or another opens; the window notices
// it and disconnects.
extern TSignalledFlag<bool> PortGone;

// Bytes read from the port since it was opened, counted as they come (the ring may drop some):
// a device that talks without being asked shows here even when nothing in it parses.
std::uint64_t PortBytesReceived();

// Held across the writes of one message (a header and its payload), so that nothing another
// thread writes, such as a ping answer, can land between them. WritePort takes it too.
extern std::recursive_mutex PortWriteLock;

// Empties RecvBuffer, then opens COM port portNumber at BaudRates[baudIndex]. False when a port
// is already open or this one cannot be opened and configured; reason, when given, then says why
// (Other for a port already open or a speed out of the table).
bool OpenPort(
    std::uint8_t portNumber, std::uint8_t baudIndex, platform::TSerialError* reason = nullptr);
void ClosePort();
// Moves whatever the port has received into RecvBuffer; never waits for bytes. Sets PortGone
// when the device has vanished. Does nothing while a TPortReader exists: the reader reads.
void PumpPort();
// Bytes written (short when the device stopped reading for about a second), or -1 with no port.
std::int32_t WritePort(const std::uint8_t* bytes, std::int32_t count);
std::int32_t WritePort(std::span<const std::uint8_t> bytes);
// A header and its payload under one hold of PortWriteLock. Bytes written, or -1 with no port.
std::int32_t WriteMessage(
    std::uint8_t code, std::uint16_t param = 0, std::span<const std::uint8_t> payload = {});

// Reads the open port as bytes arrive, pushes them into RecvBuffer and wakes the receive thread at
// once. With no port open it sleeps with no clock; OpenPort hands it each port and ClosePort takes
// the port back (and waits until the reader has let go of it) before closing it. A device that
// vanishes sets PortGone and calls portGone once for that port, on the reader's thread. At most
// one reader exists at a time.
class TPortReader : public TThread {
public:
    explicit TPortReader(std::function<void()> portGone = {});
    ~TPortReader() override;

protected:
    void Execute() override;

private:
    // Reads the open port until it is closed, the reader stops or the device is gone (true).
    bool ReadOpenPort();

    std::function<void()> portGone_;
    std::array<std::uint8_t, PumpReadBufferSize> chunk_ {};
};
