// Waiting on the shared flags: a change wakes the waiter at once, a wait without one lasts until
// its deadline, and every way a flag can change counts as a change.
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "link/serial_port.h"
#include "link/shared_flags.h"

namespace {

using namespace std::chrono_literals;

// Well beyond Generous: a wait that ends within Generous was woken, not timed out. Not longer,
// so a waiter that is never woken ends the test as a failure instead of a hang.
constexpr auto NeverOnItsOwn = std::chrono::seconds(30);
// How long the test itself gives a woken waiter to return.
constexpr auto Generous = 10s;

struct WAKE_CASE {
    const char* Name;
    std::function<bool()> Ready;
    std::function<void()> Change;
};

class FlagWaitTest : public testing::Test {
protected:
    void SetUp() override { ResetSharedFlags(); }
    void TearDown() override
    {
        ResetSharedFlags();
        PortOpen = false;
        PortGone = false;
    }
};

// Every flag the receive thread sets, and each way of writing one, ends a wait whose condition
// reads it, long before the wait's own deadline.
TEST_F(FlagWaitTest, EachChangeWakesTheWaiterAtOnce)
{
    const WAKE_CASE cases[] = {
        { "PingAcknowledged stored", [] { return PingAcknowledged.load(); },
            [] { PingAcknowledged = true; } },
        { "TransferResult done", [] { return TransferResult.load() == TRANSFER_DONE; },
            [] { TransferResult = TRANSFER_DONE; } },
        { "TransferResult failed", [] { return TransferResult.load() == TRANSFER_FAILED; },
            [] { TransferResult.store(TRANSFER_FAILED); } },
        { "DeviceMemoryFull exchanged", [] { return DeviceMemoryFull.load(); },
            [] { DeviceMemoryFull.exchange(true); } },
        { "CatalogueCount", [] { return CatalogueCount.load() == 2; }, [] { CatalogueCount = 2; } },
        { "AwaitedPicture compared and exchanged", [] { return AwaitedPicture.load() == 5; },
            [] {
                std::uint32_t any = AnyPicture;
                AwaitedPicture.compare_exchange_strong(any, 5);
            } },
        { "PortOpen", [] { return PortOpen.load(); }, [] { PortOpen = true; } },
        { "PortGone", [] { return PortGone.load(); }, [] { PortGone.store(true); } },
    };
    for (const WAKE_CASE& c : cases) {
        SCOPED_TRACE(c.Name);
        ResetSharedFlags();
        TransferResult = TRANSFER_WAITING;
        PortOpen = false;
        PortGone = false;
        ASSERT_FALSE(c.Ready());
        std::promise<void> waiting;
        auto waiter = std::async(std::launch::async, [&] {
            waiting.set_value();
            return WaitForFlags(c.Ready, std::chrono::steady_clock::now() + NeverOnItsOwn);
        });
        waiting.get_future().wait();
        // Whether the change comes before or after the waiter sleeps, it is never missed.
        c.Change();
        ASSERT_EQ(waiter.wait_for(Generous), std::future_status::ready) << "not woken";
        EXPECT_TRUE(waiter.get());
    }
}

// A change the condition does not care about wakes the waiter, which goes back to waiting.
TEST_F(FlagWaitTest, AnUnrelatedChangeDoesNotEndTheWait)
{
    TransferResult = TRANSFER_WAITING;
    const auto deadline = std::chrono::steady_clock::now() + 300ms;
    auto waiter = std::async(std::launch::async, [deadline] {
        return WaitForFlags([] { return TransferResult.load() != TRANSFER_WAITING; }, deadline);
    });
    PingAcknowledged = true;
    ShowFrames = true;
    ASSERT_EQ(waiter.wait_for(Generous), std::future_status::ready);
    EXPECT_FALSE(waiter.get());
    EXPECT_GE(std::chrono::steady_clock::now(), deadline) << "ended before its deadline";
}

TEST_F(FlagWaitTest, WithoutAChangeTheWaitEndsAtItsDeadline)
{
    TransferResult = TRANSFER_WAITING;
    for (const auto wait : { 0ms, 1ms, 50ms }) {
        SCOPED_TRACE(wait.count());
        const auto deadline = std::chrono::steady_clock::now() + wait;
        EXPECT_FALSE(
            WaitForFlags([] { return TransferResult.load() != TRANSFER_WAITING; }, deadline));
        EXPECT_GE(std::chrono::steady_clock::now(), deadline);
    }
}

TEST_F(FlagWaitTest, AConditionThatHoldsAlreadyNeedsNoChange)
{
    TransferResult = TRANSFER_DONE;
    EXPECT_TRUE(WaitForFlags([] { return TransferResult.load() == TRANSFER_DONE; },
        std::chrono::steady_clock::now() + NeverOnItsOwn));
}

// The flags still read and write as plain atomics do.
TEST_F(FlagWaitTest, ReadsAndWritesAsAnAtomic)
{
    TSignalledFlag<std::uint16_t> flag { 7 };
    EXPECT_EQ(flag.load(), 7);
    EXPECT_EQ(flag = 9, 9);
    EXPECT_EQ(std::uint16_t(flag), 9);
    EXPECT_EQ(flag.exchange(3), 9);
    std::uint16_t expected = 4;
    EXPECT_FALSE(flag.compare_exchange_strong(expected, 5));
    EXPECT_EQ(expected, 3) << "the value found";
    EXPECT_TRUE(flag.compare_exchange_strong(expected, 5));
    EXPECT_EQ(flag.load(), 5);
}

} // namespace
