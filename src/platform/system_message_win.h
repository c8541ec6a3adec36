// SPDX-License-Identifier: GPL-3.0-or-later
// The system's own words for a Windows error code, for the platform's Windows .cpp files.
#pragma once

#include <windows.h>

#include <string>

namespace platform {

// In the user's language, as UTF-8, without the line end the system adds.
std::string SystemMessage(DWORD error);

} // namespace platform
