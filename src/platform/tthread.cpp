// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/tthread.h"

#include "platform/thread_name.h"

TThread::TThread(std::string name, std::function<void()> wakeToStop)
    : name_(std::move(name))
    , wakeToStop_(std::move(wakeToStop))
{
}

TThread::~TThread()
{
    // Stop can run twice: after the first join, thread_ is no longer joinable, so a repeat only
    // flags and wakes.
    Stop();
}

void TThread::Resume()
{
    std::lock_guard guard(lock_);
    // Once stopped, Resume neither starts nor wakes the thread.
    if (terminated_.load())
        return;
    if (!started_) {
        started_ = true;
        suspended_.store(false, std::memory_order_release);
        thread_ = std::thread([this] { Run(); });
        return;
    }
    // When the thread is not inside Suspend, this flag stays set and the next Suspend's predicate
    // holds at once.
    resumeRequested_ = true;
    // Resumed from now on, not only once the thread has woken: a caller that asks right after
    // its Resume learns that the thread has work.
    suspended_.store(false, std::memory_order_release);
    wake_.notify_all();
}

void TThread::Stop()
{
    {
        std::lock_guard guard(lock_);
        // Setting it under the lock keeps a waiter from testing its predicate and then missing
        // this notify.
        terminated_.store(true, std::memory_order_release);
        wake_.notify_all();
    }
    if (wakeToStop_)
        wakeToStop_();
    // Stop called from Execute itself must not join its own thread, which would throw.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

void TThread::Suspend()
{
    std::unique_lock guard(lock_);
    suspended_.store(true, std::memory_order_release);
    wake_.wait(guard, [this] { return resumeRequested_ || terminated_.load(); });
    resumeRequested_ = false;
    suspended_.store(false, std::memory_order_release);
}

bool TThread::SleepFor(int ms)
{
    std::unique_lock guard(lock_);
    // The predicate is true only when stopped, so SleepFor(1000) with Stop at 50 ms returns false
    // at about 50 ms.
    return !wake_.wait_for(
        guard, std::chrono::milliseconds(ms), [this] { return terminated_.load(); });
}

void TThread::Run()
{
    platform::SetCurrentThreadName(name_.c_str());
    Execute();
    // Once Execute has returned, Suspended reports true again.
    suspended_.store(true, std::memory_order_release);
}
