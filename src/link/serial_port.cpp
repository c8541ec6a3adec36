#include "link/serial_port.h"

#include <condition_variable>
#include <shared_mutex>
#include <utility>

#include "link/protocol.h"
#include "link/recv_buffer.h"

std::atomic<platform::SerialHandle> PortHandle { platform::InvalidSerialHandle };
TSignalledFlag<bool> PortOpen { false };
TSignalledFlag<bool> PortGone { false };
std::recursive_mutex PortWriteLock;

namespace {

// Keeps the handle alive while it is in use: readers and writers share it, open and close own
// it, so a close never pulls the handle from under a read or write on another thread.
std::shared_mutex PortHandleLock;

// One pump call drains at most this many reads, so a flood cannot hold the UI thread.
constexpr int MaxReadsPerPump = 16;

// Only a vanished device is a state worth reporting; a quiet line or a slow write is not.
void NoteFailure(platform::TSerialError reason)
{
    if (reason == platform::TSerialError::Gone && PortOpen.load())
        PortGone.store(true);
}

// The hand-over between OpenPort, ClosePort and the reader.
std::mutex ReaderLock; // guards the three below
std::condition_variable ReaderCall;
std::uint64_t PortsOpened = 0; // a new count tells the reader a port is there to read
platform::SerialWakeHandle ReaderWake = platform::InvalidSerialWake;
std::atomic<bool> ReaderAttached { false };

void CallReader(bool newPort)
{
    std::lock_guard guard(ReaderLock);
    if (newPort)
        ++PortsOpened;
    if (ReaderWake != platform::InvalidSerialWake)
        platform::SerialWakeSignal(ReaderWake);
    ReaderCall.notify_all();
}

std::atomic<std::uint64_t> BytesReceived { 0 };

void PushReceived(std::span<const std::uint8_t> bytes)
{
    BytesReceived.fetch_add(bytes.size());
    {
        // A chunk that does not fit is lost whole; the parser resynchronises later.
        std::lock_guard guard(RecvLock);
        Push(RecvBuffer, bytes);
    }
    RecvDataArrived.notify_all();
}

} // namespace

bool OpenPort(std::uint8_t portNumber, std::uint8_t baudIndex, platform::TSerialError* reason)
{
    platform::TSerialError ignored = platform::TSerialError::None;
    platform::TSerialError& why = reason ? *reason : ignored;
    why = platform::TSerialError::Other;
    const std::string name = platform::SerialPortName(portNumber);
    if (PortOpen.load())
        return false;
    // Nothing of an earlier connection is parsed, not even the rest of a message the receive
    // thread is waiting for.
    DiscardPartialMessage();
    std::unique_lock handleGuard(PortHandleLock);
    if (PortHandle.load() != platform::InvalidSerialHandle || baudIndex >= BaudRates.size())
        return false;
    const platform::SerialHandle handle
        = platform::SerialOpen(name, BaudRates[baudIndex], nullptr, &why);
    if (handle == platform::InvalidSerialHandle)
        return false;
    PortHandle.store(handle);
    BytesReceived.store(0);
    PortGone.store(false);
    PortOpen.store(true);
    handleGuard.unlock();
    CallReader(true);
    return true;
}

std::uint64_t PortBytesReceived()
{
    return BytesReceived.load();
}

void ClosePort()
{
    PortOpen.store(false);
    // The reader lets go of the handle before it is closed: never close what another thread polls.
    CallReader(false);
    std::unique_lock handleGuard(PortHandleLock);
    platform::SerialClose(PortHandle.exchange(platform::InvalidSerialHandle));
    PortGone.store(false);
}

