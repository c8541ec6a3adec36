#include "serial_device.h"

#include <windows.h>

namespace platform {

namespace {

HANDLE AsHandle(SerialHandle handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

void SetError(std::string* error, const char* what)
{
    if (error)
        *error = std::string(what) + ": error " + std::to_string(GetLastError());
}

} // namespace

std::string SerialPortName(unsigned portNumber)
{
    return "\\\\.\\COM" + std::to_string(portNumber);
}

SerialHandle SerialOpen(const std::string& name, std::uint32_t baudRate, std::string* error)
{
    // No sharing: a port another program holds does not open.
    HANDLE port = CreateFileA(
        name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (port == INVALID_HANDLE_VALUE) {
        SetError(error, "CreateFileA");
        return InvalidSerialHandle;
    }
    DCB dcb {};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(port, &dcb)) {
        SetError(error, "GetCommState");
        CloseHandle(port);
        return InvalidSerialHandle;
    }
    dcb.BaudRate = baudRate;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;

    // A read returns at once with what is queued, or waits up to 100 ms for a first byte.
    COMMTIMEOUTS timeouts {};
    timeouts.ReadIntervalTimeout = MAXDWORD;
    timeouts.ReadTotalTimeoutMultiplier = MAXDWORD;
    timeouts.ReadTotalTimeoutConstant = SerialReadTimeoutMs;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = SerialWriteTimeoutMs;
    if (!SetCommTimeouts(port, &timeouts) || !SetCommState(port, &dcb)) {
        SetError(error, "SetCommState");
        CloseHandle(port);
        return InvalidSerialHandle;
    }
    return reinterpret_cast<SerialHandle>(port);
}

void SerialClose(SerialHandle handle)
{
    if (handle != InvalidSerialHandle)
        CloseHandle(AsHandle(handle));
}

long SerialQueuedBytes(SerialHandle handle)
{
    DWORD errors = 0;
    COMSTAT status {};
    if (!ClearCommError(AsHandle(handle), &errors, &status))
        return -1;
    return static_cast<long>(status.cbInQue);
}

long SerialRead(SerialHandle handle, std::span<std::uint8_t> buffer)
{
    DWORD got = 0;
    if (!ReadFile(
            AsHandle(handle), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr))
        return 0;
    return static_cast<long>(got);
}

long SerialWrite(SerialHandle handle, std::span<const std::uint8_t> bytes)
{
    DWORD put = 0;
    // A failed or timed-out write still reports what went out before it stopped.
    WriteFile(AsHandle(handle), bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr);
    return static_cast<long>(put);
}

} // namespace platform
