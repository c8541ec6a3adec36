// SPDX-License-Identifier: GPL-3.0-or-later
// The results table: one row per value, in the words the window gives it; the clipboard's text in
// the locale's numbers; the CSV file read back by an RFC 4180 reader, with a picture name that
// holds a comma and quotes, under a locale whose decimal separator is a comma.
#include <cmath>

#include <QLocale>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "pictures/locale_scope.h"
#include "pictures/measurement_results.h"

namespace {

MEASUREMENT_WORDS TestWords()
{
    MEASUREMENT_WORDS words;
    // The tool names follow the order of the tools; the quantity names follow the order of the
    // quantities.
    words.Tools = { QStringLiteral("Line"), QStringLiteral("Polyline"), QStringLiteral("Angle"),
        QStringLiteral("Circle (3 points)"), QStringLiteral("Circle (centre, radius)"),
        QStringLiteral("Rectangle"), QStringLiteral("Polygon"), QStringLiteral("Counter") };
    words.Quantities
        = { QStringLiteral("Length"), QStringLiteral("Angle"), QStringLiteral("Diameter"),
              QStringLiteral("Area"), QStringLiteral("Perimeter"), QStringLiteral("Count") };
    // Nine column headers, one per result column; the CSV's header record must equal them.
    words.Columns = { QStringLiteral("No."), QStringLiteral("Tool"), QStringLiteral("Quantity"),
        QStringLiteral("Value"), QStringLiteral("Uncertainty"), QStringLiteral("Unit"),
        QStringLiteral("Scale"), QStringLiteral("Calibrated"), QStringLiteral("Picture") };
    words.CalibratedScale = QStringLiteral("calibrated");
    words.NominalScale = QStringLiteral("nominal");
    words.UnknownScale = QStringLiteral("unknown");
    return words;
}

// RFC 4180 read strictly: records end in CRLF, a quoted field doubles its quotes and may hold
// commas and line breaks. Empty on any departure from it.
std::vector<QStringList> ReadCsv(const QByteArray& bytes)
{
    // The whole byte array is decoded as UTF-8 before any field is split.
    const QString text = QString::fromUtf8(bytes);
    std::vector<QStringList> records;
    QStringList record;
    QString field;
    // quoted is true while inside a quoted field; fieldStarted makes a quote open a field only as
    // its first character.
    bool quoted = false;
    bool fieldStarted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // A doubled quote inside a quoted field stands for one quote.
                if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                    field += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        if (c == QLatin1Char('"') && !fieldStarted) {
            quoted = true;
            fieldStarted = true;
        } else if (c == QLatin1Char(',')) {
            record << field;
            field.clear();
            fieldStarted = false;
        } else if (c == QLatin1Char('\r')) {
            if (i + 1 >= text.size() || text[i + 1] != QLatin1Char('\n'))
                return {};
            ++i;
            record << field;
            records.push_back(record);
            record.clear();
            field.clear();
            fieldStarted = false;
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\n')) {
            return {}; // a quote inside an unquoted field, or a bare line feed
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    // For example, "a,b\r\n" gives one record, while "a,b" ends with a field still open and gives
    // nothing.
    if (quoted || fieldStarted || !record.isEmpty())
        return {}; // the last record did not end in CRLF
    return records;
}

// The comma and the quotes force the writer to quote this field and double its quotes.
const QString Awkward = QStringLiteral("slide 3, \"stage\" µm.tif");
// 2026-12-13T09:20:00Z.
constexpr std::int64_t CalibratedAt = 1797153600;

PICTURE_MEASUREMENTS Results(PICTURE_SCALE scale)
{
    // Four measurements make five rows, because the circle gives a diameter and an area.
    return { Awkward, scale,
        {
            { TMeasureTool::Line, { { 10, 50 }, { 290, 50 } } },
            { TMeasureTool::CircleCentreRadius, { { 160, 120 }, { 190, 160 } } },
            { TMeasureTool::Angle, { { 200, 100 }, { 100, 100 }, { 100, 0 } } },
            { TMeasureTool::Counter, { { 1, 1 }, { 5, 5 }, { 9, 9 } }, 1 },
        } };
}

TEST(MeasurementResultsTest, RowsListEveryValueWithItsToolUnitAndScale)
{
    const TLocaleScope german { QLocale(QLocale::German) };
    TMeasurementResults table(TestWords());
    // Under the German locale, the table's numbers use a decimal comma.
    table.Show(Results({ 0.01, TScaleSource::Calibrated, CalibratedAt }));
    ASSERT_EQ(table.rowCount(), 5);
    ASSERT_EQ(table.columnCount(), ResultColumnCount);
    EXPECT_EQ(table.headerData(4, Qt::Horizontal).toString(), QStringLiteral("Uncertainty"));

    const auto cells = [&](int row) {
        QStringList texts;
        for (int column = 0; column < ResultColumnCount; ++column)
            texts << table.data(table.index(row, column)).toString();
        return texts;
    };
    const QString when = QStringLiteral("2026-12-13 09:20 UTC");
    // 280 px x 0.01 mm gives 2.80 mm.
    EXPECT_EQ(cells(0),
        (QStringList { "1", "Line", "Length", "2,80", "0,01", "mm", "calibrated", when, Awkward }));
    // Centre to edge is the 30-40-50 triangle, so the radius is 50 px and the diameter 100 px, or
    // 1.00 mm; the area is π x 0.25 = 0.785, shown as 0,79.
    EXPECT_EQ(cells(1),
        (QStringList { "2", "Circle (centre, radius)", "Diameter", "1,00", "0,02", "mm",
            "calibrated", when, Awkward }));
    EXPECT_EQ(cells(2),
        (QStringList { "2", "Circle (centre, radius)", "Area", "0,79", "0,03", "mm²", "calibrated",
            when, Awkward }));
    // An angle and a count owe nothing to the scale.
    EXPECT_EQ(cells(3), (QStringList { "3", "Angle", "Angle", "90", "1", "°", "", "", Awkward }));
    EXPECT_EQ(cells(4), (QStringList { "4", "Counter", "Count", "3", "", "", "", "", Awkward }));
    // UserRole holds the unrounded number behind the shown text.
    EXPECT_DOUBLE_EQ(table.data(table.index(0, 3), Qt::UserRole).toDouble(), 2.8);

    // Nominal and unknown scales say so; without a scale the values are in pixels.
    table.Show(Results({ 0.01 }));
    EXPECT_EQ(table.data(table.index(0, 6)).toString(), QStringLiteral("nominal"));
    EXPECT_EQ(table.data(table.index(0, 7)).toString(), QString());
    table.Show(Results({}));
    EXPECT_EQ(table.data(table.index(0, 6)).toString(), QStringLiteral("unknown"));
    EXPECT_EQ(table.data(table.index(0, 3)).toString(), QStringLiteral("280"));
    EXPECT_EQ(table.data(table.index(0, 5)).toString(), QStringLiteral("px"));

    // A new language renames the columns and tools in place.
    QSignalSpy headers(&table, &QAbstractItemModel::headerDataChanged);
    MEASUREMENT_WORDS turkish = TestWords();
    turkish.Tools[0] = QStringLiteral("Çizgi");
    turkish.Columns[1] = QStringLiteral("Araç");
    table.SetWords(turkish);
    // SetWords emits headerDataChanged once for all the columns, and the rows take the new tool
    // names too.
    EXPECT_EQ(headers.count(), 1);
    EXPECT_EQ(table.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Araç"));
    EXPECT_EQ(table.data(table.index(0, 1)).toString(), QStringLiteral("Çizgi"));
}

TEST(MeasurementResultsTest, CsvReadsBackWithDecimalPointsWhateverTheLocale)
{
    const TLocaleScope german { QLocale(QLocale::German) };
    TMeasurementResults table(TestWords());
    table.Show(Results({ 0.01, TScaleSource::Calibrated, CalibratedAt }));
    // The CSV uses decimal points even though the locale is German.
    const QByteArray csv = table.Csv();
    // UTF-8 without a byte-order mark.
    EXPECT_FALSE(csv.startsWith("\xEF\xBB\xBF"));
    const std::vector<QStringList> records = ReadCsv(csv);
    // Six records: the header and the five rows.
    ASSERT_EQ(records.size(), 6u) << csv.toStdString();
    const MEASUREMENT_WORDS words = TestWords();
    EXPECT_EQ(records[0], QStringList(words.Columns.begin(), words.Columns.end()));
    // The CSV states the time in ISO form, unlike the table's display form.
    const QString when = QStringLiteral("2026-12-13T09:20:00Z");
    EXPECT_EQ(records[1],
        (QStringList { "1", "Line", "Length", "2.80", "0.01", "mm", "calibrated", when, Awkward }));
    EXPECT_EQ(records[3],
        (QStringList { "2", "Circle (centre, radius)", "Area", "0.79", "0.03", "mm²", "calibrated",
            when, Awkward }));
    EXPECT_EQ(records[5], (QStringList { "4", "Counter", "Count", "3", "", "", "", "", Awkward }));
    // Every value reads back as the number the table holds, to the digits written.
    for (int row = 0; row < table.rowCount(); ++row) {
        SCOPED_TRACE(row);
        ASSERT_EQ(records[std::size_t(row) + 1].size(), ResultColumnCount);
        const QString text = records[std::size_t(row) + 1][3];
        bool number = false;
        const double value = text.toDouble(&number);
        EXPECT_TRUE(number);
        const qsizetype point = text.indexOf(QLatin1Char('.'));
        const int decimals = point < 0 ? 0 : int(text.size() - point - 1);
        // Half a unit in the last written digit: "2.80" allows 0.005, and "90" allows 0.5.
        EXPECT_NEAR(value, table.data(table.index(row, 3), Qt::UserRole).toDouble(),
            0.5 * std::pow(10.0, -decimals) + 1e-12);
    }
    // A name with a line break stays one field.
    PICTURE_MEASUREMENTS broken = Results({});
    // The picture name with a CR LF must come out quoted, or ReadCsv would split it into two
    // records.
    broken.Picture = QStringLiteral("two\r\nlines");
    table.Show(broken);
    const std::vector<QStringList> brokenRecords = ReadCsv(table.Csv());
    ASSERT_EQ(brokenRecords.size(), 6u);
    EXPECT_EQ(brokenRecords[1].last(), QStringLiteral("two\r\nlines"));
}

TEST(MeasurementResultsTest, CopiedTextIsTheTableInTheLocalesNumbers)
{
    const TLocaleScope german { QLocale(QLocale::German) };
    TMeasurementResults table(TestWords());
    PICTURE_MEASUREMENTS results = Results({ 0.01 });
    results.Picture = QStringLiteral("a\tb.jpg");
    // Only the line is kept, so the copied text has one row.
    results.Measurements.resize(1);
    table.Show(results);
    // Tabs separate the cells and LF ends each line. The tab in the picture's name becomes a
    // space, the numbers use the locale's comma, and the calibrated cell of a nominal scale is
    // empty.
    EXPECT_EQ(table.CopyText(),
        QStringLiteral("No.\tTool\tQuantity\tValue\tUncertainty\tUnit\tScale\tCalibrated\tPicture\n"
                       "1\tLine\tLength\t2,80\t0,01\tmm\tnominal\t\ta b.jpg\n"));
}

} // namespace
