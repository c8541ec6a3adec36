// SPDX-License-Identifier: GPL-3.0-or-later
#include "link_fixture.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "link/protocol.h"

namespace {

// Never sent by the host on its own: frames start with 0xF8.
const Bytes EndMarker { 0x5A, 'E', 'N', 'D', 0x00, 0xA5 };

int RemainingMs(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

} // namespace

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

Bytes MessageHeader(std::uint8_t code, std::uint16_t param)
{
    const FrameHeaderBytes header = FrameHeader(code, param);
    return Bytes(header.begin(), header.end());
}

Bytes PictureMessage(std::uint32_t tag, const Bytes& jpeg)
{
    Bytes message = MessageHeader(MSG_PICTURE, std::uint16_t(PICTURE_SUBHEADER_SIZE + jpeg.size()));
    Bytes subheader(PICTURE_SUBHEADER_SIZE);
    WriteU32LE(std::span(subheader).first(4), tag);
    WriteU32LE(std::span(subheader).subspan(4), std::uint32_t(jpeg.size()));
    message.insert(message.end(), subheader.begin(), subheader.end());
    message.insert(message.end(), jpeg.begin(), jpeg.end());
    return message;
}

Bytes Sequence(std::size_t count, std::uint8_t first)
{
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<std::uint8_t>(first + i);
    return bytes;
}

void TLinkStateTest::FreshLink()
{
    port_.reset();
    link_ = std::make_unique<TLinkState>();
    port_ = std::make_unique<TSerialPort>(*link_);
}

void TPtyDeviceTest::SetUp()
{
    TLinkStateTest::SetUp();
    std::string folderTemplate
        = (std::filesystem::temp_directory_path() / "loupex-link-XXXXXX").string();
    ASSERT_NE(::mkdtemp(folderTemplate.data()), nullptr) << std::strerror(errno);
    folder_ = folderTemplate;
    ASSERT_EQ(::setenv("LOUPEX_COM_PATTERN", (folder_ + "/COM%u").c_str(), 1), 0);
    std::string error;
    pty_ = TPty::Open(&error);
    ASSERT_NE(pty_, nullptr) << error;
    ASSERT_TRUE(pty_->LinkAt(ComPath(DevicePort), &error)) << error;
    // Our own reads and writes at the device end wait with poll and a deadline.
    const int flags = ::fcntl(pty_->MasterFd(), F_GETFL);
    ASSERT_EQ(::fcntl(pty_->MasterFd(), F_SETFL, flags | O_NONBLOCK), 0);
}

void TPtyDeviceTest::TearDown()
{
    TLinkStateTest::Port().ClosePort();
    pty_.reset();
    ::unsetenv("LOUPEX_COM_PATTERN");
    if (!folder_.empty())
        std::filesystem::remove_all(folder_);
    TLinkStateTest::TearDown();
}

std::string TPtyDeviceTest::ComPath(unsigned port) const
{
    return folder_ + "/COM" + std::to_string(port);
}

void TPtyDeviceTest::DeviceWrite(std::span<const std::uint8_t> bytes)
{
    const auto deadline = std::chrono::steady_clock::now() + GenerousDeadline;
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t put
            = ::write(Device().MasterFd(), bytes.data() + written, bytes.size() - written);
        if (put > 0) {
            written += static_cast<std::size_t>(put);
            continue;
        }
        if (put < 0 && errno != EAGAIN && errno != EINTR) {
            ADD_FAILURE() << "device write: " << std::strerror(errno);
            return;
        }
        pollfd waitFor { Device().MasterFd(), POLLOUT, 0 };
        if (::poll(&waitFor, 1, RemainingMs(deadline)) == 0) {
            ADD_FAILURE() << "the host stopped taking bytes after " << written;
            return;
        }
    }
}

Bytes TPtyDeviceTest::DeviceRead(std::size_t count, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    Bytes got;
    std::uint8_t chunk[4096];
    while (got.size() < count) {
        pollfd waitFor { Device().MasterFd(), POLLIN, 0 };
        if (::poll(&waitFor, 1, RemainingMs(deadline)) <= 0)
            break;
        const ssize_t n
            = ::read(Device().MasterFd(), chunk, std::min(sizeof chunk, count - got.size()));
        if (n > 0)
            got.insert(got.end(), chunk, chunk + n);
        else if (n == 0 || (errno != EAGAIN && errno != EINTR))
            break;
    }
    return got;
}

Bytes TPtyDeviceTest::DeviceReadAll(TSerialPort& port)
{
    WriteEndMarker(port);
    return DeviceReadUntilEndMarker();
}

void TPtyDeviceTest::WriteEndMarker(TSerialPort& port)
{
    if (port.WritePort(EndMarker) != static_cast<std::int32_t>(EndMarker.size()))
        ADD_FAILURE() << "the end marker could not be written";
}

Bytes TPtyDeviceTest::DeviceReadUntilEndMarker()
{
    // Nothing follows the marker, so reading in chunks cannot take bytes meant for later.
    Bytes got;
    while (got.size() < EndMarker.size()
        || !std::equal(EndMarker.begin(), EndMarker.end(), got.end() - EndMarker.size())) {
        const Bytes next = DeviceRead(1);
        if (next.empty()) {
            ADD_FAILURE() << "the end marker never arrived";
            return got;
        }
        got.insert(got.end(), next.begin(), next.end());
        std::uint8_t chunk[4096];
        const ssize_t more = ::read(Device().MasterFd(), chunk, sizeof chunk);
        if (more > 0)
            got.insert(got.end(), chunk, chunk + more);
    }
    got.resize(got.size() - EndMarker.size());
    return got;
}

TPumpThread::TPumpThread(TSerialPort& port)
    : thread_([this, &port] {
        while (!stop_.load()) {
            port.PumpPort();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    })
{
}

TPumpThread::~TPumpThread()
{
    stop_ = true;
    thread_.join();
}

bool ThreadSleeping(const std::string& name)
{
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string taskName;
        std::getline(comm, taskName);
        if (taskName != name)
            continue;
        std::ifstream stat(task.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const std::size_t afterName = line.rfind(')');
        return afterName != std::string::npos && afterName + 2 < line.size()
            && line[afterName + 2] == 'S';
    }
    return false;
}
