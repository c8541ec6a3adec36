// SPDX-License-Identifier: GPL-3.0-or-later
// Locale names of POSIX systems become the Windows language identifiers the language choice
// compares, and the profile folder comes from USERPROFILE before HOME.
#include <gtest/gtest.h>

#include "environment_guard.h"
#include "platform/system_environment.h"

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
        { "zh_CN.GB18030", "0804" },
        { "tr_TR.UTF-8", "041f" },
        { "ru_RU.KOI8-R", "0419" },
        { "ru_UA.UTF-8", "0419" },
        { "en_US.UTF-8", "0409" },
        // Hong Kong Chinese is neither of the two Chinese languages.
        { "zh_HK.UTF-8", "0c04" },
        { "zh_SG", "1004" },
        { "en_GB.UTF-8", "0809" },
        { "de_AT@euro", "0c07" },
        { "sr_RS@latin", "" },
        { "ja_JP.eucJP@modifier", "0411" },
        { "ja", "0411" },
        // A country not in the table falls back to the language's main identifier.
        { "ru_KZ.UTF-8", "0419" },
        { "tr_CY.UTF-8", "041f" },
        { "ko_KR.EUC-KR", "0412" },
        { "C", "0409" },
        { "C.UTF-8", "0409" },
        { "POSIX", "0409" },
        // Chinese without a country names no script.
        { "zh", "" },
        { "zh_XX.UTF-8", "" },
        { "xx_YY.UTF-8", "" },
        { "", "" },
    };
    for (const TLocaleCase& c : cases) {
        SCOPED_TRACE(c.localeName);
        EXPECT_EQ(platform::LanguageIdFromLocaleName(c.localeName), c.languageId);
    }
}

struct TProfileCase {
    const char* userProfile;
    const char* home;
    const char* folder;
};

TEST(UserProfileFolder, TakesUserProfileBeforeHome)
{
    const TEnvironmentGuard guard { "USERPROFILE", "HOME" };
    const TProfileCase cases[] = {
        { "/profiles/ana", "/home/ana", "/profiles/ana" },
        { nullptr, "/home/ana", "/home/ana" },
        { "", "/home/ana", "/home/ana" },
        { "/profiles/Åsa Ñúñez", nullptr, "/profiles/Åsa Ñúñez" },
        { nullptr, nullptr, "" },
    };
    for (const TProfileCase& c : cases) {
        SCOPED_TRACE(c.folder);
        TEnvironmentGuard::Set("USERPROFILE", c.userProfile);
        TEnvironmentGuard::Set("HOME", c.home);
        EXPECT_EQ(platform::UserProfileFolder(), c.folder);
    }
}

} // namespace
