// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace platform {

// Names the calling thread for debuggers and tools such as top and gdb.
void SetCurrentThreadName(const char* name);

} // namespace platform
