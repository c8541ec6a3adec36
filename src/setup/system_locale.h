// SPDX-License-Identifier: GPL-3.0-or-later
// The system's default locale as a Windows language identifier: the one thing about the system
// that decides the launcher's language.
#pragma once

#include <string>
#include <string_view>

namespace setup {

// Four lower-case hexadecimal digits, "0411" for Japanese (Japan).
std::string SystemLanguageId();

// "ja_JP.UTF-8" -> "0411": the identifier Windows gives the same language and country. "C" and
// "POSIX" count as English (United States); an unknown name gives the empty text.
std::string LanguageIdFromLocaleName(std::string_view localeName);

} // namespace setup
