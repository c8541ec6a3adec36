// SPDX-License-Identifier: GPL-3.0-or-later
// The results of the picture shown: a table model for the results panel (one row per value of
// each measurement), its text for the clipboard and its CSV export.
//
// The words (tool names, quantities, column headers, scale sources) come from the window in its
// language: this layer has no texts of its own.
//
// CSV, as RFC 4180 writes it: UTF-8 without a byte-order mark, CRLF after every record, a header
// row, fields quoted where they hold a comma, a quote, CR or LF (quotes doubled). The numbers
// have a decimal point whatever the locale, as many decimals as the table shows, and no unit: the
// unit is a column of its own. The calibration time is ISO 8601 UTC ("2026-12-13T09:20:00Z").
#pragma once

#include <array>
#include <vector>

#include <QAbstractTableModel>
#include <QByteArray>
#include <QString>

#include "pictures/measurement.h"

enum class TResultColumn : std::uint8_t {
    Number, // the measurement's number, as drawn beside it
    Tool,
    Quantity,
    Value,
    Uncertainty,
    Unit,
    Scale, // calibrated, nominal or unknown
    Calibrated, // when; empty for a nominal scale
    Picture,
};
inline constexpr int ResultColumnCount = 9;

struct MEASUREMENT_WORDS {
    std::array<QString, MeasureToolCount> Tools; // by TMeasureTool
    std::array<QString, QuantityCount> Quantities; // by TQuantity
    std::array<QString, ResultColumnCount> Columns; // by TResultColumn
    QString CalibratedScale;
    QString NominalScale;
    QString UnknownScale; // the values are in pixels
};

// What was measured on one picture, in the pixels of the picture as given.
struct PICTURE_MEASUREMENTS {
    QString Picture; // its name, as the list shows it
    PICTURE_SCALE Scale;
    std::vector<MEASUREMENT> Measurements;
};

// One value of one measurement, as the table and the files list it.
struct RESULT_ROW {
    int Number = 0; // from 1
    TMeasureTool Tool = TMeasureTool::Line;
    MEASURED_VALUE Value;
    WRITTEN_VALUE Written;
};
std::vector<RESULT_ROW> ResultRows(const PICTURE_MEASUREMENTS& results);

class TMeasurementResults : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit TMeasurementResults(MEASUREMENT_WORDS words, QObject* parent = nullptr);

    // The window's language changed.
    void SetWords(MEASUREMENT_WORDS words);
    // The picture shown and its measurements; the rows follow.
    void Show(PICTURE_MEASUREMENTS results);
    const PICTURE_MEASUREMENTS& Shown() const { return shown_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    // DisplayRole: the text shown (numbers with the separator of QLocale()); UserRole: the value
    // or uncertainty as a double in its written unit before rounding (for sorting), the
    // measurement's number as an int.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // For the clipboard: the header and every row as the table shows them, cells separated by
    // tabs, rows by a newline.
    QString CopyText() const;
    // The CSV file's bytes, as above.
    QByteArray Csv() const;

private:
    // forFile: the calibration time as ISO 8601 rather than for the eye.
    QString Cell(
        const RESULT_ROW& row, TResultColumn column, QChar decimalPoint, bool forFile) const;

    MEASUREMENT_WORDS words_;
    PICTURE_MEASUREMENTS shown_;
    std::vector<RESULT_ROW> rows_;
};
