// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/serial_device.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/device_watch.h"

namespace platform {

namespace {

void SetError(std::string* error, const char* what)
{
    if (error)
        *error = std::string(what) + ": " + std::strerror(errno);
}

void Report(TSerialError* reason, TSerialError what)
{
    if (reason)
        *reason = what;
}

// What errno says about the port after a failed call.
TSerialError ErrorKind(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return TSerialError::NotFound;
    case EACCES:
    case EPERM:
    case EROFS:
        return TSerialError::Permission;
    case EBUSY:
    case EWOULDBLOCK:
        return TSerialError::Busy;
    // An unplugged USB adapter, a hung-up tty and a closed pty master all end up here.
    case EIO:
    case ENXIO:
    case ENODEV:
    case EPIPE:
    case EBADF:
        return TSerialError::Gone;
    case ETIMEDOUT:
        return TSerialError::TimedOut;
    default:
        return TSerialError::Other;
    }
}

// A tty that reports a hang-up or an error condition will never carry bytes again.
bool HungUp(short revents)
{
    return (revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

bool SpeedConstant(std::uint32_t baudRate, speed_t& speed)
{
    switch (baudRate) {
    case 9600:
        speed = B9600;
        return true;
    case 38400:
        speed = B38400;
        return true;
    case 57600:
        speed = B57600;
        return true;
    case 115200:
        speed = B115200;
        return true;
    default:
        return false;
    }
}

} // namespace

std::string SerialPortName(unsigned portNumber)
{
    const char* pattern = std::getenv("LOUPEX_COM_PATTERN");
    std::string name;
    if (pattern && *pattern)
        name = FormatComPattern(pattern, portNumber);
    if (name.empty())
        name = FormatComPattern(DefaultComPattern, portNumber);
    return name;
}

std::optional<unsigned> SerialPortNumber(std::string_view name)
{
    // The pattern SerialPortName uses: the variable's when it is a valid one.
    const char* pattern = std::getenv("LOUPEX_COM_PATTERN");
    if (pattern && *pattern && !FormatComPattern(pattern, 0).empty())
        return ParseComPattern(pattern, name);
    return ParseComPattern(DefaultComPattern, name);
}

SerialHandle SerialOpen(
    const std::string& name, std::uint32_t baudRate, std::string* error, TSerialError* reason)
{
    speed_t speed {};
    if (!SpeedConstant(baudRate, speed)) {
        if (error)
            *error = "unsupported line speed";
        Report(reason, TSerialError::Other);
        return InvalidSerialHandle;
    }
    // No O_CREAT: only an existing device opens. Non-blocking so that a write can give up.
    const int fd = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int openError = errno;
        SetError(error, "open");
        Report(reason, ErrorKind(openError));
        return InvalidSerialHandle;
    }
    // flock as well as TIOCEXCL: TIOCEXCL does not stop root, and two programs can race between
    // open and ioctl; the lock is what serial tools agree on.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        SetError(error, "port in use");
        Report(reason, TSerialError::Busy);
        ::close(fd);
        return InvalidSerialHandle;
    }
    termios tio {};
    if (::ioctl(fd, TIOCEXCL) != 0 || ::tcgetattr(fd, &tio) != 0) {
        SetError(error, "not a serial port");
        Report(reason, TSerialError::Other);
        ::close(fd);
        return InvalidSerialHandle;
    }
    // Raw binary: every byte value passes unchanged, no echo, no CR/LF or XON/XOFF handling.
    ::cfmakeraw(&tio);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = SerialReadTimeoutMs / 100;
    if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0
        || ::tcsetattr(fd, TCSANOW, &tio) != 0) {
        SetError(error, "line settings refused");
        Report(reason, TSerialError::Other);
        ::close(fd);
        return InvalidSerialHandle;
    }
    // What the device sent while nobody had the port open (a stream left running by an earlier
    // run) is nobody's answer.
    ::tcflush(fd, TCIFLUSH);
    Report(reason, TSerialError::None);
    return fd;
}

void SerialClose(SerialHandle handle)
{
    if (handle == InvalidSerialHandle)
        return;
    // The exclusive flag belongs to the tty, not to this descriptor: while anything else keeps the
    // tty open it would outlive us and refuse our own next open.
    ::ioctl(static_cast<int>(handle), TIOCNXCL);
    ::close(static_cast<int>(handle));
}

