// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system_environment.h"

#include <cstdlib>
#include <initializer_list>

namespace platform {

namespace {

const char* FirstSet(std::initializer_list<const char*> variables)
{
    for (const char* variable : variables) {
        const char* value = std::getenv(variable);
        if (value && *value)
            return value;
    }
    return nullptr;
}

} // namespace

std::string SystemLanguageId()
{
    // The order in which the C library itself decides the language of messages.
    const char* locale = FirstSet({ "LC_ALL", "LC_MESSAGES", "LANG" });
    return LanguageIdFromLocaleName(locale ? locale : "C");
}

std::string UserProfileFolder()
{
    const char* folder = FirstSet({ "USERPROFILE", "HOME" });
    return folder ? folder : "";
}

std::string UserStateFolder()
{
    // An XDG_STATE_HOME that is not absolute is to be ignored, as the XDG rules say.
    if (const char* state = FirstSet({ "XDG_STATE_HOME" }); state && state[0] == '/')
        return state;
    const char* home = FirstSet({ "HOME" });
    return home ? std::string(home) + "/.local/state" : "";
}

} // namespace platform
