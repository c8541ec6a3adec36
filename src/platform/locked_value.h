// SPDX-License-Identifier: GPL-3.0-or-later
// A value one thread sets and others read whole (a folder, a set of timings, a shared
// snapshot): each read is a copy taken under the value's own lock, so none sees half a write.
#pragma once

#include <mutex>
#include <utility>

namespace platform {

template <typename T> class TLockedValue {
public:
    TLockedValue() = default;
    explicit TLockedValue(T value)
        : value_(std::move(value))
    {
    }
    TLockedValue(const TLockedValue&) = delete;
    TLockedValue& operator=(const TLockedValue&) = delete;

    void Set(T value)
    {
        std::lock_guard guard(lock_);
        value_ = std::move(value);
    }
    T Get() const
    {
        std::lock_guard guard(lock_);
        return value_;
    }

private:
    mutable std::mutex lock_;
    T value_ {};
};

} // namespace platform
