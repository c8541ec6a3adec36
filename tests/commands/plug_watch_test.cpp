// SPDX-License-Identifier: GPL-3.0-or-later
// Which microscope that appears is connected to, on which port, and whether it is the one whose
// cable was pulled: the watch fed by a fake source whose descriptor the event loop waits on.
#include <QCoreApplication>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "commands/plug_watch.h"
#include "fake_device_watch.h"
#include "wait_until.h"

namespace {

using platform::DEVICE_EVENT;
using platform::TDeviceChange;

DEVICE_EVENT Appeared(std::string node, std::string serial, std::string byPath = {})
{
    return BridgeEvent(
        TDeviceChange::Appeared, std::move(node), std::move(serial), std::move(byPath));
}

class PlugWatchTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The ports are the default's, /dev/ttyUSB<n>.
        const char* pattern = std::getenv("LOUPEX_COM_PATTERN");
        if (pattern)
            savedPattern_ = pattern;
        ::unsetenv("LOUPEX_COM_PATTERN");
        QObject::connect(&watch_, &TPlugWatch::ConnectWanted,
            [this](int port, const QString& node, bool returning) {
                said_.push_back("connect " + std::to_string(port) + " " + node.toStdString()
                    + (returning ? " returning" : ""));
            });
        QObject::connect(&watch_, &TPlugWatch::Noted, [this](TPlugNote note, const QString& node) {
            const char* names[] = { "plugged in", "other kept", "not the lost" };
            said_.push_back(std::string(names[int(note)]) + " " + node.toStdString());
        });
        watch_.SetBusyCheck([this] { return busy_; });
    }
    void TearDown() override
    {
        if (savedPattern_)
            ::setenv("LOUPEX_COM_PATTERN", savedPattern_->c_str(), 1);
    }
    // The watch on a fresh fake source with these devices already there.
    TFakeDeviceWatch& Watch(std::vector<DEVICE_EVENT> present = {})
    {
        auto source = std::make_unique<TFakeDeviceWatch>(std::move(present));
        TFakeDeviceWatch& fake = *source;
        EXPECT_TRUE(fake.Valid());
        watch_.Watch(std::move(source));
        return fake;
    }

    TPlugWatch watch_;
    bool busy_ = false;
    std::vector<std::string> said_;

private:
    std::optional<std::string> savedPattern_;
};

// Before the event, the microscope on /dev/ttyUSB0 (serial A1, socket pci-1) or one without a
// serial number (socket pci-1) had its cable pulled while connected, or nothing was lost.
enum class TLost { Nothing, WithSerial, WithoutSerial };

struct APPEARANCE_CASE {
    const char* Name;
    TLost Lost;
    bool AutoConnect;
    bool Busy;
    DEVICE_EVENT Event;
    std::vector<std::string> Expected;
};

const APPEARANCE_CASE AppearanceCases[] = {
    { "AMicroscopeIsConnectedToOnItsPort", TLost::Nothing, true, false,
        Appeared("/dev/ttyUSB3", "B2"), { "connect 3 /dev/ttyUSB3" } },
    { "AnotherUsbSerialDeviceIsNotOurs", TLost::Nothing, true, false,
        BridgeEvent(TDeviceChange::Appeared, "/dev/ttyUSB3", "F1", {}, 0x0403), {} },
    { "ANodeThatIsNoComPortIsLeftAlone", TLost::Nothing, true, false,
        Appeared("/dev/ttyACM0", "B2"), {} },
    { "AMicroscopeGoingIsThePortReadersToNotice", TLost::Nothing, true, false,
        BridgeEvent(TDeviceChange::Gone, "/dev/ttyUSB3", "B2"), {} },
    { "OffItIsOnlySaid", TLost::Nothing, false, false, Appeared("/dev/ttyUSB3", "B2"),
        { "plugged in /dev/ttyUSB3" } },
    { "WhileOneIsConnectedTheNewOneIsLeftAlone", TLost::Nothing, true, true,
        Appeared("/dev/ttyUSB3", "B2"), { "other kept /dev/ttyUSB3" } },
    { "TheLostOneComesBackOnAnotherPort", TLost::WithSerial, true, false,
        Appeared("/dev/ttyUSB4", "A1", "pci-2"), { "connect 4 /dev/ttyUSB4 returning" } },
    { "AnotherWhileTheLostOneIsAwaited", TLost::WithSerial, true, false,
        Appeared("/dev/ttyUSB0", "B2", "pci-1"), { "not the lost /dev/ttyUSB0" } },
    { "TheLostOneWithoutSerialInItsSocket", TLost::WithoutSerial, true, false,
        Appeared("/dev/ttyUSB2", "", "pci-1"), { "connect 2 /dev/ttyUSB2 returning" } },
    { "AnotherWithoutSerialInAnotherSocket", TLost::WithoutSerial, true, false,
        Appeared("/dev/ttyUSB2", "", "pci-2"), { "not the lost /dev/ttyUSB2" } },
    { "AnotherWithASerialInTheLostOnesSocket", TLost::WithoutSerial, true, false,
        Appeared("/dev/ttyUSB0", "B2", "pci-1"), { "not the lost /dev/ttyUSB0" } },
};

