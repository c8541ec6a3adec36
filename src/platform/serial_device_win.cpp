// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/serial_device.h"

#include <windows.h>

#include "platform/device_watch.h"

namespace platform {

namespace {

HANDLE AsHandle(SerialHandle handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

void SetError(std::string* error, const char* what, DWORD code)
{
    if (error)
        *error = std::string(what) + ": error " + std::to_string(code);
}

void Report(TSerialError* reason, TSerialError what)
{
    if (reason)
        *reason = what;
}

// What GetLastError says about the port after a failed call.
TSerialError ErrorKind(DWORD code)
{
    switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return TSerialError::NotFound;
    case ERROR_ACCESS_DENIED:
        return TSerialError::Permission;
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY:
        return TSerialError::Busy;
    // What an unplugged USB-serial adapter's driver answers to every call on its handle.
    case ERROR_BAD_COMMAND:
    case ERROR_GEN_FAILURE:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEVICE_REMOVED:
    case ERROR_OPERATION_ABORTED:
    case ERROR_INVALID_HANDLE:
    // A port whose other end has closed: "not ready" for every call, "broken pipe" for a read
    // that meets the end (what Wine answers for a hung-up tty).
    case ERROR_NOT_READY:
    case ERROR_BROKEN_PIPE:
        return TSerialError::Gone;
    case ERROR_TIMEOUT:
    case ERROR_SEM_TIMEOUT:
        return TSerialError::TimedOut;
    default:
        return TSerialError::Other;
    }
}

// Runs a started overlapped call to its end, as a blocking call would: the port's time-outs
// still bound it. False with GetLastError set when it failed.
bool Finish(HANDLE port, OVERLAPPED& overlapped, BOOL started, DWORD& done)
{
    if (!started && GetLastError() != ERROR_IO_PENDING)
        return false;
    return GetOverlappedResult(port, &overlapped, &done, TRUE) != 0;
}

// An OVERLAPPED with an event of its own, closed on leaving.
struct TOverlapped {
    OVERLAPPED Io {};
    TOverlapped() { Io.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr); }
    ~TOverlapped()
    {
        if (Io.hEvent)
            CloseHandle(Io.hEvent);
    }
    TOverlapped(const TOverlapped&) = delete;
    TOverlapped& operator=(const TOverlapped&) = delete;
};

} // namespace

std::string SerialPortName(unsigned portNumber)
{
    return "\\\\.\\COM" + std::to_string(portNumber);
}

std::optional<unsigned> SerialPortNumber(std::string_view name)
{
    // "COM3" as the system names the port, or the device path SerialPortName gives.
    constexpr std::string_view devicePrefix = "\\\\.\\";
    if (name.starts_with(devicePrefix))
        name.remove_prefix(devicePrefix.size());
    return ParseComPattern("COM%u", name);
}

SerialHandle SerialOpen(
    const std::string& name, std::uint32_t baudRate, std::string* error, TSerialError* reason)
{
    // No sharing: a port another program holds does not open; Windows says "access denied"
    // for that, so a held port reads as Busy.
    // Overlapped, so that one thread can wait for bytes while another writes.
    HANDLE port = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
        FILE_FLAG_OVERLAPPED, nullptr);
    if (port == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        SetError(error, "CreateFileA", code);
        Report(reason, code == ERROR_ACCESS_DENIED ? TSerialError::Busy : ErrorKind(code));
        return InvalidSerialHandle;
    }
    DCB dcb {};
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(port, &dcb)) {
        SetError(error, "GetCommState", GetLastError());
        Report(reason, TSerialError::Other);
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
    if (!SetCommTimeouts(port, &timeouts) || !SetCommState(port, &dcb)
        || !SetCommMask(port, EV_RXCHAR | EV_ERR)) {
        SetError(error, "SetCommState", GetLastError());
        Report(reason, TSerialError::Other);
        CloseHandle(port);
        return InvalidSerialHandle;
    }
    // What the device sent while nobody had the port open (a stream left running by an earlier
    // run) is nobody's answer.
    PurgeComm(port, PURGE_RXCLEAR);
    Report(reason, TSerialError::None);
    return reinterpret_cast<SerialHandle>(port);
}

void SerialClose(SerialHandle handle)
{
    if (handle != InvalidSerialHandle)
        CloseHandle(AsHandle(handle));
}

