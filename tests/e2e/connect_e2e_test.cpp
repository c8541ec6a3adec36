// Connect, end to end: the scan finds the virtual microscope behind ports that are missing or
// silent, the user is told, the device hears MSG_CONNECT and the controls come on.
#include <QProgressBar>
#include <QToolButton>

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
    EXPECT_TRUE(PortOpen.load());
    EXPECT_EQ(Form().ProgressBar1->value(), 0);
    EXPECT_TRUE(Form().CameraBtn->isEnabled());
    EXPECT_TRUE(Form().UpBtn->isEnabled());
    // Each silent device heard one ping, and the scan moved on.
    for (TPty* device : silent)
        EXPECT_EQ(DrainSilentDevice(*device), (Bytes { 0xF8, 0x31, 0x00, 0x00 }));
}

INSTANTIATE_TEST_SUITE_P(Ports, ConnectEndToEndTest,
    testing::Values(
        CONNECT_CASE { "NothingOnCom0ToCom2", {} }, CONNECT_CASE { "SilentDeviceOnCom1", { 1 } }),
    [](const testing::TestParamInfo<CONNECT_CASE>& info) { return std::string(info.param.Name); });

} // namespace
