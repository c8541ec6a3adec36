// SPDX-License-Identifier: GPL-3.0-or-later
#include "pictures/measurement_results.h"

#include <QDateTime>
#include <QLocale>
#include <QStringList>

namespace {

// Returns the text unchanged unless it holds a comma, a quote, CR or LF; otherwise each quote is
// doubled and the whole is wrapped in quotes, so a"b,c becomes "a""b,c".
QString CsvField(const QString& text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"'))
        && !text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Empty for an unknown or a nominal scale. CalibratedAt is read as seconds since the epoch in UTC;
// iso picks the Qt::ISODate form for the file, otherwise a minute-precision text with " UTC" for
// the eye.
QString CalibrationTime(const PICTURE_SCALE& scale, bool iso)
{
    if (!scale.Known() || !scale.Calibrated())
        return {};
    const QDateTime when = QDateTime::fromSecsSinceEpoch(scale.CalibratedAt, Qt::UTC);
    return iso ? when.toString(Qt::ISODate)
               : when.toString(QStringLiteral("yyyy-MM-dd HH:mm")) + QStringLiteral(" UTC");
}

} // namespace

// Flattens the measurements into one row per value that MeasuredValues gives at the picture's
// scale. Each row carries its measurement's position from 1, so every value of the third
// measurement is numbered 3, and a measurement giving no values leaves its number out of the
// table.
std::vector<RESULT_ROW> ResultRows(const PICTURE_MEASUREMENTS& results)
{
    std::vector<RESULT_ROW> rows;
    for (std::size_t i = 0; i < results.Measurements.size(); ++i) {
        const MEASUREMENT& measurement = results.Measurements[i];
        for (const MEASURED_VALUE& value : MeasuredValues(measurement, results.Scale))
            rows.push_back({ int(i) + 1, measurement.Tool, value, WrittenValue(value) });
    }
    return rows;
}

TMeasurementResults::TMeasurementResults(MEASUREMENT_WORDS words, QObject* parent)
    : QAbstractTableModel(parent)
    , words_(std::move(words))
{
}

void TMeasurementResults::SetWords(MEASUREMENT_WORDS words)
{
    words_ = std::move(words);
    // Headers come from the words, and so do the tool, quantity and scale cells, so every existing
    // row is reported changed too; this is skipped when there are no rows, where index(-1, ...)
    // would be meaningless.
    emit headerDataChanged(Qt::Horizontal, 0, ResultColumnCount - 1);
    if (!rows_.empty())
        emit dataChanged(index(0, 0), index(int(rows_.size()) - 1, ResultColumnCount - 1));
}

void TMeasurementResults::Show(PICTURE_MEASUREMENTS results)
{
    // rows_ is derived from shown_, and Cell also reads shown_'s scale and picture name, so both
    // are replaced inside one reset and views never see one without the other.
    beginResetModel();
    shown_ = std::move(results);
    rows_ = ResultRows(shown_);
    endResetModel();
}

int TMeasurementResults::rowCount(const QModelIndex& parent) const
{
    // A flat table: any valid parent has no children.
    return parent.isValid() ? 0 : int(rows_.size());
}

int TMeasurementResults::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ResultColumnCount;
}

QString TMeasurementResults::Cell(
    const RESULT_ROW& row, TResultColumn column, QChar decimalPoint, bool forFile) const
{
    // A count has no uncertainty, and neither a count nor an angle depends on the scale, so those
    // cells are left empty.
    const bool count = row.Value.Quantity == TQuantity::Count;
    switch (column) {
    case TResultColumn::Number:
        return QString::number(row.Number);
    case TResultColumn::Tool:
        // The enum values index the word arrays directly, in TMeasureTool and TQuantity order.
        return words_.Tools[std::size_t(row.Tool)];
    case TResultColumn::Quantity:
        return words_.Quantities[std::size_t(row.Value.Quantity)];
    case TResultColumn::Value:
        return NumberText(row.Written.Value, row.Written.Decimals, decimalPoint);
    case TResultColumn::Uncertainty:
        return count ? QString()
                     : NumberText(row.Written.Uncertainty, row.Written.Decimals, decimalPoint);
    case TResultColumn::Unit:
        return UnitSymbol(row.Written.Unit);
    case TResultColumn::Scale:
        if (count || row.Value.Quantity == TQuantity::Angle)
            return {};
        if (!shown_.Scale.Known())
            return words_.UnknownScale;
        return shown_.Scale.Calibrated() ? words_.CalibratedScale : words_.NominalScale;
    case TResultColumn::Calibrated:
        if (count || row.Value.Quantity == TQuantity::Angle)
            return {};
        return CalibrationTime(shown_.Scale, forFile);
    case TResultColumn::Picture:
        return shown_.Picture;
    }
    return {};
}

QVariant TMeasurementResults::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(rows_.size()) || index.column() >= ResultColumnCount)
        return {};
    const RESULT_ROW& row = rows_[std::size_t(index.row())];
    const auto column = TResultColumn(index.column());
    if (role == Qt::DisplayRole)
        return Cell(row, column, QLocale().decimalPoint().at(0), false);
    // Raw numbers for sorting; every other column has no UserRole value.
    if (role == Qt::UserRole) {
        if (column == TResultColumn::Number)
            return row.Number;
        if (column == TResultColumn::Value)
            return row.Written.Value;
        if (column == TResultColumn::Uncertainty)
            return row.Written.Uncertainty;
        return {};
    }
    // Right-aligns only Number, Value and Uncertainty: the range Number to Uncertainty with Tool
    // and Quantity taken out.
    if (role == Qt::TextAlignmentRole && column >= TResultColumn::Number
        && column <= TResultColumn::Uncertainty && column != TResultColumn::Tool
        && column != TResultColumn::Quantity)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant TMeasurementResults::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and other roles fall back to the base class.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0
        || section >= ResultColumnCount)
        return QAbstractTableModel::headerData(section, orientation, role);
    return words_.Columns[std::size_t(section)];
}

QString TMeasurementResults::CopyText() const
{
    // The same cells as the table shows, with the same locale decimal point, so a paste matches
    // what the user sees.
    const QChar point = QLocale().decimalPoint().at(0);
    QStringList lines;
    lines << QStringList(words_.Columns.begin(), words_.Columns.end()).join(QLatin1Char('\t'));
    for (const RESULT_ROW& row : rows_) {
        QStringList cells;
        for (int column = 0; column < ResultColumnCount; ++column) {
            // A tab or a line break in a picture's name would break the columns.
            QString cell = Cell(row, TResultColumn(column), point, false);
            cell.replace(QLatin1Char('\t'), QLatin1Char(' '));
            cell.replace(QLatin1Char('\n'), QLatin1Char(' '));
            cell.replace(QLatin1Char('\r'), QLatin1Char(' '));
            cells << cell;
        }
        lines << cells.join(QLatin1Char('\t'));
    }
    // A newline also ends the last row.
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QByteArray TMeasurementResults::Csv() const
{
    QStringList records;
    QStringList header;
    for (const QString& column : words_.Columns)
        header << CsvField(column);
    records << header.join(QLatin1Char(','));
    for (const RESULT_ROW& row : rows_) {
        QStringList fields;
        for (int column = 0; column < ResultColumnCount; ++column) {
            // A '.' decimal point whatever the locale, and forFile set so the calibration time is
            // ISO 8601.
            fields << CsvField(Cell(row, TResultColumn(column), QLatin1Char('.'), true));
        }
        records << fields.join(QLatin1Char(','));
    }
    // CRLF also ends the last record; toUtf8 writes no byte-order mark.
    return (records.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}
