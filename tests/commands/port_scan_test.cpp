// SPDX-License-Identifier: GPL-3.0-or-later
// What the user is told when Connect finds no microscope, from what the scan saw on each port:
// the platform's reasons are given here as the scan would record them.
#include <gtest/gtest.h>

#include <vector>

#include "commands/port_scan.h"
#include "texts/languages.h"

namespace {

using platform::TSerialError;

// Texts that show which message was used and what filled it.
void UseMarkedTexts()
{
    // Each message is only its argument markers plus a short word, so an expected string shows
    // both which message was chosen and what filled each marker.
    TLanguageTexts texts;
    texts.messages[Slot(TMessage::PortNoPermission)] = QStringLiteral("denied %1");
    texts.messages[Slot(TMessage::PortPermissionRemedy)] = QStringLiteral("remedy");
    texts.messages[Slot(TMessage::PortHeldBy)] = QStringLiteral("held %1 by %2");
    texts.messages[Slot(TMessage::PortHeld)] = QStringLiteral("held %1");
    texts.messages[Slot(TMessage::PortNoAnswer)] = QStringLiteral("silent %1");
    texts.messages[Slot(TMessage::PortNotOpened)] = QStringLiteral("failed %1");
    texts.messages[Slot(TMessage::NoPorts)] = QStringLiteral("no ports");
    // The texts are stored as language 0 and made the current language, which is where ExplainScan
    // looks them up, so every test that explains a scan calls this first.
    StoreLanguage(0, texts);
    LanguageMode = 0;
}

// The path follows the default pattern, so Port(3, TSerialError::Busy) is port 3 at /dev/ttyUSB3
// with no programs holding it.
TPortSeen Port(int number, TSerialError reason, std::vector<platform::TPortHolder> holders = {})
{
    return { number, "/dev/ttyUSB" + std::to_string(number), reason, std::move(holders) };
}

// Seen lists the ports in scan order, and Expected is the whole text ExplainScan must return,
// lines joined by newlines.
struct EXPLAIN_CASE {
    const char* Name;
    std::vector<TPortSeen> Seen;
    const char* Expected;
};

// Absent ports (NotFound, Gone) give no line, and with none left the text is just the no-ports
// message. The other ports give one line each, in port order. The remedy comes once, after all of
// them, however many ports were denied. Holders read "name (pid)", or the bare pid when unnamed,
// joined by ", ".
const EXPLAIN_CASE ExplainCases[] = {
    { "NothingSeen", {}, "no ports" },
    { "EveryPortAbsent",
        { Port(0, TSerialError::NotFound), Port(1, TSerialError::Gone),
            Port(2, TSerialError::NotFound) },
        "no ports" },
    { "NoPermissionGivesTheRemedy",
        { Port(0, TSerialError::NotFound), Port(1, TSerialError::Permission) },
        "denied /dev/ttyUSB1\nremedy" },
    { "RemedyOnceForTwoPortsAfterTheOthers",
        { Port(0, TSerialError::Permission), Port(1, TSerialError::None),
            Port(2, TSerialError::Permission) },
        "denied /dev/ttyUSB0\nsilent /dev/ttyUSB1\ndenied /dev/ttyUSB2\nremedy" },
    { "HeldByANamedProgram", { Port(0, TSerialError::Busy, { { 4242, "minicom" } }) },
        "held /dev/ttyUSB0 by minicom (4242)" },
    { "HeldByTwoProgramsOneWithoutName",
        { Port(0, TSerialError::Busy, { { 10, "screen" }, { 11, "" } }) },
        "held /dev/ttyUSB0 by screen (10), 11" },
    { "HeldWithoutBeingToldByWhom", { Port(3, TSerialError::Busy) }, "held /dev/ttyUSB3" },
    { "OpenedButSilent", { Port(5, TSerialError::None) }, "silent /dev/ttyUSB5" },
    { "OtherFailures", { Port(0, TSerialError::Other), Port(1, TSerialError::TimedOut) },
        "failed /dev/ttyUSB0\nfailed /dev/ttyUSB1" },
};

class ExplainScanTest : public testing::TestWithParam<EXPLAIN_CASE> {
protected:
    // The marked texts are reinstalled before each case, so a case does not depend on which
    // language another test left current.
    void SetUp() override { UseMarkedTexts(); }
};

TEST_P(ExplainScanTest, SaysWhatEachExistingPortDid)
{
    EXPECT_EQ(ExplainScan(GetParam().Seen), QString::fromUtf8(GetParam().Expected));
}

INSTANTIATE_TEST_SUITE_P(Scans, ExplainScanTest, testing::ValuesIn(ExplainCases),
    [](const testing::TestParamInfo<EXPLAIN_CASE>& info) { return std::string(info.param.Name); });

// The path holds a literal "%2"; if the port were put into "held %1 by %2" before the holder, the
// holder would replace it. The expected text keeps "%2" as it stands, so each value is filled in
// only once.
TEST(ExplainScan, PortNamesAreNotFilledTwice)
{
    UseMarkedTexts();
    const std::vector<TPortSeen> seen { { 0, "/tmp/odd%2name", TSerialError::Busy,
        { { 7, "cat" } } } };
    EXPECT_EQ(ExplainScan(seen), QStringLiteral("held /tmp/odd%2name by cat (7)"));
}

// A language file from before these messages still explains, in English.
TEST(ExplainScan, LanguageWithoutTheTextsFallsBackToEnglish)
{
    // An empty TLanguageTexts in slot 4 plays a language without any of the scan messages.
    StoreLanguage(4, TLanguageTexts {});
    LanguageMode = 4;
    const std::vector<TPortSeen> seen { Port(0, TSerialError::Permission) };
    const QString text = ExplainScan(seen);
    // The mode goes back to 0 before the checks, so a failing expectation cannot leave language 4
    // current for later tests.
    LanguageMode = 0;
    EXPECT_TRUE(text.startsWith(QStringLiteral("/dev/ttyUSB0 could not be opened")))
        << text.toStdString();
    // The English remedy names the rules file and the group command the user needs.
    EXPECT_TRUE(text.contains(QStringLiteral("70-loupex.rules")));
    EXPECT_TRUE(text.contains(QStringLiteral("usermod -aG dialout")));
}

} // namespace
