// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/serial_port.h"

#include <utility>

#include "link/protocol.h"
#include "platform/trace.h"

namespace {

// One pump call drains at most this many reads, so a flood cannot hold the UI thread.
constexpr int MaxReadsPerPump = 16;

// Every line this file logs goes to the link trace area.
void TraceLink(const std::string& text)
{
    platform::Trace(platform::TTraceArea::Link, text);
}

} // namespace

const char* SerialErrorName(platform::TSerialError reason)
{
    // Other, like any value not listed, falls out of the switch and gets "failed".
    switch (reason) {
    case platform::TSerialError::None:
        return "no error";
    case platform::TSerialError::NotFound:
        return "no such port";
    case platform::TSerialError::Permission:
        return "permission denied";
    case platform::TSerialError::Busy:
        return "in use by another program";
    case platform::TSerialError::Gone:
        return "the device went away";
    case platform::TSerialError::TimedOut:
        return "timed out";
    case platform::TSerialError::Other:
        break;
    }
    return "failed";
}

namespace {

} // namespace

TSerialPort::TSerialPort(TLinkState& link)
    : link_(link)
{
}

TSerialPort::~TSerialPort()
{
    // Only a port that still has a handle is closed, so destroying a port that was never opened
    // logs and closes nothing.
    if (handle_.load() != platform::InvalidSerialHandle)
        ClosePort();
}

void TSerialPort::NoteFailure(platform::TSerialError reason)
{
    // Only Gone is reported, only while a port is open, and only once per opening: the exchange
    // sets PortGone and lets just the first caller log. OpenPort resets PortGone for the next
    // port.
    if (reason == platform::TSerialError::Gone && link_.PortOpen.load()
        && !link_.PortGone.exchange(true))
        TraceLink("port " + name_ + ": " + SerialErrorName(reason));
}

void TSerialPort::CallReader(bool newPort)
{
    // portsOpened_ and readerWake_ are guarded by readerLock_, which Execute holds while it checks
    // its wait condition.
    std::lock_guard guard(readerLock_);
    if (newPort)
        ++portsOpened_;
    // The wake signal makes a reader blocked in SerialWaitReadable return Woken. The notify
    // releases Execute's wait, which only moves on once portsOpened_ has changed or the thread is
    // terminated.
    if (readerWake_ != platform::InvalidSerialWake)
        platform::SerialWakeSignal(readerWake_);
    readerCall_.notify_all();
}

void TSerialPort::PushReceived(std::span<const std::uint8_t> bytes)
{
    // Counted before the ring sees them, so bytes the ring refuses are counted too.
    bytesReceived_.fetch_add(bytes.size());
    link_.PushReceived(bytes);
}

bool TSerialPort::OpenPort(
    std::uint8_t portNumber, std::uint8_t baudIndex, platform::TSerialError* reason)
{
    platform::TSerialError ignored = platform::TSerialError::None;
    platform::TSerialError& why = reason ? *reason : ignored;
    // Every early false below leaves Other in reason, unless SerialOpen writes its own.
    why = platform::TSerialError::Other;
    const std::string name = platform::SerialPortName(portNumber);
    if (link_.PortOpen.load()) {
        TraceLink("port " + name + " not opened: another port is open");
        return false;
    }
    // Nothing of an earlier connection is parsed, not even the rest of a message the receive
    // thread is waiting for.
    link_.DiscardPartialMessage();
    std::unique_lock handleGuard(handleLock_);
    // The exclusive lock keeps a concurrent open or close out while the handle is checked and
    // replaced.
    if (handle_.load() != platform::InvalidSerialHandle || baudIndex >= BaudRates.size())
        return false;
    std::string error;
    const platform::SerialHandle handle
        = platform::SerialOpen(name, BaudRates[baudIndex], &error, &why);
    if (handle == platform::InvalidSerialHandle) {
        // A scan tries every number: only ports that are there are worth a line.
        if (why != platform::TSerialError::NotFound)
            TraceLink("port " + name + " not opened: " + SerialErrorName(why) + " (" + error + ")");
        return false;
    }
    TraceLink("port " + name + " opened at " + std::to_string(BaudRates[baudIndex]) + " bit/s");
    // name_ and handle_ are set, and PortGone cleared, before PortOpen turns true, so anyone who
    // sees the port open also sees its name and handle.
    name_ = name;
    handle_.store(handle);
    bytesReceived_.store(0);
    link_.PortGone.store(false);
    link_.PortOpen.store(true);
    // Released before the reader is woken, since the reader's ReadOpenPort takes this lock shared
    // for as long as it reads.
    handleGuard.unlock();
    // Bumping portsOpened_ is what lets a waiting reader pick up this port.
    CallReader(true);
    return true;
}

