// SPDX-License-Identifier: GPL-3.0-or-later
#include "line_pacer.h"

#include <algorithm>

// Credit starts full, so the first Allowance may let a whole burst out at once.
TLinePacer::TLinePacer(double bytesPerSecond, std::size_t burst)
    : rate_(bytesPerSecond)
    , burst_(double(burst))
    , credit_(double(burst))
{
}

std::size_t TLinePacer::Allowance(Clock::time_point now)
{
    if (started_) {
        const double elapsed = std::chrono::duration<double>(now - last_).count();
        // Credit refills at rate per second, capped at burst: 10 ms at 11520 bytes/s adds 115.2
        // bytes.
        credit_ = std::min(burst_, credit_ + std::max(elapsed, 0.0) * rate_);
    }
    started_ = true;
    last_ = now;
    return credit_ > 0 ? static_cast<std::size_t>(credit_) : 0;
}

void TLinePacer::Spend(std::size_t bytes)
{
    credit_ -= double(bytes);
}
