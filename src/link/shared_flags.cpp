// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/shared_flags.h"

void TFlagWaiters::Notify()
{
    // Empty hold: it only orders this wake-up after a waiter's look at its condition.
    {
        std::lock_guard guard(lock_);
    }
    changed_.notify_all();
}

bool TFlagWaiters::WaitFor(
    const std::function<bool()>& ready, std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock guard(lock_);
    return changed_.wait_until(guard, deadline, ready);
}