std::uint64_t TSerialPort::PortBytesReceived() const
{
    return bytesReceived_.load();
}

std::string TSerialPort::PortName() const
{
    std::shared_lock handleGuard(handleLock_);
    // Under the shared lock, name_ is only returned while the handle is valid, so a closed port
    // yields an empty name.
    return handle_.load() != platform::InvalidSerialHandle ? name_ : std::string();
}

void TSerialPort::ClosePort()
{
    if (link_.PortOpen.load())
        TraceLink("port " + name_ + " closed"
            + (link_.PortGone.load() ? ": the device had gone" : ""));
    // PortOpen turns false first; ReadOpenPort's loop checks it, so once woken the reader leaves
    // rather than waiting again.
    link_.PortOpen.store(false);
    // The reader lets go of the handle before it is closed: never close what another thread polls.
    CallReader(false);
    // The exclusive lock waits until the reader and any PumpPort or WritePort have dropped their
    // shared hold.
    std::unique_lock handleGuard(handleLock_);
    // The exchange leaves handle_ invalid at the moment the old handle is closed.
    platform::SerialClose(handle_.exchange(platform::InvalidSerialHandle));
    link_.PortGone.store(false);
}

void TSerialPort::PumpPort()
{
    // The unlocked check keeps a pump with no port open, or with a reader attached, from taking
    // the lock at all.
    if (readerAttached_.load() || handle_.load() == platform::InvalidSerialHandle)
        return;
    std::shared_lock handleGuard(handleLock_);
    const platform::SerialHandle handle = handle_.load();
    // Checked again under the lock, since a close may have slipped in after the first check.
    if (handle == platform::InvalidSerialHandle)
        return;
    std::array<std::uint8_t, PumpReadBufferSize> chunk;
    for (int round = 0; round < MaxReadsPerPump; ++round) {
        platform::TSerialError reason = platform::TSerialError::None;
        const long queued = platform::SerialQueuedBytes(handle, &reason);
        // Zero queued bytes, or an error, ends this pump; NoteFailure only reports the device
        // having gone.
        if (queued <= 0) {
            NoteFailure(reason);
            return;
        }
        // The read is capped at the chunk size. For example, 25000 queued bytes give a read of
        // 10000, and later rounds or pumps take the rest.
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

std::int32_t TSerialPort::WritePort(std::span<const std::uint8_t> bytes)
{
    // writeLock_ is recursive, so WriteMessage, which already holds it, can call in here. The
    // shared handle lock keeps ClosePort from closing the handle mid-write.
    std::lock_guard writeGuard(writeLock_);
    std::shared_lock handleGuard(handleLock_);
    const platform::SerialHandle handle = handle_.load();
    if (handle == platform::InvalidSerialHandle)
        return -1;
    platform::TSerialError reason = platform::TSerialError::None;
    const long written = platform::SerialWrite(handle, bytes, &reason);
    NoteFailure(reason);
    return static_cast<std::int32_t>(written);
}

std::int32_t TSerialPort::WritePort(const std::uint8_t* bytes, std::int32_t count)
{
    // A negative count, or a null pointer with a positive count, returns 0 rather than -1. A null
    // pointer with count 0 passes on as an empty span.
    if (count < 0 || (count > 0 && !bytes))
        return 0;
    return WritePort(std::span(bytes, static_cast<std::size_t>(count)));
}

std::int32_t TSerialPort::WriteMessage(
    std::uint8_t code, std::uint16_t param, std::span<const std::uint8_t> payload)
{
    std::lock_guard writeGuard(writeLock_);
    const FrameHeaderBytes header = FrameHeader(code, param);
    // A header that fails (-1) is returned as is, without trying the payload.
    const std::int32_t headerWritten = WritePort(header);
    if (headerWritten < 0 || payload.empty())
        return headerWritten;
    const std::int32_t payloadWritten = WritePort(payload);
    // A failed payload write adds 0, so the result is then just the header's count.
    return headerWritten + std::max<std::int32_t>(payloadWritten, 0);
}

// The function given to TThread calls CallReader(false), which signals the wake handle and the
// condition variable this reader waits on.
TPortReader::TPortReader(TSerialPort& port, std::function<void()> portGone)
    : TThread("PortReader", [&port] { port.CallReader(false); })
    , port_(port)
    , portGone_(std::move(portGone))
{
    std::lock_guard guard(port_.readerLock_);
    // The wake handle is created only once and is kept while any reader exists.
    if (port_.readerWake_ == platform::InvalidSerialWake)
        port_.readerWake_ = platform::SerialWakeCreate();
    // From now on PumpPort leaves the port to this reader.
    port_.readerAttached_.store(true);
}

TPortReader::~TPortReader()
{
    // The thread is stopped before the wake handle it waits on is destroyed.
    Stop();
    std::lock_guard guard(port_.readerLock_);
    port_.readerAttached_.store(false);
    platform::SerialWakeDestroy(port_.readerWake_);
    port_.readerWake_ = platform::InvalidSerialWake;
}

void TPortReader::Execute()
{
    // Starting from 0 means a port opened before the reader started, which makes portsOpened_ at
    // least 1, is read at once.
    std::uint64_t portsSeen = 0;
    while (!Terminated()) {
        {
            // No clock: with no port open, nothing here wakes up until the next one opens.
            std::unique_lock guard(port_.readerLock_);
            port_.readerCall_.wait(
                guard, [&] { return Terminated() || port_.portsOpened_ != portsSeen; });
            portsSeen = port_.portsOpened_;
        }
        if (Terminated())
            break;
        // A true result means the device went away; it only counts if the port is still open.
        // Execute then waits for the next opening, so portGone_ runs at most once per port from
        // here.
        if (ReadOpenPort() && port_.link_.PortOpen.load()) {
            if (!port_.link_.PortGone.exchange(true))
                TraceLink("port " + port_.name_ + ": the device hung up");
            if (portGone_)
                portGone_();
        }
    }
}

bool TPortReader::ReadOpenPort()
{
    // A wake-up meant for the last port is spent; PortOpen and Terminated say what holds now.
    platform::SerialWakeReset(port_.readerWake_);
    // The shared hold lasts the whole loop; ClosePort's exclusive lock waits for it, which is why
    // ClosePort wakes the reader first.
    std::shared_lock handleGuard(port_.handleLock_);
    const platform::SerialHandle handle = port_.handle_.load();
    while (
        handle != platform::InvalidSerialHandle && port_.link_.PortOpen.load() && !Terminated()) {
        switch (platform::SerialWaitReadable(handle, port_.readerWake_)) {
        case platform::TSerialWait::Woken:
            // Woken means a close or stop is under way: return and let Execute decide.
            return false;
        case platform::TSerialWait::Gone:
            return true;
        case platform::TSerialWait::Readable:
            break;
        }
        platform::TSerialError reason = platform::TSerialError::None;
        const long got = platform::SerialRead(handle, chunk_, &reason);
        // A read that yields nothing for any reason but Gone loops back and waits again.
        if (got > 0)
            port_.PushReceived(std::span(chunk_).first(static_cast<std::size_t>(got)));
        else if (reason == platform::TSerialError::Gone)
            return true;
    }
    return false;
}
