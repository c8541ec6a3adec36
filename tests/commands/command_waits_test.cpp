// SPDX-License-Identifier: GPL-3.0-or-later
// How a procedure waits for the device: it wakes the moment the receive thread's verdict is in,
// the program stops, the procedure is aborted or the port closes, and otherwise waits until its
// deadline.
#include <chrono>
#include <functional>
#include <future>

#include <gtest/gtest.h>

#include "commands/command_state.h"
#include "link/link_state.h"

namespace {

using namespace std::chrono_literals;

// Well beyond Generous: a wait that ends within Generous was woken, not timed out. Not longer,
// so a waiter that is never woken ends the test as a failure instead of a hang.
constexpr auto NeverOnItsOwn = std::chrono::seconds(30);
constexpr auto Generous = 10s;

// A microscope's link and command state, without its threads.
struct TWaitingParts {
    TLinkState Link;
    TCommandState State { Link };
};

class CommandWaitTest : public testing::Test {
protected:
    // New state, as a new microscope has.
    void Fresh() { parts_ = std::make_unique<TWaitingParts>(); }
    // A request is out on an open port and its answer awaited.
    void Awaiting()
    {
        Fresh();
        Link().PortOpen = true;
        Link().TransferResult = TRANSFER_WAITING;
    }
    TLinkState& Link() { return parts_->Link; }
    TCommandState& State() { return parts_->State; }

private:
    std::unique_ptr<TWaitingParts> parts_ = std::make_unique<TWaitingParts>();
};

struct WAKE_CASE {
    const char* Name;
    std::function<void()> Happens;
    TTransferWait Expected;
};

TEST_F(CommandWaitTest, TheTransferWaitEndsTheMomentSomethingHappens)
{
    const WAKE_CASE cases[] = {
        { "the picture arrived", [this] { Link().TransferResult = TRANSFER_DONE; },
            TTransferWait::Arrived },
        { "its payload stalled", [this] { Link().TransferResult = TRANSFER_FAILED; },
            TTransferWait::Arrived },
        { "the program stops", [this] { State().CancelCommands(); }, TTransferWait::Stopping },
        { "the device was lost", [this] { State().AbortProcedure(); }, TTransferWait::Stopping },
        { "the port was closed", [this] { Link().PortOpen = false; }, TTransferWait::Stopping },
    };
    for (const WAKE_CASE& c : cases) {
        SCOPED_TRACE(c.Name);
        Awaiting();
        auto waiter = std::async(
            std::launch::async, [this] { return State().WaitForTransfer(NeverOnItsOwn); });
        c.Happens();
        ASSERT_EQ(waiter.wait_for(Generous), std::future_status::ready) << "not woken";
        EXPECT_EQ(waiter.get(), c.Expected);
    }
}

TEST_F(CommandWaitTest, WithoutAnAnswerTheTransferWaitTimesOutAtItsDeadline)
{
    Awaiting();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(State().WaitForTransfer(30ms), TTransferWait::TimedOut);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms) << "ended before its deadline";
    // Nothing can answer on a closed port: no wait at all.
    Link().PortOpen = false;
    EXPECT_EQ(State().WaitForTransfer(NeverOnItsOwn), TTransferWait::Stopping);
}

// An abort is meant for the procedure that ran when the device went; the next one waits again.
TEST_F(CommandWaitTest, AnAbortEndsOnlyTheProcedureItWasMeantFor)
{
    Awaiting();
    State().AbortProcedure();
    EXPECT_EQ(State().WaitForTransfer(NeverOnItsOwn), TTransferWait::Stopping);
    EXPECT_FALSE(State().CommandSleep(NeverOnItsOwn));
    State().BeginProcedure();
    EXPECT_EQ(State().WaitForTransfer(20ms), TTransferWait::TimedOut);
    EXPECT_TRUE(State().CommandSleep(1ms));
}

// A fixed pause lasts its whole length unless the program stops or the procedure is aborted.
TEST_F(CommandWaitTest, APauseIsCutShortOnlyByStopping)
{
    const struct {
        const char* Name;
        std::function<void()> Happens;
    } cases[] = {
        { "the program stops", [this] { State().CancelCommands(); } },
        { "the device was lost", [this] { State().AbortProcedure(); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Fresh();
        auto sleeper = std::async(
            std::launch::async, [this] { return State().CommandSleep(NeverOnItsOwn); });
        // The answers the pause does not wait for leave it sleeping.
        Link().TransferResult = TRANSFER_DONE;
        Link().PingAcknowledged = true;
        c.Happens();
        ASSERT_EQ(sleeper.wait_for(Generous), std::future_status::ready) << "not woken";
        EXPECT_FALSE(sleeper.get());
    }
    Fresh();
    const auto start = std::chrono::steady_clock::now();
    auto sleeper = std::async(std::launch::async, [this] { return State().CommandSleep(30ms); });
    Link().TransferResult = TRANSFER_DONE;
    EXPECT_TRUE(sleeper.get());
    EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms) << "a pause cut short";
}

// The procedures' own waits: true when the condition came, false at the deadline or when
// stopping, even if the condition came with it.
TEST_F(CommandWaitTest, AConditionWaitSaysWhetherItsConditionCame)
{
    auto waiter = std::async(std::launch::async, [this] {
        return State().CommandWaitFor(
            [this] { return Link().PingAcknowledged.load(); }, NeverOnItsOwn);
    });
    Link().PingAcknowledged = true;
    ASSERT_EQ(waiter.wait_for(Generous), std::future_status::ready) << "not woken";
    EXPECT_TRUE(waiter.get());

    Link().PingAcknowledged = false;
    EXPECT_FALSE(State().CommandWaitFor([this] { return Link().PingAcknowledged.load(); }, 10ms));

    Link().PingAcknowledged = true;
    State().CancelCommands();
    EXPECT_FALSE(
        State().CommandWaitFor([this] { return Link().PingAcknowledged.load(); }, NeverOnItsOwn));
}

} // namespace
