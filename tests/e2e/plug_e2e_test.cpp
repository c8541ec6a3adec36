// SPDX-License-Identifier: GPL-3.0-or-later
// Plugging the microscope in and pulling it out: the virtual microscope's link appearing and going
// in the COM folder stands in for the cable, watched as the system's devices are. Loupex connects
// on its own, says so in the status line rather than a box, takes up the live view or time-lapse
// a pulled cable ended, and never takes another microscope or port by mistake.
#include <QAction>
#include <QDir>
#include <QLabel>
#include <QToolButton>

#include <filesystem>

#include "e2e_fixture.h"
#include "link/protocol.h"
#include "link/serial_port.h"
#include "platform/device_watch.h"
#include "texts/languages.h"

namespace {

class PlugEndToEndTest : public TEndToEndTest {
protected:
    void SetUp() override
    {
        TEndToEndTest::SetUp();
        if (HasFatalFailure())
            return;
        std::string error;
        auto source = platform::OpenFolderDeviceWatch(
            std::filesystem::path(ComPath(0)).parent_path().string(), &error);
        ASSERT_NE(source, nullptr) << error;
        Form().Plug().WatchSource(std::move(source));
    }

    QString Status() { return Form().PlugStatus->text(); }
    QString Said(TMessage message, unsigned port) const
    {
        return LanguageMessage(message).arg(QString::fromStdString(ComPath(port)));
    }
    bool ConnectedOn(unsigned port)
    {
        return Form().Connected() && Port().PortName() == ComPath(port);
    }
    // Connected there, and the controls ready for the user.
    bool ReadyOn(unsigned port) { return ConnectedOn(port) && Form().CameraBtn->isEnabled(); }
};

enum class TWork { Nothing, LiveView, TimeLapse };

struct PULLED_CASE {
    const char* Name;
    TWork Work;
    TMessage SaidWhenBack;
};

class PulledCableTest : public PlugEndToEndTest,
                        public testing::WithParamInterface<PULLED_CASE> { };

TEST_P(PulledCableTest, TheMicroscopeIsConnectedAgainAndWhatRanGoesOn)
{
    const PULLED_CASE& pulled = GetParam();
    StartMicroscope();
    ASSERT_TRUE(PumpUntil([this] { return ReadyOn(MicroscopePort) && Microscope().Connected(); }))
        << "not connected on plug-in";
    EXPECT_EQ(Status(), Said(TMessage::PlugConnected, MicroscopePort));
    EXPECT_TRUE(Form().PlugStatus->isVisibleTo(&Form()));

    switch (pulled.Work) {
    case TWork::Nothing:
        break;
    case TWork::LiveView:
        Form().CameraBtn->click();
        ASSERT_TRUE(PumpUntil([this] { return Microscope().FramesSent() >= 3; }));
        break;
    case TWork::TimeLapse:
        Form().TimeLapse().StartTimeLapse({ std::chrono::hours(1), 5, SavedPath(QString()) });
        ASSERT_TRUE(PumpUntil([this] {
            return Form().TimeLapse().TimeLapseTaken() == 1 && !Form().Device().SnapshotUnderWay();
        })) << "the first picture of the time-lapse was not taken";
        break;
    }

    UnplugDevices();
    ASSERT_TRUE(PumpUntil([this] { return !Form().Connected(); }))
        << "the pulled cable went unnoticed";
    EXPECT_EQ(Status(), LanguageMessage(TMessage::PlugAwaitingLost));
    EXPECT_FALSE(Scope().CameraOn());
    EXPECT_FALSE(Form().TimeLapse().TimeLapseRunning());

    StartMicroscope();
    ASSERT_TRUE(PumpUntil([this] {
        return ConnectedOn(MicroscopePort) && Microscope().Connected();
    })) << "not connected again";
    switch (pulled.Work) {
    case TWork::Nothing:
        EXPECT_TRUE(PumpUntil([this] { return ReadyOn(MicroscopePort); }));
        EXPECT_FALSE(Scope().CameraOn());
        break;
    case TWork::LiveView:
        EXPECT_TRUE(PumpUntil([this] { return Microscope().FramesSent() >= 3; }))
            << "the live view did not go on";
        EXPECT_TRUE(Form().CameraOff->isVisibleTo(&Form()));
        break;
    case TWork::TimeLapse:
        ASSERT_TRUE(Form().TimeLapse().TimeLapseRunning());
        // The four pictures still to take, the first of them at once.
        ASSERT_TRUE(PumpUntil([this] {
            return Form().TimeLapse().TimeLapseTaken() == 1 && !Form().Device().SnapshotUnderWay();
        })) << "the time-lapse took no picture after the cable was back";
        EXPECT_EQ(QDir(SavedPath(QString())).entryList(QDir::Files).size(), 2);
        EXPECT_EQ(Form().TimeLapse().RemainingPlan()->Count, 3);
        break;
    }
    EXPECT_EQ(Status(), Said(pulled.SaidWhenBack, MicroscopePort));
    // Said in the status line, never in a box.
    EXPECT_TRUE(answerer.BoxTexts().empty()) << answerer.BoxTexts().front().toStdString();
}

INSTANTIATE_TEST_SUITE_P(During, PulledCableTest,
    testing::Values(PULLED_CASE { "Idle", TWork::Nothing, TMessage::PlugConnected },
        PULLED_CASE { "LiveView", TWork::LiveView, TMessage::PlugLiveViewResumed },
        PULLED_CASE { "TimeLapse", TWork::TimeLapse, TMessage::PlugTimeLapseResumed }),
    [](const testing::TestParamInfo<PULLED_CASE>& info) { return std::string(info.param.Name); });

// A second microscope is not taken while one is connected, nor while the pulled one is awaited;
// the pulled one is the one taken back.
TEST_F(PlugEndToEndTest, OnlyThePulledMicroscopeIsTakenBack)
{
    StartMicroscope();
    ASSERT_TRUE(PumpUntil([this] { return ReadyOn(MicroscopePort); }));
    Form().CameraBtn->click();
    StartMicroscope({}, 4);
    ASSERT_TRUE(PumpUntil([&] { return Status() == Said(TMessage::PlugOtherKept, 4); }));
    EXPECT_TRUE(ConnectedOn(MicroscopePort));

    UnplugDevices();
    ASSERT_TRUE(PumpUntil([this] { return !Form().Connected(); }));
    TMicroscopeModel& other = StartMicroscope({}, 4);
    ASSERT_TRUE(PumpUntil([&] { return Status() == Said(TMessage::PlugNotTheLost, 4); }));
    EXPECT_FALSE(Form().Connected());

    StartMicroscope();
    ASSERT_TRUE(PumpUntil([this] { return ConnectedOn(MicroscopePort) && Scope().CameraOn(); }))
        << "the pulled microscope was not taken back";
    EXPECT_EQ(Status(), Said(TMessage::PlugLiveViewResumed, MicroscopePort));
    EXPECT_EQ(other.CountReceived(MSG_PING), 0u) << "the other microscope was asked";
}

// Connect pressed by hand while the pulled microscope is awaited: the wait and what was to go on
// end there, and the status line drops its news.
TEST_F(PlugEndToEndTest, ConnectByHandEndsTheWait)
{
    StartMicroscope();
    ASSERT_TRUE(PumpUntil([this] { return ReadyOn(MicroscopePort); }));
    Form().CameraBtn->click();
    UnplugDevices();
    ASSERT_TRUE(PumpUntil([this] { return !Form().Connected(); }));
    ASSERT_EQ(Status(), LanguageMessage(TMessage::PlugAwaitingLost));

    // Nothing there: the scan's box says so.
    Form().ConnectBtn->click();
    EXPECT_TRUE(Status().isEmpty());
    ASSERT_TRUE(
        PumpUntil([this] { return answerer.BoxTexts().size() == 1 && Scope().CommandIdle(); }));

    StartMicroscope();
    ASSERT_TRUE(PumpUntil([this] { return ReadyOn(MicroscopePort); }));
    EXPECT_EQ(Status(), Said(TMessage::PlugConnected, MicroscopePort));
    EXPECT_FALSE(Scope().CameraOn()) << "the live view went on after the user's own Connect";
}

// A device on the port that does not answer is said, and leaves nothing stuck: the microscope
// plugged in next is connected to.
TEST_F(PlugEndToEndTest, ASilentDeviceIsSaidAndTheNextMicroscopeIsTaken)
{
    AddSilentDevice(5);
    ASSERT_TRUE(PumpUntil([this] { return Status() == Said(TMessage::PlugNoAnswer, 5); }));
    EXPECT_FALSE(Form().Connected());
    StartMicroscope();
    ASSERT_TRUE(PumpUntil([this] { return ReadyOn(MicroscopePort); }));
    EXPECT_TRUE(answerer.BoxTexts().empty());
}

// Turned off from the menu, a microscope plugged in is only said, and the choice is kept for the
// next start.
TEST_F(PlugEndToEndTest, TurnedOffItOnlySaysAndStaysOff)
{
    ASSERT_TRUE(Form().AutoConnect1->isChecked()) << "on by default";
    Form().AutoConnect1->trigger();
    EXPECT_EQ(Form().UserSettings().AutoConnect(), std::optional<bool>(false));
    StartMicroscope();
    ASSERT_TRUE(
        PumpUntil([this] { return Status() == Said(TMessage::PlugPluggedIn, MicroscopePort); }));
    EXPECT_FALSE(Form().Connected());
    EXPECT_EQ(Microscope().CountReceived(MSG_PING), 0u);

    DestroyForm();
    MakeForm(true);
    EXPECT_FALSE(Form().AutoConnect1->isChecked());
}

} // namespace
