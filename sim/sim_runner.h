// SPDX-License-Identifier: GPL-3.0-or-later
// Connects a TMicroscopeModel to a TPty on a thread of its own: host bytes read from the pty
// master go into the model, the model's output goes back, paced to the real line unless fast.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "microscope_model.h"
#include "pty.h"

class TSimRunner {
public:
    // Called on the runner's thread as soon as the write() that took a live frame's last byte
    // has returned, with the frame's number and the time.
    using FrameSentHook = std::function<void(std::uint32_t number, SimClock::time_point sentAt)>;

    // Starts at once. Both model and pty must outlive the runner.
    TSimRunner(TMicroscopeModel& model, TPty& pty, bool fast, FrameSentHook onFrameSent = {});
    TSimRunner(const TSimRunner&) = delete;
    TSimRunner& operator=(const TSimRunner&) = delete;
    ~TSimRunner();

    // Ends the thread and joins; safe to call more than once.
    void Stop();
    // The cable has been pulled (the pty hung up).
    bool HungUp() const { return hungUp_.load(std::memory_order_acquire); }

private:
    void Run();

    TMicroscopeModel& model_;
    TPty& pty_;
    const bool fast_;
    const FrameSentHook onFrameSent_;
    std::atomic<bool> stop_ { false };
    std::atomic<bool> hungUp_ { false };
    std::thread thread_;
};
