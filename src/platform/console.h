// SPDX-License-Identifier: GPL-3.0-or-later
// The terminal a command-line program runs in: whether a standard stream is one, and Ctrl-C.
// One .cpp per OS.
#pragma once

#include <cstdio>

namespace platform {

// stream is stdin, stdout or stderr.
bool IsTerminal(std::FILE* stream);

// Ctrl-C (and SIGTERM, or the console closing on Windows) only raise a flag, which the
// program's waits look at, so it can stop its threads and close its port before it ends. A read
// from the terminal that it interrupts returns.
void InstallInterruptHandlers();
bool InterruptRequested();
// How many times so far: a second Ctrl-C can cut short what the first asked to end gently.
unsigned InterruptCount();

} // namespace platform
