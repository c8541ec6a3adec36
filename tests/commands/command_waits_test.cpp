// How a procedure waits for the device: it wakes the moment the receive thread's verdict is in,
// the program stops, the procedure is aborted or the port closes, and otherwise waits until its
// deadline.
#include <chrono>
#include <functional>
#include <future>

#include <gtest/gtest.h>

#include "commands/command_state.h"
#include "link/serial_port.h"
#include "link/shared_flags.h"

namespace {

using namespace std::chrono_literals;

// Well beyond Generous: a wait that ends within Generous was woken, not timed out. Not longer,
// so a waiter that is never woken ends the test as a failure instead of a hang.
constexpr auto NeverOnItsOwn = std::chrono::seconds(30);
constexpr auto Generous = 10s;

class CommandWaitTest : public testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    static void Reset()
    {
        ResetCommandState();
        ResetSharedFlags();
        PortOpen = false;
    }
    // A request is out on an open port and its answer awaited.
    static void Awaiting()
    {
        Reset();
        PortOpen = true;
        TransferResult = TRANSFER_WAITING;
    }
};

struct WAKE_CASE {
    const char* Name;
    std::function<void()> Happens;
    TTransferWait Expected;
};

TEST_F(CommandWaitTest, TheTransferWaitEndsTheMomentSomethingHappens)
{
    const WAKE_CASE cases[] = {
        { "the picture arrived", [] { TransferResult = TRANSFER_DONE; }, TTransferWait::Arrived },
        { "its payload stalled", [] { TransferResult = TRANSFER_FAILED; }, TTransferWait::Arrived },
        { "the program stops", [] { CancelCommands(); }, TTransferWait::Stopping },
        { "the device was lost", [] { AbortProcedure(); }, TTransferWait::Stopping },
        { "the port was closed", [] { PortOpen = false; }, TTransferWait::Stopping },
    };
    for (const WAKE_CASE& c : cases) {
        SCOPED_TRACE(c.Name);
        Awaiting();
        auto waiter = std::async(std::launch::async, [] { return WaitForTransfer(NeverOnItsOwn); });
        c.Happens();
        ASSERT_EQ(waiter.wait_for(Generous), std::future_status::ready) << "not woken";
        EXPECT_EQ(waiter.get(), c.Expected);
    }
}

TEST_F(CommandWaitTest, WithoutAnAnswerTheTransferWaitTimesOutAtItsDeadline)
{
    Awaiting();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitForTransfer(30ms), TTransferWait::TimedOut);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms) << "ended before its deadline";
    // Nothing can answer on a closed port: no wait at all.
    PortOpen = false;
    EXPECT_EQ(WaitForTransfer(NeverOnItsOwn), TTransferWait::Stopping);
}

// An abort is meant for the procedure that ran when the device went; the next one waits again.
TEST_F(CommandWaitTest, AnAbortEndsOnlyTheProcedureItWasMeantFor)
{
    Awaiting();
    AbortProcedure();
    EXPECT_EQ(WaitForTransfer(NeverOnItsOwn), TTransferWait::Stopping);
    EXPECT_FALSE(CommandSleep(NeverOnItsOwn));
    BeginProcedure();
    EXPECT_EQ(WaitForTransfer(20ms), TTransferWait::TimedOut);
    EXPECT_TRUE(CommandSleep(1ms));
}

// A fixed pause lasts its whole length unless the program stops or the procedure is aborted.
TEST_F(CommandWaitTest, APauseIsCutShortOnlyByStopping)
{
    const struct {
        const char* Name;
        std::function<void()> Happens;
    } cases[] = {
        { "the program stops", [] { CancelCommands(); } },
        { "the device was lost", [] { AbortProcedure(); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Reset();
        auto sleeper = std::async(std::launch::async, [] { return CommandSleep(NeverOnItsOwn); });
        // The answers the pause does not wait for leave it sleeping.
        TransferResult = TRANSFER_DONE;
        PingAcknowledged = true;
        c.Happens();
        ASSERT_EQ(sleeper.wait_for(Generous), std::future_status::ready) << "not woken";
        EXPECT_FALSE(sleeper.get());
    }
    Reset();
    const auto start = std::chrono::steady_clock::now();
    auto sleeper = std::async(std::launch::async, [] { return CommandSleep(30ms); });
    TransferResult = TRANSFER_DONE;
    EXPECT_TRUE(sleeper.get());
    EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms) << "a pause cut short";
}

// The procedures' own waits: true when the condition came, false at the deadline or when
// stopping, even if the condition came with it.
TEST_F(CommandWaitTest, AConditionWaitSaysWhetherItsConditionCame)
{
    auto waiter = std::async(std::launch::async,
        [] { return CommandWaitFor([] { return PingAcknowledged.load(); }, NeverOnItsOwn); });
    PingAcknowledged = true;
    ASSERT_EQ(waiter.wait_for(Generous), std::future_status::ready) << "not woken";
    EXPECT_TRUE(waiter.get());

    PingAcknowledged = false;
    EXPECT_FALSE(CommandWaitFor([] { return PingAcknowledged.load(); }, 10ms));

    PingAcknowledged = true;
    CancelCommands();
    EXPECT_FALSE(CommandWaitFor([] { return PingAcknowledged.load(); }, NeverOnItsOwn));
}

} // namespace
