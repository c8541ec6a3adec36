// SPDX-License-Identifier: GPL-3.0-or-later
// Messages 10 and 13 come from files anyone can edit: whatever % sequences they hold, only one
// integer conversion receives the value and the text stays within the message box's room.
#include <gtest/gtest.h>

#include <optional>

#include "texts/message_format.h"

namespace {

struct TFormatCase {
    QString format;
    std::optional<std::uint32_t> value;
    QString expected;
};

QString Repeated(const QString& text, int count)
{
    return text.repeated(count);
}

TEST(FormatLanguageMessage, GivesTheValueToOneIntegerConversion)
{
    const TFormatCase cases[] = {
        { "Delete picture %d?", 5, "Delete picture 5?" },
        { "%d", 0xFFFFFFFF, "-1" },
        { "%i", 0x80000000, "-2147483648" },
        { "%u", 0xFFFFFFFF, "4294967295" },
        { "%x", 0x0A000007, "a000007" },
        { "%X", 0x0A000007, "A000007" },
        { "%#x", 0x0A000007, "0xa000007" },
        { "%08X", 0x1F, "0000001F" },
        { "[%-5d]", 42, "[42   ]" },
        { "[%5d]", 42, "[   42]" },
        { "%+d % d", 7, "+7 % d" },
        { "% d", 7, " 7" },
        { "100%% sure: %u", 3, "100% sure: 3" },
        { "%%%d", 5, "%5" },
        // No value (message 10): every conversion stays as it stands.
        { "Delete all %d pictures (100%%)?", std::nullopt, "Delete all %d pictures (100%)?" },
        { "No conversion at all", std::nullopt, "No conversion at all" },
        { "要刪除圖片 %d 嗎？", 12, "要刪除圖片 12 嗎？" },
    };
    for (const TFormatCase& c : cases) {
        SCOPED_TRACE(c.format.toStdString());
        EXPECT_EQ(FormatLanguageMessage(c.format, c.value), c.expected);
    }
}

TEST(FormatLanguageMessage, ShowsHostileSequencesAsText)
{
    const TFormatCase cases[] = {
        { "%s", 1, "%s" },
        { "%n", 1, "%n" },
        { "%p %s %n %c %f", 1, "%p %s %n %c %f" },
        { "%s then %d", 9, "%s then 9" },
        { "%d and %d", 1, "1 and %d" },
        { "%x%x%x%x", 255, "ff%x%x%x" },
        { "%lld", 1, "%lld" },
        { "%ld %hhd", 1, "%ld %hhd" },
        { "%*d", 1, "%*d" },
        { "%.3d", 1, "%.3d" },
        { "%1$d", 1, "%1$d" },
        { "%", 1, "%" },
        { "ends with %", 1, "ends with %" },
        { "%5%", 1, "%5%" },
        // Too wide for the room: shown as written, and the value goes to no later conversion.
        { "%99999d", 1, "%99999d" },
        { "%99999999999999999999d %d", 1, "%99999999999999999999d %d" },
        { "ab%99d", 1, "ab%99d" },
    };
    for (const TFormatCase& c : cases) {
        SCOPED_TRACE(c.format.toStdString());
        EXPECT_EQ(FormatLanguageMessage(c.format, c.value), c.expected);
    }
}

TEST(FormatLanguageMessage, CutsToTheRoomOnACharacterBoundary)
{
    const TFormatCase cases[] = {
        { Repeated("a", 200), std::nullopt, Repeated("a", 99) },
        { Repeated("a", 99), std::nullopt, Repeated("a", 99) },
        { "%99d", 1, Repeated(" ", 98) + "1" },
        { Repeated("a", 95) + "%d", 123456, Repeated("a", 95) + "1234" },
        { Repeated("a", 99) + "%d", 1, Repeated("a", 99) },
        // Three-byte characters: the 33rd would end at byte 100.
        { "a" + Repeated("あ", 40), std::nullopt, "a" + Repeated("あ", 32) },
        // Two-byte characters: the 50th would end at byte 100.
        { Repeated("Я", 60), std::nullopt, Repeated("Я", 49) },
        // Four-byte characters: the 25th would end at byte 100.
        { Repeated("😀", 30), std::nullopt, Repeated("😀", 24) },
        { Repeated("a", 98) + "é", std::nullopt, Repeated("a", 98) },
        { Repeated("%s", 80), 1, Repeated("%s", 49) + "%" },
    };
    for (const TFormatCase& c : cases) {
        SCOPED_TRACE(c.format.toStdString());
        const QString result = FormatLanguageMessage(c.format, c.value);
        EXPECT_EQ(result, c.expected);
        EXPECT_LE(std::size_t(result.toUtf8().size()), FormattedMessageMaxBytes);
    }
}

} // namespace
