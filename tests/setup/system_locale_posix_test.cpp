// SPDX-License-Identifier: GPL-3.0-or-later
// On POSIX systems the locale comes from LC_ALL, else LC_MESSAGES, else LANG.
#include <gtest/gtest.h>

#include "setup/system_locale.h"
#include "ui/environment_guard.h"

namespace {

// Puts the process's locale variables back after each case.
class SystemLanguageIdTest : public testing::Test {
protected:
    static void Set(const char* variable, const char* value)
    {
        TEnvironmentGuard::Set(variable, value);
    }

private:
    TEnvironmentGuard environment_ { "LC_ALL", "LC_MESSAGES", "LANG" };
};

struct TEnvironmentCase {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    const char* languageId;
};

TEST_F(SystemLanguageIdTest, TakesTheFirstVariableThatIsSet)
{
    const TEnvironmentCase cases[] = {
        { "ja_JP.UTF-8", "ru_RU.UTF-8", "tr_TR.UTF-8", "0411" },
        { nullptr, "ru_RU.UTF-8", "tr_TR.UTF-8", "0419" },
        { "", "", "tr_TR.UTF-8", "041f" },
        { nullptr, nullptr, "zh_TW.UTF-8", "0404" },
        { nullptr, nullptr, nullptr, "0409" },
    };
    for (const TEnvironmentCase& c : cases) {
        SCOPED_TRACE(c.languageId);
        Set("LC_ALL", c.lcAll);
        Set("LC_MESSAGES", c.lcMessages);
        Set("LANG", c.lang);
        EXPECT_EQ(setup::SystemLanguageId(), c.languageId);
    }
}

} // namespace
