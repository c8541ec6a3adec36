// SPDX-License-Identifier: GPL-3.0-or-later
// Keeps what the program notes for its log while a test runs: installed as the process's trace
// listener for the life of the object.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/trace.h"

class TRecordingTrace : public platform::TTraceListener {
public:
    explicit TRecordingTrace(platform::TTraceArea area)
        : area_(area)
    {
        platform::SetTraceListener(this);
    }
    ~TRecordingTrace() override { platform::SetTraceListener(nullptr); }
    TRecordingTrace(const TRecordingTrace&) = delete;
    TRecordingTrace& operator=(const TRecordingTrace&) = delete;

    void Note(platform::TTraceArea area, std::string_view text) override
    {
        std::lock_guard guard(lock_);
        if (area == area_)
            notes_.emplace_back(text);
    }
    std::vector<std::string> Notes() const
    {
        std::lock_guard guard(lock_);
        return notes_;
    }
    // A note that contains part.
    bool Has(std::string_view part) const
    {
        for (const std::string& note : Notes())
            if (note.find(part) != std::string::npos)
                return true;
        return false;
    }

private:
    const platform::TTraceArea area_;
    mutable std::mutex lock_;
    std::vector<std::string> notes_;
};
