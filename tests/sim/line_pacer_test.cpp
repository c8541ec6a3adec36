// SPDX-License-Identifier: GPL-3.0-or-later
// The pacer's schedule as pure arithmetic: no clock is read and nothing sleeps.
#include "line_pacer.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Clock = TLinePacer::Clock;

TEST(LinePacer, NeverAheadOfTheLineAndNeverFarBehind)
{
    // Irregular wake-ups, as a transport thread has; every allowance is spent at once.
    struct Case {
        const char* Name;
        std::size_t Burst;
    } const cases[] = { { "default burst", 256 }, { "small burst", 16 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TLinePacer pacer(LineBytesPerSecond, c.Burst);
        const Clock::time_point start {};
        Clock::time_point now = start;
        double sent = 0;
        unsigned seed = 7;
        while (now - start < 3s) {
            const std::size_t allowed = pacer.Allowance(now);
            pacer.Spend(allowed);
            sent += double(allowed);
            const double elapsed = std::chrono::duration<double>(now - start).count();
            ASSERT_LE(sent, c.Burst + elapsed * LineBytesPerSecond) << "at " << elapsed << " s";
            seed = seed * 1103515245 + 12345;
            // Steps shorter than the burst lasts, so the cap never throws credit away.
            now += std::chrono::microseconds(100 + (seed >> 16) % 1000);
        }
        const double elapsed = std::chrono::duration<double>(now - start).count();
        EXPECT_GE(sent, elapsed * LineBytesPerSecond - c.Burst - 1) << "the line must stay busy";
    }
}

TEST(LinePacer, APauseSavesUpNoMoreThanTheBurst)
{
    TLinePacer pacer(LineBytesPerSecond, 256);
    const Clock::time_point start {};
    EXPECT_EQ(pacer.Allowance(start), 256u);
    pacer.Spend(256);
    EXPECT_EQ(pacer.Allowance(start), 0u);
    // 10 ms of line is 115 bytes.
    EXPECT_EQ(pacer.Allowance(start + 10ms), 115u);
    pacer.Spend(100);
    EXPECT_EQ(pacer.Allowance(start + 10ms), 15u) << "unspent credit stays";
    EXPECT_EQ(pacer.Allowance(start + 10s), 256u);
    // A transfer of 11520 bytes after the burst takes a second of line time at least.
    pacer.Spend(256);
    std::size_t total = 0;
    Clock::time_point now = start + 10s;
    while (total < 11520) {
        now += 1ms;
        const std::size_t allowed = pacer.Allowance(now);
        pacer.Spend(allowed);
        total += allowed;
    }
    EXPECT_GE(now - (start + 10s), 999ms);
}

} // namespace
