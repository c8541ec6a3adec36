// SPDX-License-Identifier: GPL-3.0-or-later
// Keeps the virtual microscope to the speed of the real line: a token bucket that lets bytes
// out no faster than the line carries them. Pure arithmetic over the times it is given.
#pragma once

#include <chrono>
#include <cstddef>

// 115200 bit/s with 8N1 framing: ten bits on the wire per byte.
inline constexpr double LineBytesPerSecond = 11520;

class TLinePacer {
public:
    using Clock = std::chrono::steady_clock;

    // burst: bytes that may go at once after a pause; enough for one loop of the transport, or
    // the cap on saved-up credit would lower the rate.
    explicit TLinePacer(double bytesPerSecond = LineBytesPerSecond, std::size_t burst = 256);

    // Bytes that may be sent at now, at most burst. Times must not go backwards.
    std::size_t Allowance(Clock::time_point now);
    // Records bytes handed to the line (no more than the last allowance).
    void Spend(std::size_t bytes);

private:
    double rate_;
    double burst_;
    double credit_;
    bool started_ = false;
    Clock::time_point last_ {};
};
