// SPDX-License-Identifier: GPL-3.0-or-later
// What the program asks the operating system about its user: the system's language and the
// user's profile folder. One .cpp per OS; the locale-name table is shared.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The system default locale's Windows language identifier as four lower-case hexadecimal digits,
// "0411" for Japanese (Japan). On POSIX systems the locale is the first non-empty of LC_ALL,
// LC_MESSAGES and LANG; a locale with no known identifier gives the empty text.
std::string SystemLanguageId();

// "ja_JP.UTF-8" -> "0411": the identifier Windows gives the same language and country. The
// codeset and @modifier do not count; "C" and "POSIX" are English (United States); a country not
// in the table falls back to the language's main identifier; an unknown language, and Chinese
// without a country, give the empty text.
std::string LanguageIdFromLocaleName(std::string_view localeName);

// The user's profile folder as UTF-8: USERPROFILE, else HOME (the first one set and not empty);
// empty when neither is.
std::string UserProfileFolder();

// Where the user's programs keep state worth keeping between runs but not worth backing up, such
// as logs, as UTF-8: XDG_STATE_HOME, else the profile's .local/state (POSIX); LOCALAPPDATA
// (Windows). Empty when none is known.
std::string UserStateFolder();

} // namespace platform
