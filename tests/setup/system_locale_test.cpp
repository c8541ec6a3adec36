// SPDX-License-Identifier: GPL-3.0-or-later
// Locale names of POSIX systems map to the Windows language identifiers the launcher compares.
#include <gtest/gtest.h>

#include "setup/system_locale.h"

namespace {

struct TLocaleCase {
    const char* localeName;
    const char* languageId;
};

TEST(LanguageIdFromLocaleName, MapsNamesToWindowsIdentifiers)
{
    const TLocaleCase cases[] = {
        { "zh_TW.UTF-8", "0404" },
        { "ja_JP.UTF-8", "0411" },
        { "zh_CN.UTF-8", "0804" },
        { "tr_TR.UTF-8", "041f" },
        { "ru_RU.UTF-8", "0419" },
        // Russian as spoken elsewhere is still Russian, as the main program chooses it.
        { "ru_UA.UTF-8", "0419" },
        { "zh_HK.UTF-8", "0c04" },
        { "en_US.UTF-8", "0409" },
        { "de_DE@euro", "0407" },
        { "ja_JP", "0411" },
        { "ja", "0411" },
        // A country not in the table falls back to the language.
        { "ru_KZ.UTF-8", "0419" },
        { "C", "0409" },
        { "C.UTF-8", "0409" },
        { "POSIX", "0409" },
        // Chinese without a country names no script.
        { "zh", "" },
        { "xx_YY.UTF-8", "" },
        { "", "" },
    };
    for (const TLocaleCase& c : cases) {
        SCOPED_TRACE(c.localeName);
        EXPECT_EQ(setup::LanguageIdFromLocaleName(c.localeName), c.languageId);
    }
}

} // namespace