class PlugWatchAppearanceTest : public PlugWatchTest,
                                public testing::WithParamInterface<APPEARANCE_CASE> { };

TEST_P(PlugWatchAppearanceTest, DecidesWhatToDo)
{
    const APPEARANCE_CASE& appearance = GetParam();
    std::vector<DEVICE_EVENT> present;
    if (appearance.Lost == TLost::WithSerial)
        present.push_back(Appeared("/dev/ttyUSB0", "A1", "pci-1"));
    else if (appearance.Lost == TLost::WithoutSerial)
        present.push_back(Appeared("/dev/ttyUSB0", "", "pci-1"));
    TFakeDeviceWatch& source = Watch(present);
    if (appearance.Lost != TLost::Nothing) {
        ASSERT_TRUE(watch_.AwaitLost("/dev/ttyUSB0"));
    }
    watch_.SetAutoConnect(appearance.AutoConnect);
    busy_ = appearance.Busy;

    source.Push(appearance.Event);
    watch_.ReadPending();
    EXPECT_EQ(said_, appearance.Expected);
}

INSTANTIATE_TEST_SUITE_P(Events, PlugWatchAppearanceTest, testing::ValuesIn(AppearanceCases),
    [](const testing::TestParamInfo<APPEARANCE_CASE>& info) {
        return std::string(info.param.Name);
    });

// Which lost microscope can be awaited: one the watch has seen under the port's name, with
// something to know it by, while connecting on plug-in is on.
TEST_F(PlugWatchTest, AwaitsOnlyAMicroscopeItCanKnowAgain)
{
    TFakeDeviceWatch& source
        = Watch({ Appeared("/dev/ttyUSB0", "A1"), Appeared("/dev/ttyUSB1", "") });
    EXPECT_TRUE(watch_.AwaitLost("/dev/ttyUSB0"));
    EXPECT_TRUE(watch_.AwaitingLost());
    EXPECT_FALSE(watch_.AwaitLost("/dev/ttyUSB1")) << "no serial number and no socket";
    EXPECT_FALSE(watch_.AwaitingLost());
    EXPECT_FALSE(watch_.AwaitLost("/dev/ttyUSB7")) << "never seen";

    // The system may tell of the pulled cable before the port reader does.
    source.Push(Appeared("/dev/ttyUSB5", "C3"));
    source.Push(BridgeEvent(TDeviceChange::Gone, "/dev/ttyUSB5", "C3"));
    busy_ = true;
    watch_.ReadPending();
    EXPECT_TRUE(watch_.AwaitLost("/dev/ttyUSB5"));

    // Turned off, nothing is awaited, and nothing is from then on.
    watch_.SetAutoConnect(false);
    EXPECT_FALSE(watch_.AwaitingLost());
    EXPECT_FALSE(watch_.AwaitLost("/dev/ttyUSB0"));
    watch_.SetAutoConnect(true);

    // Without a source there is nothing to await it with.
    watch_.Watch(nullptr);
    EXPECT_FALSE(watch_.Watching());
    EXPECT_FALSE(watch_.AwaitLost("/dev/ttyUSB0"));
}

