// SPDX-License-Identifier: GPL-3.0-or-later
// Connect against a port that exists but cannot be opened, end to end: the system's refusal goes
// from the platform through the scan into the box the user reads. The scan runs in a child
// process, so it can be an unprivileged user (permission is not denied to root) and a program
// other than the one holding the port.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "commands/connection.h"
#include "commands/microscope.h"
#include "link_fixture.h"
#include "recording_ui_bridge.h"
#include "texts/languages.h"
#include "texts/system_settings.h"

namespace {

constexpr int SkipExit = 77;
constexpr uid_t Nobody = 65534;

class UnopenablePortTest : public TPtyDeviceTest {
protected:
    void SetUp() override
    {
        TPtyDeviceTest::SetUp();
        ASSERT_TRUE(
            LoadLanguage(QStringLiteral(LOUPEX_APP_DIR "/") + QLatin1String(SettingsFileName), 0));
        LanguageMode = 0;
    }

    // Runs Connect in a child process, as nobody when asked; the boxes it showed, or nothing
    // when the child could not become that user.
    std::optional<std::string> ConnectInChild(bool asNobody)
    {
        int out[2];
        EXPECT_EQ(::pipe(out), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            // Another program: none of the test's descriptors, the port's holder among them.
            for (int fd = 3; fd < 1024; ++fd)
                if (fd != out[1])
                    ::close(fd);
            if (asNobody
                && (::setgroups(0, nullptr) != 0 || ::setgid(Nobody) != 0 || ::setuid(Nobody) != 0))
                ::_exit(SkipExit);
            // The scan alone, on this thread: a port that does not open needs no other.
            TRecordingUiBridge bridge;
            TMicroscope microscope(bridge);
            ConnectDevice(microscope);
            std::string boxes;
            for (const std::string& call : bridge.CallsBesidesProgress())
                boxes += call;
            const char* at = boxes.data();
            std::size_t left = boxes.size();
            while (left > 0) {
                const ssize_t written = ::write(out[1], at, left);
                if (written <= 0)
                    ::_exit(1);
                at += written;
                left -= std::size_t(written);
            }
            ::_exit(0);
        }
        ::close(out[1]);
        std::string boxes;
        char chunk[4096];
        for (ssize_t got; (got = ::read(out[0], chunk, sizeof chunk)) > 0;)
            boxes.append(chunk, std::size_t(got));
        ::close(out[0]);
        int status = 0;
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        if (WIFEXITED(status) && WEXITSTATUS(status) == SkipExit)
            return std::nullopt;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
        return boxes;
    }

    static std::string NoMicroscopeBox(const QString& explanation)
    {
        return "Box " + MessageBoxCaptionText().toStdString() + " 0x40010 "
            + (LanguageMessage(TMessage::NoMicroscope) + QStringLiteral("\n\n") + explanation)
                  .toStdString();
    }
};

TEST_F(UnopenablePortTest, APortWithoutPermissionIsNamedWithTheRemedy)
{
    const bool root = ::geteuid() == 0;
    // Root may open anything, so the scan runs as nobody; that user must reach the link.
    if (root) {
        const std::filesystem::path folder
            = std::filesystem::path(ComPath(DevicePort)).parent_path();
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0) << std::strerror(errno);
    }
    ASSERT_EQ(::chmod(Device().SlavePath().c_str(), root ? 0600 : 0000), 0) << std::strerror(errno);

    const std::optional<std::string> boxes = ConnectInChild(root);
    if (!boxes)
        GTEST_SKIP() << "running as root, and the child could not become an unprivileged user";
    EXPECT_EQ(*boxes,
        NoMicroscopeBox(LanguageMessage(TMessage::PortNoPermission)
                            .arg(QString::fromStdString(ComPath(DevicePort)))
            + QLatin1Char('\n') + LanguageMessage(TMessage::PortPermissionRemedy)));
}

TEST_F(UnopenablePortTest, APortHeldByAnotherProgramNamesIt)
{
    const int holder = ::open(Device().SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(holder, 0) << std::strerror(errno);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0) << std::strerror(errno);
    std::string ownName;
    std::getline(std::ifstream("/proc/self/comm"), ownName);

    const std::optional<std::string> boxes = ConnectInChild(false);
    ::close(holder);
    ASSERT_TRUE(boxes);
    EXPECT_EQ(*boxes,
        NoMicroscopeBox(LanguageMessage(TMessage::PortHeldBy)
                            .arg(QString::fromStdString(ComPath(DevicePort)),
                                QStringLiteral("%1 (%2)").arg(QString::fromStdString(ownName),
                                    QString::number(::getpid())))));
}

} // namespace
