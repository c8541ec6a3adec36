// SPDX-License-Identifier: GPL-3.0-or-later
#include "setup/system_locale.h"

#include <array>
#include <utility>

namespace setup {

namespace {

using LocaleEntry = std::pair<std::string_view, std::string_view>;

// Language and country first; a name with a country not listed falls back to its language.
constexpr std::array LanguageIds {
    LocaleEntry { "zh_TW", "0404" },
    LocaleEntry { "zh_CN", "0804" },
    LocaleEntry { "zh_HK", "0c04" },
    LocaleEntry { "zh_SG", "1004" },
    LocaleEntry { "zh_MO", "1404" },
    LocaleEntry { "ja_JP", "0411" },
    LocaleEntry { "ko_KR", "0412" },
    LocaleEntry { "tr_TR", "041f" },
    LocaleEntry { "ru_RU", "0419" },
    LocaleEntry { "en_US", "0409" },
    LocaleEntry { "en_GB", "0809" },
    LocaleEntry { "en_AU", "0c09" },
    LocaleEntry { "en_CA", "1009" },
    LocaleEntry { "de_DE", "0407" },
    LocaleEntry { "de_AT", "0c07" },
    LocaleEntry { "de_CH", "0807" },
    LocaleEntry { "fr_FR", "040c" },
    LocaleEntry { "fr_CA", "0c0c" },
    LocaleEntry { "es_ES", "0c0a" },
    LocaleEntry { "es_MX", "080a" },
    LocaleEntry { "it_IT", "0410" },
    LocaleEntry { "pt_BR", "0416" },
    LocaleEntry { "pt_PT", "0816" },
    LocaleEntry { "nl_NL", "0413" },
    LocaleEntry { "pl_PL", "0415" },
    LocaleEntry { "cs_CZ", "0405" },
    LocaleEntry { "sv_SE", "041d" },
    LocaleEntry { "uk_UA", "0422" },
    // Chinese alone names no script, so it has no entry and gives the empty text.
    LocaleEntry { "ja", "0411" },
    LocaleEntry { "ko", "0412" },
    LocaleEntry { "tr", "041f" },
    LocaleEntry { "ru", "0419" },
    LocaleEntry { "en", "0409" },
    LocaleEntry { "de", "0407" },
    LocaleEntry { "fr", "040c" },
    LocaleEntry { "es", "0c0a" },
    LocaleEntry { "it", "0410" },
    LocaleEntry { "pt", "0816" },
    LocaleEntry { "nl", "0413" },
    LocaleEntry { "pl", "0415" },
    LocaleEntry { "cs", "0405" },
    LocaleEntry { "sv", "041d" },
    LocaleEntry { "uk", "0422" },
};

// A linear scan where the first equal name wins. The returned view refers to a literal in the
// table, which lives as long as the program; no match gives an empty view.
std::string_view Lookup(std::string_view name)
{
    for (const auto& [localeName, id] : LanguageIds) {
        if (localeName == name)
            return id;
    }
    return {};
}

} // namespace

// "ja_JP.UTF-8" is cut to "ja_JP" and gives "0411"; "de_LU" is not listed, so it falls back to
// "de" and gives "0407"; "zh_XX" falls back to "zh", which has no entry, so it gives the empty
// text.
std::string LanguageIdFromLocaleName(std::string_view localeName)
{
    // language[_COUNTRY][.codeset][@modifier]: the codeset and modifier do not change the language.
    const std::string_view name = localeName.substr(0, localeName.find_first_of(".@"));
    // The plain C and POSIX locales name no language, so they read as US English.
    if (name == "C" || name == "POSIX")
        return "0409";
    std::string_view id = Lookup(name);
    // A name without '_' has find return npos, so the second lookup repeats the first and finds
    // nothing again; an empty name gives the empty text.
    if (id.empty())
        id = Lookup(name.substr(0, name.find('_')));
    return std::string(id);
}

} // namespace setup