long SerialQueuedBytes(SerialHandle handle, TSerialError* reason)
{
    const int fd = static_cast<int>(handle);
    // A hung-up tty can still answer FIONREAD with 0, which would look like a quiet line.
    pollfd state { fd, POLLIN, 0 };
    if (::poll(&state, 1, 0) > 0 && HungUp(state.revents) && !(state.revents & POLLIN)) {
        Report(reason, TSerialError::Gone);
        return -1;
    }
    int queued = 0;
    if (::ioctl(fd, FIONREAD, &queued) != 0) {
        Report(reason, ErrorKind(errno));
        return -1;
    }
    if (queued == 0 && HungUp(state.revents)) {
        Report(reason, TSerialError::Gone);
        return -1;
    }
    Report(reason, TSerialError::None);
    return queued;
}

long SerialRead(SerialHandle handle, std::span<std::uint8_t> buffer, TSerialError* reason)
{
    const int fd = static_cast<int>(handle);
    pollfd waitFor { fd, POLLIN, 0 };
    const int ready = ::poll(&waitFor, 1, SerialReadTimeoutMs);
    if (ready < 0) {
        Report(reason, errno == EINTR ? TSerialError::TimedOut : ErrorKind(errno));
        return 0;
    }
    if (ready == 0) {
        Report(reason, TSerialError::TimedOut);
        return 0;
    }
    if (!(waitFor.revents & POLLIN)) {
        Report(reason, HungUp(waitFor.revents) ? TSerialError::Gone : TSerialError::Other);
        return 0;
    }
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got > 0) {
        Report(reason, TSerialError::None);
        return static_cast<long>(got);
    }
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        Report(reason, TSerialError::TimedOut);
        return 0;
    }
    // Readable yet nothing to read: end of file, which a tty reports only once it is hung up.
    Report(reason, got == 0 ? TSerialError::Gone : ErrorKind(errno));
    return 0;
}

long SerialWrite(SerialHandle handle, std::span<const std::uint8_t> bytes, TSerialError* reason)
{
    using Clock = std::chrono::steady_clock;
    const int fd = static_cast<int>(handle);
    const auto deadline = Clock::now() + std::chrono::milliseconds(SerialWriteTimeoutMs);
    std::size_t written = 0;
    TSerialError result = TSerialError::None;
    while (written < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (put > 0) {
            written += static_cast<std::size_t>(put);
            continue;
        }
        if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            result = ErrorKind(errno);
            break;
        }
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            result = TSerialError::TimedOut;
            break;
        }
        pollfd waitFor { fd, POLLOUT, 0 };
        if (::poll(&waitFor, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) {
            result = ErrorKind(errno);
            break;
        }
        if (HungUp(waitFor.revents)) {
            result = TSerialError::Gone;
            break;
        }
    }
    Report(reason, result);
    return static_cast<long>(written);
}

SerialWakeHandle SerialWakeCreate()
{
    const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    return fd < 0 ? InvalidSerialWake : fd;
}

void SerialWakeDestroy(SerialWakeHandle wake)
{
    if (wake != InvalidSerialWake)
        ::close(static_cast<int>(wake));
}

void SerialWakeSignal(SerialWakeHandle wake)
{
    const std::uint64_t one = 1;
    // A full counter means a wake-up is pending already.
    [[maybe_unused]] const ssize_t put = ::write(static_cast<int>(wake), &one, sizeof one);
}

void SerialWakeReset(SerialWakeHandle wake)
{
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = ::read(static_cast<int>(wake), &count, sizeof count);
}

TSerialWait SerialWaitReadable(SerialHandle handle, SerialWakeHandle wake)
{
    for (;;) {
        pollfd waitFor[2]
            = { { static_cast<int>(handle), POLLIN, 0 }, { static_cast<int>(wake), POLLIN, 0 } };
        const int ready = ::poll(waitFor, 2, -1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return TSerialWait::Gone;
        }
        if (waitFor[1].revents != 0)
            return TSerialWait::Woken;
        // Bytes that came before a hang-up are still read first.
        if (waitFor[0].revents & POLLIN)
            return TSerialWait::Readable;
        if (HungUp(waitFor[0].revents))
            return TSerialWait::Gone;
    }
}

} // namespace platform
