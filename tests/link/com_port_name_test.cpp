// How a COM port number becomes a device path: a pattern on POSIX systems, the COM name on
// Windows.
#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/serial_device.h"

namespace {

TEST(ComPortName, FormatComPattern)
{
    struct PATTERN_CASE {
        const char* Pattern;
        unsigned Number;
        const char* Expected; // empty: refused
    };
    const PATTERN_CASE cases[] = {
        { "/dev/ttyUSB%u", 3, "/dev/ttyUSB3" },
        { "/dev/ttyUSB%u", 0, "/dev/ttyUSB0" },
        { "/tmp/scope/COM%u", 255, "/tmp/scope/COM255" },
        { "%u", 12, "12" },
        { "/tmp/100%%/COM%u", 4, "/tmp/100%/COM4" },
        { "/tmp/%u%%", 4, "/tmp/4%" },
        { "/dev/ttyUSB", 1, "" },
        { "", 1, "" },
        { "%%u", 1, "" }, // a literal "%u", no conversion
        { "/dev/tty%uUSB%u", 1, "" },
        { "/dev/ttyUSB%d", 1, "" },
        { "/dev/%s%u", 1, "" },
        { "/dev/ttyUSB%5u", 1, "" },
        { "/dev/ttyUSB%lu", 1, "" },
        { "/dev/ttyUSB%u%", 1, "" },
        { "/dev/ttyUSB%n%u", 1, "" },
    };
    for (const PATTERN_CASE& patternCase : cases) {
        SCOPED_TRACE(patternCase.Pattern);
        EXPECT_EQ(platform::FormatComPattern(patternCase.Pattern, patternCase.Number),
            patternCase.Expected);
    }
}

#ifdef _WIN32
// Above COM9 only the device namespace form opens, so every number is written that way.
TEST(ComPortName, WindowsDeviceName)
{
    EXPECT_EQ(platform::SerialPortName(1), "\\\\.\\COM1");
    EXPECT_EQ(platform::SerialPortName(12), "\\\\.\\COM12");
    EXPECT_EQ(platform::SerialPortName(255), "\\\\.\\COM255");
}
#else
TEST(ComPortName, PatternFromTheEnvironment)
{
    struct ENVIRONMENT_CASE {
        const char* Pattern; // null: unset
        const char* Expected;
    };
    const ENVIRONMENT_CASE cases[] = {
        { nullptr, "/dev/ttyUSB5" }, { "/tmp/scope/COM%u", "/tmp/scope/COM5" },
        { "", "/dev/ttyUSB5" },
        { "/tmp/scope/COM%s", "/dev/ttyUSB5" }, // a broken pattern falls back to the default
    };
    for (const ENVIRONMENT_CASE& environmentCase : cases) {
        SCOPED_TRACE(environmentCase.Pattern ? environmentCase.Pattern : "(unset)");
        if (environmentCase.Pattern)
            ::setenv("LOUPEX_COM_PATTERN", environmentCase.Pattern, 1);
        else
            ::unsetenv("LOUPEX_COM_PATTERN");
        EXPECT_EQ(platform::SerialPortName(5), environmentCase.Expected);
    }
    ::unsetenv("LOUPEX_COM_PATTERN");
}
#endif

} // namespace
