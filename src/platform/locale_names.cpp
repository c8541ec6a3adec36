// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system_environment.h"

#include <array>
#include <utility>

namespace platform {

namespace {

using LocaleId = std::pair<std::string_view, std::string_view>;

// Language and country pairs whose identifier is not simply the language's main one.
constexpr std::array CountryIds {
    LocaleId { "zh_TW", "0404" },
    LocaleId { "zh_CN", "0804" },
    LocaleId { "zh_HK", "0c04" },
    LocaleId { "zh_SG", "1004" },
    LocaleId { "zh_MO", "1404" },
    LocaleId { "en_GB", "0809" },
    LocaleId { "en_AU", "0c09" },
    LocaleId { "en_CA", "1009" },
    LocaleId { "en_NZ", "1409" },
    LocaleId { "en_IE", "1809" },
    LocaleId { "en_ZA", "1c09" },
    LocaleId { "en_IN", "4009" },
    LocaleId { "de_CH", "0807" },
    LocaleId { "de_AT", "0c07" },
    LocaleId { "fr_BE", "080c" },
    LocaleId { "fr_CA", "0c0c" },
    LocaleId { "fr_CH", "100c" },
    LocaleId { "it_CH", "0810" },
    LocaleId { "nl_BE", "0813" },
    LocaleId { "pt_PT", "0816" },
    LocaleId { "es_MX", "080a" },
    LocaleId { "es_AR", "2c0a" },
    LocaleId { "sv_FI", "081d" },
    LocaleId { "ru_MD", "0819" },
    LocaleId { "ko_KR", "0412" },
};

// Each language's main identifier, used for its main country and for countries not listed above.
constexpr std::array LanguageIds {
    LocaleId { "ar", "0401" },
    LocaleId { "bg", "0402" },
    LocaleId { "ca", "0403" },
    LocaleId { "cs", "0405" },
    LocaleId { "da", "0406" },
    LocaleId { "de", "0407" },
    LocaleId { "el", "0408" },
    LocaleId { "en", "0409" },
    LocaleId { "es", "0c0a" },
    LocaleId { "fi", "040b" },
    LocaleId { "fr", "040c" },
    LocaleId { "he", "040d" },
    LocaleId { "hu", "040e" },
    LocaleId { "is", "040f" },
    LocaleId { "it", "0410" },
    LocaleId { "ja", "0411" },
    LocaleId { "ko", "0412" },
    LocaleId { "nl", "0413" },
    LocaleId { "nb", "0414" },
    LocaleId { "no", "0414" },
    LocaleId { "pl", "0415" },
    LocaleId { "pt", "0416" },
    LocaleId { "ro", "0418" },
    LocaleId { "ru", "0419" },
    LocaleId { "hr", "041a" },
    LocaleId { "sk", "041b" },
    LocaleId { "sq", "041c" },
    LocaleId { "sv", "041d" },
    LocaleId { "th", "041e" },
    LocaleId { "tr", "041f" },
    LocaleId { "id", "0421" },
    LocaleId { "uk", "0422" },
    LocaleId { "be", "0423" },
    LocaleId { "sl", "0424" },
    LocaleId { "et", "0425" },
    LocaleId { "lv", "0426" },
    LocaleId { "lt", "0427" },
    LocaleId { "fa", "0429" },
    LocaleId { "vi", "042a" },
    LocaleId { "kk", "043f" },
};

// Linear, exact and case-sensitive search. It gives an empty view when the name is absent, which
// callers take as not found.
template <std::size_t N>
std::string_view Find(const std::array<LocaleId, N>& table, std::string_view name)
{
    for (const auto& [localeName, id] : table) {
        if (localeName == name)
            return id;
    }
    return {};
}

} // namespace

// Cuts off the codeset and modifier, then looks up the full name in CountryIds and falls back to
// the language alone in LanguageIds. For example, "de_AT.UTF-8@euro" becomes "de_AT", giving
// "0c07". "de_LU" is not listed, so "de" gives "0407". An empty or unknown name gives an empty
// string.
std::string LanguageIdFromLocaleName(std::string_view localeName)
{
    // language[_COUNTRY][.codeset][@modifier]
    const std::string_view name = localeName.substr(0, localeName.find_first_of(".@"));
    // Returns the same identifier LanguageIds gives "en".
    if (name == "C" || name == "POSIX")
        return "0409";
    // The country table comes first, so "en_GB" gets its own identifier rather than the one for
    // "en".
    if (const std::string_view id = Find(CountryIds, name); !id.empty())
        return std::string(id);
    // A name with no '_' is kept whole: "fr" stays "fr".
    const std::string_view language = name.substr(0, name.find('_'));
    // Chinese has no main identifier: without a country the script is unknown.
    if (language == "zh")
        return {};
    // An unlisted language gives an empty string. "zh" with a listed country was already matched
    // above; "zh" with any other country ends empty at the check before this.
    return std::string(Find(LanguageIds, language));
}

} // namespace platform