long SerialQueuedBytes(SerialHandle handle, TSerialError* reason)
{
    DWORD errors = 0;
    COMSTAT status {};
    if (!ClearCommError(AsHandle(handle), &errors, &status)) {
        Report(reason, ErrorKind(GetLastError()));
        return -1;
    }
    Report(reason, TSerialError::None);
    return static_cast<long>(status.cbInQue);
}

long SerialRead(SerialHandle handle, std::span<std::uint8_t> buffer, TSerialError* reason)
{
    DWORD got = 0;
    TOverlapped overlapped;
    const BOOL started = ReadFile(AsHandle(handle), buffer.data(),
        static_cast<DWORD>(buffer.size()), nullptr, &overlapped.Io);
    if (!overlapped.Io.hEvent || !Finish(AsHandle(handle), overlapped.Io, started, got)) {
        Report(reason, ErrorKind(GetLastError()));
        return 0;
    }
    Report(reason, got > 0 ? TSerialError::None : TSerialError::TimedOut);
    return static_cast<long>(got);
}

long SerialWrite(SerialHandle handle, std::span<const std::uint8_t> bytes, TSerialError* reason)
{
    DWORD put = 0;
    TOverlapped overlapped;
    const BOOL started = WriteFile(
        AsHandle(handle), bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, &overlapped.Io);
    // A failed or timed-out write still reports what went out before it stopped.
    if (!overlapped.Io.hEvent || !Finish(AsHandle(handle), overlapped.Io, started, put))
        Report(reason, ErrorKind(GetLastError()));
    else
        Report(reason, put < bytes.size() ? TSerialError::TimedOut : TSerialError::None);
    return static_cast<long>(put);
}

SerialWakeHandle SerialWakeCreate()
{
    // Manual reset: a signal stays until SerialWakeReset, so a wait that starts later sees it.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return event ? reinterpret_cast<SerialWakeHandle>(event) : InvalidSerialWake;
}

void SerialWakeDestroy(SerialWakeHandle wake)
{
    if (wake != InvalidSerialWake)
        CloseHandle(AsHandle(wake));
}

void SerialWakeSignal(SerialWakeHandle wake)
{
    SetEvent(AsHandle(wake));
}

void SerialWakeReset(SerialWakeHandle wake)
{
    ResetEvent(AsHandle(wake));
}

TSerialWait SerialWaitReadable(SerialHandle handle, SerialWakeHandle wake)
{
    HANDLE port = AsHandle(handle);
    // A wait the system ended without our asking (Wine does so on a pty now and then) is looked
    // at again: a vanished device fails ClearCommError, bytes are in the queue. Only a port whose
    // every wait fails at once is given up, rather than spun on.
    int failedWaits = 0;
    constexpr int FailedWaitsGivenUp = 16;
    for (;;) {
        if (WaitForSingleObject(AsHandle(wake), 0) == WAIT_OBJECT_0)
            return TSerialWait::Woken;
        DWORD errors = 0;
        COMSTAT status {};
        // An unplugged adapter fails every call on its handle.
        if (!ClearCommError(port, &errors, &status))
            return TSerialWait::Gone;
        if (status.cbInQue > 0)
            return TSerialWait::Readable;
        TOverlapped overlapped;
        if (!overlapped.Io.hEvent)
            return TSerialWait::Gone;
        DWORD events = 0;
        if (WaitCommEvent(port, &events, &overlapped.Io))
            continue; // a byte or a line error came at once: look at the queue again
        if (GetLastError() != ERROR_IO_PENDING)
            return TSerialWait::Gone;
        // A byte that came between the look at the queue and the wait is not missed.
        if (ClearCommError(port, &errors, &status) && status.cbInQue > 0) {
            CancelIoEx(port, &overlapped.Io);
            DWORD unused = 0;
            GetOverlappedResult(port, &overlapped.Io, &unused, TRUE);
            return TSerialWait::Readable;
        }
        HANDLE both[2] = { overlapped.Io.hEvent, AsHandle(wake) };
        const DWORD which = WaitForMultipleObjects(2, both, FALSE, INFINITE);
        if (which != WAIT_OBJECT_0)
            CancelIoEx(port, &overlapped.Io);
        DWORD unused = 0;
        const BOOL finished = GetOverlappedResult(port, &overlapped.Io, &unused, TRUE);
        if (which == WAIT_OBJECT_0 + 1)
            return TSerialWait::Woken;
        if (which != WAIT_OBJECT_0)
            return TSerialWait::Gone;
        if (finished)
            failedWaits = 0;
        else if (++failedWaits == FailedWaitsGivenUp)
            return TSerialWait::Gone;
    }
}

} // namespace platform
