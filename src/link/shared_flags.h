// SPDX-License-Identifier: GPL-3.0-or-later
// Flags and results that one microscope's threads hand each other, and the way a thread waits for
// them. Each is read outside any lock, so each is atomic; every change of one wakes whoever waits
// on its owner, so a waiting thread learns of an answer the moment it arrives instead of at its
// next poll.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

// The waits on one owner's flags.
class TFlagWaiters {
public:
    TFlagWaiters() = default;
    TFlagWaiters(const TFlagWaiters&) = delete;
    TFlagWaiters& operator=(const TFlagWaiters&) = delete;

    // Wakes every WaitFor now, so it looks at its condition again. Whatever changes state that a
    // wait's condition reads (and is no TSignalledFlag) calls it after the change.
    void Notify();

    // Waits until ready() holds or deadline passes, whichever is first; ready() is looked at
    // again after every change and once at the deadline. The result is ready()'s last answer.
    bool WaitFor(
        const std::function<bool()>& ready, std::chrono::steady_clock::time_point deadline);

private:
    // Taken by a waiter while it looks at its condition and by a notifier before it wakes: a
    // change made just after the look cannot slip past the waiter before it sleeps.
    std::mutex lock_;
    std::condition_variable changed_;
};

// An atomic value whose every store wakes the waiters of its owner. Reads and writes are written
// as for std::atomic (Flag = v, Flag.load(), plain reads).
template <class T> class TSignalledFlag {
public:
    TSignalledFlag(TFlagWaiters& waiters, T value) noexcept
        : waiters_(waiters)
        , value_(value)
    {
    }
    TSignalledFlag(const TSignalledFlag&) = delete;
    TSignalledFlag& operator=(const TSignalledFlag&) = delete;

    T load(std::memory_order order = std::memory_order_seq_cst) const noexcept
    {
        return value_.load(order);
    }
    operator T() const noexcept { return load(); }

    void store(T value, std::memory_order order = std::memory_order_seq_cst)
    {
        value_.store(value, order);
        waiters_.Notify();
    }
    T operator=(T value)
    {
        store(value);
        return value;
    }
    T exchange(T value)
    {
        const T old = value_.exchange(value);
        if (old != value)
            waiters_.Notify();
        return old;
    }
    bool compare_exchange_strong(T& expected, T desired)
    {
        const bool swapped = value_.compare_exchange_strong(expected, desired);
        if (swapped && expected != desired)
            waiters_.Notify();
        return swapped;
    }

private:
    TFlagWaiters& waiters_;
    std::atomic<T> value_;
};

enum : std::uint8_t {
    TRANSFER_WAITING = 0,
    TRANSFER_DONE = 1,
    TRANSFER_FAILED = 2,
};

// The picture number a download is waiting for, or AnyPicture. Only that picture's arrival ends
// the wait, so a late answer to an earlier request cannot stand in for the next picture.
inline constexpr std::uint32_t AnyPicture = 0xFFFFFFFF;
// A catalogue is awaited: no picture that arrives meanwhile (a live frame still on its way)
// ends the wait.
inline constexpr std::uint32_t NoPicture = 0xFFFFFFFE;
