// Flags and results the receive thread exchanges with the command and UI threads. Each is read
// outside any lock, so each is atomic; the catalogue records have a lock of their own. Every
// change of a flag wakes whoever waits in WaitForFlags, so a waiting thread learns of an answer
// the moment it arrives instead of at its next poll.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>

#include "link/protocol.h"

// Wakes every WaitForFlags now, so it looks at its condition again. Whatever changes state that a
// wait's condition reads (and is no TSignalledFlag) calls it after the change.
void NotifyFlagWaiters();

// Waits until ready() holds or deadline passes, whichever is first; ready() is looked at again
// after every flag change and once at the deadline. The result is ready()'s last answer.
bool WaitForFlags(
    const std::function<bool()>& ready, std::chrono::steady_clock::time_point deadline);

// An atomic value whose every store wakes the WaitForFlags waiters. Reads and writes are written
// as for std::atomic (Flag = v, Flag.load(), plain reads), so no user has to change.
template <class T> class TSignalledFlag {
public:
    constexpr TSignalledFlag(T value) noexcept
        : value_(value)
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
        NotifyFlagWaiters();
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
            NotifyFlagWaiters();
        return old;
    }
    bool compare_exchange_strong(T& expected, T desired)
    {
        const bool swapped = value_.compare_exchange_strong(expected, desired);
        if (swapped && expected != desired)
            NotifyFlagWaiters();
        return swapped;
    }

private:
    std::atomic<T> value_;
};

enum : std::uint8_t {
    TRANSFER_WAITING = 0,
    TRANSFER_DONE = 1,
    TRANSFER_FAILED = 2,
};

extern TSignalledFlag<bool> PingAcknowledged;
extern TSignalledFlag<std::uint8_t> TransferResult;
extern TSignalledFlag<bool> DeviceMemoryFull;
// An upload is under way: the only time the device says its memory is full. At any other time
// such a message is a false header inside a frame joined in the middle, and is dropped.
extern TSignalledFlag<bool> UploadUnderWay;
extern TSignalledFlag<bool> ShowFrames;
extern TSignalledFlag<bool> StoreFrames;
extern TSignalledFlag<bool> StoreNextFrame;
extern TSignalledFlag<std::uint16_t> SnapshotNumber;

// The picture number a download is waiting for, or AnyPicture. Only that picture's arrival ends
// the wait, so a late answer to an earlier request cannot stand in for the next picture.
inline constexpr std::uint32_t AnyPicture = 0xFFFFFFFF;
// A catalogue is awaited: no picture that arrives meanwhile (a live frame still on its way)
// ends the wait.
inline constexpr std::uint32_t NoPicture = 0xFFFFFFFE;
extern TSignalledFlag<std::uint32_t> AwaitedPicture;

// The last catalogue received. CatalogueCount never exceeds the entries stored.
extern TSignalledFlag<std::uint16_t> CatalogueCount;
extern std::array<CATALOGUE_ENTRY, CATALOGUE_MAX_ENTRIES> CatalogueEntries;
extern std::mutex CatalogueLock; // guards CatalogueEntries

// Puts every flag back to its start value (program start; tests).
void ResetSharedFlags();
