// SPDX-License-Identifier: GPL-3.0-or-later
// On POSIX systems the language comes from LC_ALL, else LC_MESSAGES, else LANG; the state folder
// from XDG_STATE_HOME, else the home folder.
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

// The state folder: XDG_STATE_HOME when it is an absolute path, else the home's .local/state.
TEST(UserStateFolder, FollowsTheXdgRules)
{
    const TEnvironmentGuard guard { "XDG_STATE_HOME", "HOME" };
    const struct {
        const char* State;
        const char* Home;
        const char* Folder;
    } cases[] = {
        { "/srv/state", "/home/ayşe", "/srv/state" },
        { nullptr, "/home/ayşe", "/home/ayşe/.local/state" },
        { "", "/home/ayşe", "/home/ayşe/.local/state" },
        { "relative/state", "/home/ayşe", "/home/ayşe/.local/state" },
        { nullptr, nullptr, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Folder);
        TEnvironmentGuard::Set("XDG_STATE_HOME", c.State);
        TEnvironmentGuard::Set("HOME", c.Home);
        EXPECT_EQ(platform::UserStateFolder(), c.Folder);
    }
}

} // namespace
