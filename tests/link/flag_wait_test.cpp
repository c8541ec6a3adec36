// SPDX-License-Identifier: GPL-3.0-or-later
// Waiting on a link's flags: a change wakes the waiter at once, a wait without one lasts until its
// deadline, every way a flag can change counts as a change, and another link's changes do not.
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "link/link_state.h"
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
    std::function<bool(TLinkState&)> Ready;
    std::function<void(TLinkState&)> Change;
};

class FlagWaitTest : public testing::Test {
protected:
    TLinkState link;
};

// Every flag the receive thread sets, and each way of writing one, ends a wait whose condition
// reads it, long before the wait's own deadline.
TEST_F(FlagWaitTest, EachChangeWakesTheWaiterAtOnce)
{
    const WAKE_CASE cases[] = {
        { "PingAcknowledged stored", [](TLinkState& l) { return l.PingAcknowledged.load(); },
            [](TLinkState& l) { l.PingAcknowledged = true; } },
        { "TransferResult done",
            [](TLinkState& l) { return l.TransferResult.load() == TRANSFER_DONE; },
            [](TLinkState& l) { l.TransferResult = TRANSFER_DONE; } },
        { "TransferResult failed",
            [](TLinkState& l) { return l.TransferResult.load() == TRANSFER_FAILED; },
            [](TLinkState& l) { l.TransferResult.store(TRANSFER_FAILED); } },
        { "DeviceMemoryFull exchanged", [](TLinkState& l) { return l.DeviceMemoryFull.load(); },
            [](TLinkState& l) { l.DeviceMemoryFull.exchange(true); } },
        { "CatalogueCount", [](TLinkState& l) { return l.CatalogueCount.load() == 2; },
            [](TLinkState& l) { l.CatalogueCount = 2; } },
        { "AwaitedPicture compared and exchanged",
            [](TLinkState& l) { return l.AwaitedPicture.load() == 5; },
            [](TLinkState& l) {
                std::uint32_t any = AnyPicture;
                l.AwaitedPicture.compare_exchange_strong(any, 5);
            } },
        { "PortOpen", [](TLinkState& l) { return l.PortOpen.load(); },
            [](TLinkState& l) { l.PortOpen = true; } },
        { "PortGone", [](TLinkState& l) { return l.PortGone.load(); },
            [](TLinkState& l) { l.PortGone.store(true); } },
    };
    for (const WAKE_CASE& c : cases) {
        SCOPED_TRACE(c.Name);
        TLinkState fresh;
        fresh.TransferResult = TRANSFER_WAITING;
        ASSERT_FALSE(c.Ready(fresh));
        std::promise<void> waiting;
        auto waiter = std::async(std::launch::async, [&] {
            waiting.set_value();
            return fresh.WaitForFlags(
                [&] { return c.Ready(fresh); }, std::chrono::steady_clock::now() + NeverOnItsOwn);
        });
        waiting.get_future().wait();
        // Whether the change comes before or after the waiter sleeps, it is never missed.
        c.Change(fresh);
        ASSERT_EQ(waiter.wait_for(Generous), std::future_status::ready) << "not woken";
        EXPECT_TRUE(waiter.get());
    }
}

// A change the condition does not care about wakes the waiter, which goes back to waiting.
TEST_F(FlagWaitTest, AnUnrelatedChangeDoesNotEndTheWait)
{
    link.TransferResult = TRANSFER_WAITING;
    const auto deadline = std::chrono::steady_clock::now() + 300ms;
    auto waiter = std::async(std::launch::async, [this, deadline] {
        return link.WaitForFlags(
            [this] { return link.TransferResult.load() != TRANSFER_WAITING; }, deadline);
    });
    link.PingAcknowledged = true;
    link.ShowFrames = true;
    ASSERT_EQ(waiter.wait_for(Generous), std::future_status::ready);
    EXPECT_FALSE(waiter.get());
    EXPECT_GE(std::chrono::steady_clock::now(), deadline) << "ended before its deadline";
}

TEST_F(FlagWaitTest, WithoutAChangeTheWaitEndsAtItsDeadline)
{
    link.TransferResult = TRANSFER_WAITING;
    for (const auto wait : { 0ms, 1ms, 50ms }) {
        SCOPED_TRACE(wait.count());
        const auto deadline = std::chrono::steady_clock::now() + wait;
        EXPECT_FALSE(link.WaitForFlags(
            [this] { return link.TransferResult.load() != TRANSFER_WAITING; }, deadline));
        EXPECT_GE(std::chrono::steady_clock::now(), deadline);
    }
}

TEST_F(FlagWaitTest, AConditionThatHoldsAlreadyNeedsNoChange)
{
    link.TransferResult = TRANSFER_DONE;
    EXPECT_TRUE(link.WaitForFlags([this] { return link.TransferResult.load() == TRANSFER_DONE; },
        std::chrono::steady_clock::now() + NeverOnItsOwn));
}

// Each microscope's link wakes its own waiters: a wait on one link is not ended by another's
// change, however the same flag of the other changes.
TEST_F(FlagWaitTest, AnotherLinksChangeDoesNotEndTheWait)
{
    TLinkState other;
    link.TransferResult = TRANSFER_WAITING;
    other.TransferResult = TRANSFER_WAITING;
    const auto deadline = std::chrono::steady_clock::now() + 300ms;
    auto waiter = std::async(std::launch::async, [this, deadline] {
        return link.WaitForFlags(
            [this] { return link.TransferResult.load() != TRANSFER_WAITING; }, deadline);
    });
    other.TransferResult = TRANSFER_DONE;
    ASSERT_EQ(waiter.wait_for(Generous), std::future_status::ready);
    EXPECT_FALSE(waiter.get());
    EXPECT_EQ(int(link.TransferResult.load()), TRANSFER_WAITING);
}

// The flags still read and write as plain atomics do.
TEST_F(FlagWaitTest, ReadsAndWritesAsAnAtomic)
{
    TFlagWaiters waiters;
    TSignalledFlag<std::uint16_t> flag { waiters, 7 };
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
