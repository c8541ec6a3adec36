#include "serial_device.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace platform {

namespace {

void SetError(std::string* error, const char* what)
{
    if (error)
        *error = std::string(what) + ": " + std::strerror(errno);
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

SerialHandle SerialOpen(const std::string& name, std::uint32_t baudRate, std::string* error)
{
    speed_t speed {};
    if (!SpeedConstant(baudRate, speed)) {
        if (error)
            *error = "unsupported line speed";
        return InvalidSerialHandle;
    }
    // No O_CREAT: only an existing device opens. Non-blocking so that a write can give up.
    const int fd = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        SetError(error, "open");
        return InvalidSerialHandle;
    }
    // flock as well as TIOCEXCL: TIOCEXCL does not stop root, and two programs can race between
    // open and ioctl; the lock is what serial tools agree on.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        SetError(error, "port in use");
        ::close(fd);
        return InvalidSerialHandle;
    }
    termios tio {};
    if (::ioctl(fd, TIOCEXCL) != 0 || ::tcgetattr(fd, &tio) != 0) {
        SetError(error, "not a serial port");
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
        ::close(fd);
        return InvalidSerialHandle;
    }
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

long SerialQueuedBytes(SerialHandle handle)
{
    int queued = 0;
    if (::ioctl(static_cast<int>(handle), FIONREAD, &queued) != 0)
        return -1;
    return queued;
}

long SerialRead(SerialHandle handle, std::span<std::uint8_t> buffer)
{
    const int fd = static_cast<int>(handle);
    pollfd waitFor { fd, POLLIN, 0 };
    if (::poll(&waitFor, 1, SerialReadTimeoutMs) <= 0 || !(waitFor.revents & POLLIN))
        return 0;
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    return got > 0 ? static_cast<long>(got) : 0;
}

long SerialWrite(SerialHandle handle, std::span<const std::uint8_t> bytes)
{
    using Clock = std::chrono::steady_clock;
    const int fd = static_cast<int>(handle);
    const auto deadline = Clock::now() + std::chrono::milliseconds(SerialWriteTimeoutMs);
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (put > 0) {
            written += static_cast<std::size_t>(put);
            continue;
        }
        if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            break;
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            break;
        pollfd waitFor { fd, POLLOUT, 0 };
        if (::poll(&waitFor, 1, static_cast<int>(left.count())) < 0 && errno != EINTR)
            break;
        if (waitFor.revents & (POLLERR | POLLHUP | POLLNVAL))
            break;
    }
    return static_cast<long>(written);
}

} // namespace platform
