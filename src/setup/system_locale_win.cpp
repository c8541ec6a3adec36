// SPDX-License-Identifier: GPL-3.0-or-later
#include "setup/system_locale.h"

#include <array>
#include <cstdio>
#include <windows.h>

namespace setup {

std::string SystemLanguageId()
{
    // The system default, not the user's: the installation medium follows the installed Windows.
    std::array<char, 8> text {};
    std::snprintf(
        text.data(), text.size(), "%04x", static_cast<unsigned>(GetSystemDefaultLangID()));
    return text.data();
}

} // namespace setup