// Who is on a port, by the name it was opened by (its node or a link), as last seen there.
TEST_F(PlugWatchTest, KnowsWhoIsOnAPortByAnyOfItsNames)
{
    DEVICE_EVENT linked = Appeared("/dev/ttyUSB0", "A1", "pci-1");
    linked.Links = { "/dev/serial/by-id/usb-bridge-A1" };
    TFakeDeviceWatch& source = Watch({ linked });
    for (const char* name : { "/dev/ttyUSB0", "/dev/serial/by-id/usb-bridge-A1" }) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(watch_.IdentityOf(name));
        EXPECT_EQ(watch_.IdentityOf(name)->Serial, "A1");
        EXPECT_EQ(watch_.IdentityOf(name)->ByPath, "pci-1");
    }
    EXPECT_FALSE(watch_.IdentityOf("/dev/ttyUSB1")) << "never seen";

    // Another microscope on the same node after a pulled cable: the newcomer is who is there.
    busy_ = true;
    source.Push(BridgeEvent(TDeviceChange::Gone, "/dev/ttyUSB0", "A1", "pci-1"));
    source.Push(Appeared("/dev/ttyUSB0", "", "pci-1"));
    watch_.ReadPending();
    ASSERT_TRUE(watch_.IdentityOf("/dev/ttyUSB0"));
    EXPECT_EQ(watch_.IdentityOf("/dev/ttyUSB0")->Serial, "");
}

// The awaited microscope is awaited until it has come back, or the user connected by hand.
TEST_F(PlugWatchTest, TheLostOneIsForgottenWhenTheUserConnects)
{
    TFakeDeviceWatch& source = Watch({ Appeared("/dev/ttyUSB0", "A1") });
    ASSERT_TRUE(watch_.AwaitLost("/dev/ttyUSB0"));
    watch_.ForgetLost();
    source.Push(Appeared("/dev/ttyUSB1", "B2"));
    watch_.ReadPending();
    EXPECT_EQ(said_, std::vector<std::string> { "connect 1 /dev/ttyUSB1" });
}

// Nothing is read until the descriptor says so; then the event loop reads it, once.
TEST_F(PlugWatchTest, TheEventLoopReadsWhenTheDescriptorIsReady)
{
    TFakeDeviceWatch& source = Watch();
    QCoreApplication::processEvents();
    EXPECT_EQ(source.Reads(), 0);

    source.Push(Appeared("/dev/ttyUSB2", "B2"));
    const auto deadline = std::chrono::steady_clock::now() + GenerousDeadline;
    while (said_.empty() && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    EXPECT_EQ(said_, std::vector<std::string> { "connect 2 /dev/ttyUSB2" });
    QCoreApplication::processEvents();
    EXPECT_EQ(source.Reads(), 1);
}

TEST(PlugIdentity, TellsMicroscopesApart)
{
    struct IDENTITY_CASE {
        const char* Name;
        PLUG_IDENTITY Known;
        const char* Serial;
        const char* ByPath;
        bool Same;
    };
    const IDENTITY_CASE cases[] = {
        { "SameSerialAnySocket", { "A1", "pci-1" }, "A1", "pci-2", true },
        { "OtherSerialSameSocket", { "A1", "pci-1" }, "B2", "pci-1", false },
        { "SerialAgainstNone", { "A1", "pci-1" }, "", "pci-1", false },
        { "NoneAgainstSerial", { "", "pci-1" }, "A1", "pci-1", false },
        { "NoSerialSameSocket", { "", "pci-1" }, "", "pci-1", true },
        { "NoSerialOtherSocket", { "", "pci-1" }, "", "pci-2", false },
        { "NothingToTellBy", { "", "" }, "", "", false },
    };
    for (const IDENTITY_CASE& identity : cases) {
        SCOPED_TRACE(identity.Name);
        EXPECT_EQ(
            identity.Known.Matches(Appeared("/dev/ttyUSB0", identity.Serial, identity.ByPath)),
            identity.Same);
    }
}

} // namespace
