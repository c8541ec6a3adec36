// SPDX-License-Identifier: GPL-3.0-or-later
// Measuring and calibrating in each shipped language: the results table's words are all there,
// and a refused calibration file is told line by line.
#include <QDir>
#include <QSet>

#include <gtest/gtest.h>

#include "texts/languages.h"
#include "ui/measurement_texts.h"

namespace {

// Loads every shipped language file once for the whole suite into the shared tables; each test
// only switches LanguageMode, and it is restored after each test.
class MeasurementTextsTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // If any language file fails to load, the suite stops there, as the later checks would
        // mean nothing.
        for (std::size_t language = 0; language < LanguageCount; ++language)
            ASSERT_TRUE(LoadLanguage(QDir(QStringLiteral(LOUPEX_APP_DIR))
                                         .filePath(QLatin1String(Languages[language].fileName)),
                std::uint8_t(language)));
    }
    void SetUp() override { saved_ = LanguageMode.load(); }
    void TearDown() override { LanguageMode = saved_; }

private:
    std::uint8_t saved_ = 0;
};

TEST_F(MeasurementTextsTest, EveryLanguageNamesEveryToolQuantityAndColumnApart)
{
    for (std::uint8_t language = 0; language < LanguageCount; ++language) {
        SCOPED_TRACE(Languages[language].fileName);
        LanguageMode = language;
        const MEASUREMENT_WORDS words = MeasurementWords();
        // Tools, columns and quantities are checked as three separate groups: words must differ
        // within a group, but may repeat across groups.
        for (const auto& group : { QStringList(words.Tools.begin(), words.Tools.end()),
                 QStringList(words.Columns.begin(), words.Columns.end()),
                 QStringList(words.Quantities.begin(), words.Quantities.end()) }) {
            // No blank cell, and no two that a reader could not tell apart.
            EXPECT_FALSE(group.contains(QString()));
            // The set is as large as the list only when no two words are the same.
            EXPECT_EQ(QSet<QString>(group.begin(), group.end()).size(), group.size());
        }
        EXPECT_FALSE(words.CalibratedScale.isEmpty());
        EXPECT_FALSE(words.NominalScale.isEmpty());
        EXPECT_FALSE(words.UnknownScale.isEmpty());
    }
}

TEST_F(MeasurementTextsTest, ARefusedFileIsToldLineByLine)
{
    LanguageMode = 0;
    CALIBRATIONS_READ read;
    // Each problem holds a line number and a fault. A duplicate also holds the earlier line it
    // repeats.
    read.Problems = { { 3, TCalibrationFileFault::PixelsPerMillimetre },
        { 5, TCalibrationFileFault::Duplicate, 2 }, { 7, TCalibrationFileFault::Time } };
    EXPECT_EQ(CalibrationsNotImportedText(QStringLiteral("/home/ayşe/cal.txt"), read),
        QStringLiteral("The calibrations in /home/ayşe/cal.txt were not imported; nothing was "
                       "changed.\n"
                       "Line 3: pixels per millimetre must be a number above 0 and at most "
                       "1000000.\n"
                       "Line 5: the same zoom code and device as line 2.\n"
                       "Line 7: the time must be UTC to the second, such as "
                       "2026-12-13T09:20:00Z."));
    // A file of garbage lines says so for the first few, and that there are more.
    CALIBRATIONS_READ garbage;
    // 38 malformed lines, far more than the list may show.
    for (int line = 2; line < 40; ++line)
        garbage.Problems.push_back({ line, TCalibrationFileFault::Malformed });
    const QStringList lines
        = CalibrationsNotImportedText(QStringLiteral("g.txt"), garbage).split(QLatin1Char('\n'));
    // One heading line, MaxListedCalibrationProblems listed lines, and one closing ellipsis line.
    ASSERT_EQ(lines.size(), 1 + MaxListedCalibrationProblems + 1);
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Line 2: ")));
    EXPECT_EQ(lines.last(), QStringLiteral("…"));

    // In Japanese, the same lines by number.
    LanguageMode = 2;
    const QString japanese = CalibrationsNotImportedText(QStringLiteral("cal.txt"), read);
    // The Japanese text puts the line number in its own word order. Every placeholder is filled,
    // and none is left as a % sign.
    EXPECT_TRUE(japanese.contains(QStringLiteral("3 行目")));
    EXPECT_TRUE(japanese.contains(QStringLiteral("1000000")));
    EXPECT_FALSE(japanese.contains(QStringLiteral("%")));
}

TEST_F(MeasurementTextsTest, CalibrationsAreToldWithTheirZoomCodes)
{
    LanguageMode = 0;
    TCalibrations calibrations;
    // With no calibration, every scale comes from the ruler table.
    EXPECT_EQ(CalibratedZoomCodesText(calibrations),
        QStringLiteral("No zoom code is calibrated: every scale comes from the ruler table."));
    const CALIBRATION calibration { 300.04, QDateTime::currentDateTimeUtc() };
    ASSERT_TRUE(calibrations.Set(0x2F, calibration));
    ASSERT_TRUE(calibrations.Set(0x05, calibration));
    // Listed in ascending order as lower-case hex, even though 0x2F was set first.
    EXPECT_EQ(
        CalibratedZoomCodesText(calibrations), QStringLiteral("Calibrated zoom codes: 0x05, 0x2f"));
    // 300.04 is shown to one decimal place, as 300.0.
    EXPECT_EQ(ZoomCodeCalibratedText(0x2F, calibration),
        QStringLiteral("Zoom code 0x2f is calibrated: 300.0 pixels per millimetre."));
    EXPECT_EQ(CalibrationProblemText(TCalibrationProblem::TooShort),
        QStringLiteral("Measure at least 10 pixels of the known length."));
    // No problem gives no text.
    EXPECT_TRUE(CalibrationProblemText(TCalibrationProblem::None).isEmpty());
}

} // namespace
