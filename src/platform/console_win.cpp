// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/console.h"

#include <atomic>

#include <io.h>
#include <windows.h>

namespace {

// Raised by the console's handler thread; a flag of the whole process (a command line is one
// process with one microscope).
std::atomic<bool> Interrupt { false };

BOOL WINAPI RaiseInterrupt(DWORD)
{
    Interrupt.store(true);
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
    return Interrupt.load();
}

} // namespace platform
