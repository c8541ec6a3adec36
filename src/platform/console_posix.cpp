// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/console.h"

#include <atomic>
#include <csignal>

#include <unistd.h>

namespace {

// The one thing a signal handler may touch: a flag of the whole process (a command line is one
// process with one microscope).
std::atomic<unsigned> Interrupts { 0 };
static_assert(std::atomic<unsigned>::is_always_lock_free);

extern "C" void RaiseInterrupt(int)
{
    Interrupts.fetch_add(1);
}

} // namespace

namespace platform {

bool IsTerminal(std::FILE* stream)
{
    return ::isatty(::fileno(stream)) == 1;
}

void InstallInterruptHandlers()
{
    struct sigaction action = {};
    action.sa_handler = RaiseInterrupt;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a read from the terminal returns.
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool InterruptRequested()
{
    return Interrupts.load() > 0;
}

unsigned InterruptCount()
{
    return Interrupts.load();
}

} // namespace platform
