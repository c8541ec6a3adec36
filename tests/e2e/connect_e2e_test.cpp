// SPDX-License-Identifier: GPL-3.0-or-later
// Connect, end to end: the scan finds the virtual microscope behind ports that are missing or
// silent, the user is told, the device hears MSG_CONNECT and the controls come on; without a
// microscope the box says what each port did.
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QProgressBar>
#include <QToolButton>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "e2e_fixture.h"
#include "link/serial_port.h"
#include "texts/languages.h"

namespace {

struct CONNECT_CASE {
    const char* Name;
    std::vector<std::uint8_t> SilentPorts; // before the microscope on COM3
};

class ConnectEndToEndTest : public TEndToEndTest,
                            public testing::WithParamInterface<CONNECT_CASE> { };

TEST_P(ConnectEndToEndTest, FindsTheMicroscopeOnCom3)
{
    std::vector<TPty*> silent;
    for (const std::uint8_t port : GetParam().SilentPorts)
        silent.push_back(&AddSilentDevice(port));
    StartMicroscope();

    ConnectThroughWindow();

    EXPECT_EQ(answerer.BoxTexts(), (std::vector<QString> { LanguageMessage(TMessage::Connected) }));
    EXPECT_EQ(Received(MSG_PING).size(), 1u);
    EXPECT_EQ(Received(MSG_CONNECT).size(), 1u);
    EXPECT_TRUE(Link().PortOpen.load());
    EXPECT_EQ(Form().ProgressBar1->value(), 0);
    EXPECT_TRUE(Form().CameraBtn->isEnabled());
    EXPECT_TRUE(Form().UpBtn->isEnabled());
    // Each silent device heard one ping, and the scan moved on.
    for (TPty* device : silent)
        EXPECT_EQ(DrainSilentDevice(*device), (Bytes { 0xF8, 0x31, 0x00, 0x00 }));
    // A bug report names the port in use.
    Form().CopyDiagnostics1->trigger();
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(
        QStringLiteral("connected on ") + QString::fromStdString(ComPath(MicroscopePort))))
        << QGuiApplication::clipboard()->text().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Ports, ConnectEndToEndTest,
    testing::Values(
        CONNECT_CASE { "NothingOnCom0ToCom2", {} }, CONNECT_CASE { "SilentDeviceOnCom1", { 1 } }),
    [](const testing::TestParamInfo<CONNECT_CASE>& info) { return std::string(info.param.Name); });

// Nothing answers: the box under message 15 says what each port that exists did, here one held
// by a program (this test, which holds it locked) and the fixture's silent one; the 254 absent
// ports go unmentioned. Nothing stays open and Connect can be pressed again.
using NoMicroscopeEndToEndTest = TEndToEndTest;

TEST_F(NoMicroscopeEndToEndTest, TheBoxSaysWhatEachPortDid)
{
    constexpr std::uint8_t HeldPort = 2;
    TPty& held = AddSilentDevice(HeldPort);
    const int lock = ::open(held.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(lock, 0) << std::strerror(errno);
    ASSERT_EQ(::flock(lock, LOCK_EX | LOCK_NB), 0) << std::strerror(errno);
    std::string ownName;
    std::getline(std::ifstream("/proc/self/comm"), ownName);

    Form().ConnectBtn->click();
    const bool answered = PumpUntil([this] { return !answerer.Boxes().empty(); });
    ::close(lock);
    ASSERT_TRUE(answered);

    const QString expected = LanguageMessage(TMessage::NoMicroscope) + QStringLiteral("\n\n")
        + LanguageMessage(TMessage::PortHeldBy)
              .arg(QString::fromStdString(ComPath(HeldPort)),
                  QStringLiteral("%1 (%2)").arg(
                      QString::fromStdString(ownName), QString::number(::getpid())))
        + QLatin1Char('\n')
        + LanguageMessage(TMessage::PortNoAnswer).arg(QString::fromStdString(ComPath(DevicePort)));
    ASSERT_EQ(answerer.BoxTexts(), (std::vector<QString> { expected }));
    EXPECT_FALSE(Link().PortOpen.load());
    EXPECT_FALSE(Form().Connected());
    EXPECT_TRUE(PumpUntil([this] { return Form().ConnectBtn->isEnabled(); }));
}

} // namespace
