// SPDX-License-Identifier: GPL-3.0-or-later
// A worker thread with the classic create-suspended / Resume / Suspend life cycle, over
// std::thread so that ThreadSanitizer sees all of its synchronisation.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

class TThread {
public:
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;
    // Subclasses call Stop() in their own destructor, so Execute never runs on a half-destroyed
    // object; this one only joins as a last resort.
    virtual ~TThread();

    // Builds a thread object and, unless createSuspended, starts it at once. The thread cannot
    // start inside the constructor: Execute is virtual.
    template <class Thread, class... Args>
    static std::unique_ptr<Thread> Create(bool createSuspended, Args&&... args)
    {
        auto thread = std::make_unique<Thread>(std::forward<Args>(args)...);
        if (!createSuspended)
            thread->Resume();
        return thread;
    }

    // Starts a thread that was never started, or wakes it from Suspend. A Resume that finds the
    // thread running is remembered, so the next Suspend returns at once: a wake-up is never lost.
    void Resume();

    // Asks Execute to end, wakes it wherever it waits, and joins. Safe to call more than once.
    void Stop();

    bool Terminated() const { return terminated_.load(std::memory_order_acquire); }
    // True while the thread waits in Suspend (or was never started) and no Resume has come since.
    bool Suspended() const { return suspended_.load(std::memory_order_acquire); }
    const std::string& Name() const { return name_; }

protected:
    // wakeToStop, when given, is called by Stop once Terminated() holds and before the join, for
    // a thread that also waits on something of its own.
    explicit TThread(std::string name, std::function<void()> wakeToStop = {});

    virtual void Execute() = 0;

    // Called from Execute only: waits until Resume or Stop.
    void Suspend();

    // Sleeps for ms milliseconds, or less when Stop is called. False when stopped.
    bool SleepFor(int ms);

private:
    void Run();

    std::string name_;
    std::function<void()> wakeToStop_;
    std::thread thread_;
    std::mutex lock_; // guards started_, resumeRequested_, and the waits below
    std::condition_variable wake_;
    bool started_ = false;
    bool resumeRequested_ = false;
    std::atomic<bool> suspended_ { true };
    std::atomic<bool> terminated_ { false };
};
