// SPDX-License-Identifier: GPL-3.0-or-later
// Which programs hold a serial port open, so a port that is busy can be explained to the user.
// One .cpp per OS.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct TPortHolder {
    long pid = 0;
    // The program's name as the system gives it; empty when it does not.
    std::string name;
};

// The processes that have the device at path open, as far as this user may see; empty when the
// system does not tell (Windows, or processes of other users).
std::vector<TPortHolder> PortHolders(const std::string& path);

} // namespace platform
