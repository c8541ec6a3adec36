// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/trace.h"

#include <atomic>

namespace platform {

namespace {

// Set once at start and cleared at the end, while the threads that note are stopped.
std::atomic<TTraceListener*> Listener { nullptr };

} // namespace

void SetTraceListener(TTraceListener* listener)
{
    Listener.store(listener);
}

void Trace(TTraceArea area, std::string_view text)
{
    if (TTraceListener* listener = Listener.load(std::memory_order_acquire))
        listener->Note(area, text);
}

} // namespace platform
