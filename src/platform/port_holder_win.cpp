// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/port_holder.h"

namespace platform {

// Windows says only that a port is in use, not by whom.
std::vector<TPortHolder> PortHolders(const std::string&)
{
    return {};
}

} // namespace platform
