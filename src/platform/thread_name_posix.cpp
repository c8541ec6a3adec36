// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/thread_name.h"

#include <algorithm>
#include <cstring>
#include <pthread.h>
#include <string>

namespace platform {

void SetCurrentThreadName(const char* name)
{
    // Linux keeps at most 15 characters and a terminator.
    const std::string shortName(name, std::min<std::size_t>(std::strlen(name), 15));
    pthread_setname_np(pthread_self(), shortName.c_str());
}

} // namespace platform
