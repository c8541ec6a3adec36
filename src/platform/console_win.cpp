// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/console.h"

#include <atomic>

#include <io.h>
#include <windows.h>

namespace {

// Raised by the console's handler thread; a flag of the whole process (a command line is one
// process with one microscope).
std::atomic<unsigned> Interrupts { 0 };

BOOL WINAPI RaiseInterrupt(DWORD)
{
    Interrupts.fetch_add(1);
    // Handled: the program ends on its own once its threads have stopped.
    return TRUE;
}

} // namespace

namespace platform {

bool IsTerminal(std::FILE* stream)
{
    return ::_isatty(::_fileno(stream)) != 0;
}

void InstallInterruptHandlers()
{
    ::SetConsoleCtrlHandler(RaiseInterrupt, TRUE);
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