void PumpPort()
{
    if (ReaderAttached.load() || PortHandle.load() == platform::InvalidSerialHandle)
        return;
    std::shared_lock handleGuard(PortHandleLock);
    const platform::SerialHandle handle = PortHandle.load();
    if (handle == platform::InvalidSerialHandle)
        return;
    std::array<std::uint8_t, PumpReadBufferSize> chunk;
    for (int round = 0; round < MaxReadsPerPump; ++round) {
        platform::TSerialError reason = platform::TSerialError::None;
        const long queued = platform::SerialQueuedBytes(handle, &reason);
        if (queued <= 0) {
            NoteFailure(reason);
            return;
        }
        const std::size_t wanted
            = std::min<std::size_t>(static_cast<std::size_t>(queued), chunk.size());
        const long got = platform::SerialRead(handle, std::span(chunk).first(wanted), &reason);
        if (got <= 0) {
            NoteFailure(reason);
            return;
        }
        PushReceived(std::span(chunk).first(static_cast<std::size_t>(got)));
    }
}

std::int32_t WritePort(std::span<const std::uint8_t> bytes)
{
    std::lock_guard writeGuard(PortWriteLock);
    std::shared_lock handleGuard(PortHandleLock);
    const platform::SerialHandle handle = PortHandle.load();
    if (handle == platform::InvalidSerialHandle)
        return -1;
    platform::TSerialError reason = platform::TSerialError::None;
    const long written = platform::SerialWrite(handle, bytes, &reason);
    NoteFailure(reason);
    return static_cast<std::int32_t>(written);
}

std::int32_t WritePort(const std::uint8_t* bytes, std::int32_t count)
{
    if (count < 0 || (count > 0 && !bytes))
        return 0;
    return WritePort(std::span(bytes, static_cast<std::size_t>(count)));
}

std::int32_t WriteMessage(
    std::uint8_t code, std::uint16_t param, std::span<const std::uint8_t> payload)
{
    std::lock_guard writeGuard(PortWriteLock);
    const FrameHeaderBytes header = FrameHeader(code, param);
    const std::int32_t headerWritten = WritePort(header);
    if (headerWritten < 0 || payload.empty())
        return headerWritten;
    const std::int32_t payloadWritten = WritePort(payload);
    return headerWritten + std::max<std::int32_t>(payloadWritten, 0);
}

TPortReader::TPortReader(std::function<void()> portGone)
    : TThread("PortReader", [] { CallReader(false); })
    , portGone_(std::move(portGone))
{
    std::lock_guard guard(ReaderLock);
    if (ReaderWake == platform::InvalidSerialWake)
        ReaderWake = platform::SerialWakeCreate();
    ReaderAttached.store(true);
}

TPortReader::~TPortReader()
{
    Stop();
    std::lock_guard guard(ReaderLock);
    ReaderAttached.store(false);
    platform::SerialWakeDestroy(ReaderWake);
    ReaderWake = platform::InvalidSerialWake;
}

void TPortReader::Execute()
{
    std::uint64_t portsSeen = 0;
    while (!Terminated()) {
        {
            // No clock: with no port open, nothing here wakes up until the next one opens.
            std::unique_lock guard(ReaderLock);
            ReaderCall.wait(guard, [&] { return Terminated() || PortsOpened != portsSeen; });
            portsSeen = PortsOpened;
        }
        if (Terminated())
            break;
        if (ReadOpenPort() && PortOpen.load()) {
            PortGone.store(true);
            if (portGone_)
                portGone_();
        }
    }
}

bool TPortReader::ReadOpenPort()
{
    // A wake-up meant for the last port is spent; PortOpen and Terminated say what holds now.
    platform::SerialWakeReset(ReaderWake);
    std::shared_lock handleGuard(PortHandleLock);
    const platform::SerialHandle handle = PortHandle.load();
    while (handle != platform::InvalidSerialHandle && PortOpen.load() && !Terminated()) {
        switch (platform::SerialWaitReadable(handle, ReaderWake)) {
        case platform::TSerialWait::Woken:
            return false;
        case platform::TSerialWait::Gone:
            return true;
        case platform::TSerialWait::Readable:
            break;
        }
        platform::TSerialError reason = platform::TSerialError::None;
        const long got = platform::SerialRead(handle, chunk_, &reason);
        if (got > 0)
            PushReceived(std::span(chunk_).first(static_cast<std::size_t>(got)));
        else if (reason == platform::TSerialError::Gone)
            return true;
    }
    return false;
}
