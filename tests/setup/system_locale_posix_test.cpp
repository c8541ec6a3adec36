// On POSIX systems the locale comes from LC_ALL, else LC_MESSAGES, else LANG.
#include <QByteArray>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <array>

#include "system_locale.h"

namespace {

constexpr std::array<const char*, 3> LocaleVariables { "LC_ALL", "LC_MESSAGES", "LANG" };

// Puts the process's locale variables back after each case.
class SystemLanguageIdTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (std::size_t index = 0; index < LocaleVariables.size(); ++index) {
            saved_[index] = qgetenv(LocaleVariables[index]);
            wasSet_[index] = qEnvironmentVariableIsSet(LocaleVariables[index]);
        }
    }
    void TearDown() override
    {
        for (std::size_t index = 0; index < LocaleVariables.size(); ++index) {
            if (wasSet_[index])
                qputenv(LocaleVariables[index], saved_[index]);
            else
                qunsetenv(LocaleVariables[index]);
        }
    }
    static void Set(const char* variable, const char* value)
    {
        if (value)
            qputenv(variable, value);
        else
            qunsetenv(variable);
    }

private:
    std::array<QByteArray, 3> saved_;
    std::array<bool, 3> wasSet_ {};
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
