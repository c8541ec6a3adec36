// On POSIX systems the language comes from LC_ALL, else LC_MESSAGES, else LANG.
#include <gtest/gtest.h>

#include "environment_guard.h"
#include "platform/system_environment.h"

namespace {

struct TVariablesCase {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    const char* languageId;
};

TEST(SystemLanguageId, TakesTheFirstVariableThatIsSet)
{
    const TEnvironmentGuard guard { "LC_ALL", "LC_MESSAGES", "LANG" };
    const TVariablesCase cases[] = {
        { "ja_JP.UTF-8", "ru_RU.UTF-8", "tr_TR.UTF-8", "0411" },
        { nullptr, "ru_RU.UTF-8", "tr_TR.UTF-8", "0419" },
        { "", "", "tr_TR.UTF-8", "041f" },
        { nullptr, nullptr, "zh_HK.UTF-8", "0c04" },
        { nullptr, nullptr, nullptr, "0409" },
    };
    for (const TVariablesCase& c : cases) {
        SCOPED_TRACE(c.languageId);
        TEnvironmentGuard::Set("LC_ALL", c.lcAll);
        TEnvironmentGuard::Set("LC_MESSAGES", c.lcMessages);
        TEnvironmentGuard::Set("LANG", c.lang);
        EXPECT_EQ(platform::SystemLanguageId(), c.languageId);
    }
}

} // namespace
