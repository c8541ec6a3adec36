// SPDX-License-Identifier: GPL-3.0-or-later
// How a COM port number becomes a device path: a pattern on POSIX systems, the COM name on
// Windows.
#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "platform/device_watch.h"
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

// A device that appears is known by its name; only a name the pattern makes is a COM port.
TEST(ComPortName, ParseComPattern)
{
    struct PARSE_CASE {
        const char* Pattern;
        const char* Name;
        int Expected; // -1: no port of the pattern
    };
    const PARSE_CASE cases[] = {
        { "/dev/ttyUSB%u", "/dev/ttyUSB0", 0 },
        { "/dev/ttyUSB%u", "/dev/ttyUSB12", 12 },
        { "/tmp/scope/COM%u", "/tmp/scope/COM255", 255 },
        { "/tmp/100%%/COM%u", "/tmp/100%/COM4", 4 },
        { "/tmp/%u%%", "/tmp/4%", 4 },
        { "/dev/ttyUSB%u", "/dev/ttyUSB", -1 },
        { "/dev/ttyUSB%u", "/dev/ttyACM0", -1 },
        { "/dev/ttyUSB%u", "/dev/ttyUSB01", -1 }, // %u never writes a leading zero
        { "/dev/ttyUSB%u", "/dev/ttyUSB+1", -1 },
        { "/dev/ttyUSB%u", "/dev/ttyUSB-1", -1 },
        { "/dev/ttyUSB%u", "/dev/ttyUSB1x", -1 },
        { "/dev/ttyUSB%u", "/dev/ttyUSB 1", -1 },
        { "/dev/ttyUSB%u", "/dev/ttyUSB99999999999", -1 }, // beyond any number
        { "/dev/ttyUSB%u", "/dev/ttyUSB0/../ttyUSB1", -1 },
        { "/tmp/%u.port", "/tmp/7.port", 7 },
        { "/tmp/%u.port", "/tmp/.port", -1 },
        { "/dev/ttyUSB", "/dev/ttyUSB", -1 }, // a pattern that makes no ports
        { "/dev/ttyUSB%s", "/dev/ttyUSB1", -1 },
        { "/dev/tty%uUSB%u", "/dev/tty1USB1", -1 },
    };
    for (const PARSE_CASE& parseCase : cases) {
        SCOPED_TRACE(std::string(parseCase.Pattern) + " " + parseCase.Name);
        const std::optional<unsigned> number
            = platform::ParseComPattern(parseCase.Pattern, parseCase.Name);
        if (parseCase.Expected < 0)
            EXPECT_FALSE(number.has_value()) << *number;
        else
            EXPECT_EQ(number, std::optional<unsigned>(unsigned(parseCase.Expected)));
    }
}

#ifdef _WIN32
// The system names the port that appeared "COM3"; the program opens it as "\\.\COM3".
TEST(ComPortName, WindowsPortNumber)
{
    EXPECT_EQ(platform::SerialPortNumber("COM3"), 3u);
    EXPECT_EQ(platform::SerialPortNumber("\\\\.\\COM12"), 12u);
    EXPECT_FALSE(platform::SerialPortNumber("LPT1").has_value());
    EXPECT_FALSE(platform::SerialPortNumber("COM").has_value());
}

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
        // And back: the name the pattern makes is that port, the default's is not, unless the
        // pattern is the default.
        EXPECT_EQ(platform::SerialPortNumber(environmentCase.Expected), 5u);
        EXPECT_EQ(platform::SerialPortNumber("/tmp/scope/COM5").has_value(),
            std::string(environmentCase.Expected) == "/tmp/scope/COM5");
    }
    ::unsetenv("LOUPEX_COM_PATTERN");
}
#endif

} // namespace
