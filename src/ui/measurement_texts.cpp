// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/measurement_texts.h"

#include <algorithm>
#include <iterator>

#include <QDir>
#include <QLocale>
#include <QStringList>

#include "texts/languages.h"

// Built afresh from the current language on each call, so a call made after a language change gets
// the new words.
MEASUREMENT_WORDS MeasurementWords()
{
    MEASUREMENT_WORDS words;
    // In the order of TMeasureTool, TQuantity and TResultColumn.
    const TMessage tools[] = { TMessage::MeasureLineTool, TMessage::MeasurePolylineTool,
        TMessage::MeasureAngleTool, TMessage::MeasureCircleThreePointsTool,
        TMessage::MeasureCircleCentreTool, TMessage::MeasureRectangleTool,
        TMessage::MeasurePolygonTool, TMessage::MeasureCounterTool };
    const TMessage quantities[]
        = { TMessage::LengthQuantity, TMessage::MeasureAngleTool, TMessage::DiameterQuantity,
              TMessage::AreaQuantity, TMessage::PerimeterQuantity, TMessage::CountQuantity };
    const TMessage columns[] = { TMessage::ResultNumberColumn, TMessage::ResultToolColumn,
        TMessage::ResultQuantityColumn, TMessage::ResultValueColumn,
        TMessage::ResultUncertaintyColumn, TMessage::ResultUnitColumn, TMessage::ResultScaleColumn,
        TMessage::ResultCalibratedColumn, TMessage::ResultPictureColumn };
    // These asserts stop the build if an enumeration gains a member without its message here.
    static_assert(std::size(tools) == MeasureToolCount);
    static_assert(std::size(quantities) == QuantityCount);
    static_assert(std::size(columns) == ResultColumnCount);
    for (std::size_t i = 0; i < std::size(tools); ++i)
        words.Tools[i] = LanguageMessage(tools[i]);
    for (std::size_t i = 0; i < std::size(quantities); ++i)
        words.Quantities[i] = LanguageMessage(quantities[i]);
    for (std::size_t i = 0; i < std::size(columns); ++i)
        words.Columns[i] = LanguageMessage(columns[i]);
    words.CalibratedScale = LanguageMessage(TMessage::CalibratedScale);
    words.NominalScale = LanguageMessage(TMessage::NominalScale);
    words.UnknownScale = LanguageMessage(TMessage::ScaleUnknown);
    return words;
}

QString ZoomCodeText(std::uint8_t zoomCode)
{
    // Two hex digits, zero-padded: 5 gives "0x05" and 47 gives "0x2f".
    return QStringLiteral("0x%1").arg(zoomCode, 2, 16, QLatin1Char('0'));
}

QString ZoomCodeCalibratedText(std::uint8_t zoomCode, const CALIBRATION& calibration)
{
    // One decimal with the first character of the locale's decimal point, so 300 gives "300.0" or
    // "300,0".
    return LanguageMessage(TMessage::ZoomCodeCalibrated)
        .arg(ZoomCodeText(zoomCode),
            NumberText(calibration.PixelsPerMillimetre, 1, QLocale().decimalPoint().at(0)));
}

QString CalibrationProblemText(TCalibrationProblem problem)
{
    // Two problems share one message. TooShort gives the minimum in pixels, and None breaks out to
    // the empty result.
    switch (problem) {
    case TCalibrationProblem::LengthNotPositive:
    case TCalibrationProblem::OutOfRange:
        return LanguageMessage(TMessage::CalibrationLengthUnusable);
    case TCalibrationProblem::TooShort:
        return LanguageMessage(TMessage::CalibrationTooShort)
            .arg(QString::number(MinCalibrationPixels));
    case TCalibrationProblem::None:
        break;
    }
    return {};
}

QString CalibratedZoomCodesText(const TCalibrations& calibrations, const QString& device)
{
    QStringList codes;
    for (const std::uint8_t code : calibrations.CalibratedZoomCodes(device))
        codes << ZoomCodeText(code);
    if (codes.isEmpty())
        return LanguageMessage(TMessage::NoZoomCodeCalibrated);
    // Codes are joined with ", ", so 0x20 and 0x2f read "0x20, 0x2f" inside the message.
    return LanguageMessage(TMessage::CalibratedZoomCodes).arg(codes.join(QStringLiteral(", ")));
}

namespace {

QString ProblemLine(const CALIBRATION_FILE_PROBLEM& problem)
{
    const QString line = QString::number(problem.Line);
    switch (problem.Fault) {
    case TCalibrationFileFault::TooLarge:
        // The size limit is given in whole KiB, rounded down by integer division: a limit of
        // 100000 bytes would read 97.
        return LanguageMessage(TMessage::CalibrationFileTooLarge)
            .arg(QString::number(MaxCalibrationFileSize / 1024));
    case TCalibrationFileFault::NotText:
    case TCalibrationFileFault::NotCalibrationFile:
        return LanguageMessage(TMessage::NotCalibrationFile);
    case TCalibrationFileFault::Malformed:
        return LanguageMessage(TMessage::CalibrationLineMalformed).arg(line);
    case TCalibrationFileFault::ZoomCode:
        return LanguageMessage(TMessage::CalibrationLineZoomCode).arg(line);
    case TCalibrationFileFault::PixelsPerMillimetre:
        return LanguageMessage(TMessage::CalibrationLinePixelsPerMillimetre)
            .arg(line, QString::number(MaxPixelsPerMillimetre, 'f', 0));
    case TCalibrationFileFault::Time:
        return LanguageMessage(TMessage::CalibrationLineTime).arg(line);
    case TCalibrationFileFault::Duplicate:
        return LanguageMessage(TMessage::CalibrationLineDuplicate)
            .arg(line, QString::number(problem.FirstLine));
    }
    // Reached only for a fault value outside the enumerators.
    return {};
}

} // namespace

QString CalibrationsNotImportedText(const QString& file, const CALIBRATIONS_READ& read)
{
    QStringList lines {
        LanguageMessage(TMessage::CalibrationsNotImported).arg(QDir::toNativeSeparators(file))
    };
    if (!read.Unreadable.isEmpty())
        lines << LanguageMessage(TMessage::CalibrationFileUnreadable).arg(read.Unreadable);
    // With 14 problems, lines for the first 10 are followed by "…". With exactly 10, no ellipsis
    // is added. The unreadable reason, if any, comes before them.
    const int listed = std::min(int(read.Problems.size()), MaxListedCalibrationProblems);
    for (int i = 0; i < listed; ++i)
        lines << ProblemLine(read.Problems[std::size_t(i)]);
    if (int(read.Problems.size()) > listed)
        lines << QStringLiteral("…");
    return lines.join(QLatin1Char('\n'));
}
