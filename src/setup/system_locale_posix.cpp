// SPDX-License-Identifier: GPL-3.0-or-later
#include "setup/system_locale.h"

#include <cstdlib>

namespace setup {

std::string SystemLanguageId()
{
    // The order in which the C library itself decides the language of messages.
    for (const char* variable : { "LC_ALL", "LC_MESSAGES", "LANG" }) {
        const char* value = std::getenv(variable);
        if (value && *value)
            return LanguageIdFromLocaleName(value);
    }
    return LanguageIdFromLocaleName("C");
}

} // namespace setup
