// SPDX-License-Identifier: GPL-3.0-or-later
// Waiting on a condition with a generous deadline, never a fixed sleep.
#pragma once

#include <chrono>
#include <thread>

inline constexpr auto GenerousDeadline = std::chrono::seconds(10);

// Polls condition until it holds or timeout passes; the result is the last poll's.
template <class Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds timeout = GenerousDeadline)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
