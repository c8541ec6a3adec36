// SPDX-License-Identifier: GPL-3.0-or-later
#include "pictures/calibration.h"

#include <cmath>
#include <set>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineF>
#include <QList>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringDecoder>

#include "link/protocol.h"
#include "pictures/working_file.h"

namespace {

// The first line that is neither blank nor a comment must equal this once its blanks are collapsed
// to single spaces; CalibrationsText writes it too.
const QByteArray FormatLine = "loupex-calibrations 1";

bool ValidCalibration(const CALIBRATION& calibration)
{
    // The value must be finite and in (0, MaxPixelsPerMillimetre], and the time must be valid and
    // after the start of the epoch.
    return std::isfinite(calibration.PixelsPerMillimetre) && calibration.PixelsPerMillimetre > 0
        && calibration.PixelsPerMillimetre <= MaxPixelsPerMillimetre && calibration.When.isValid()
        && calibration.When.toSecsSinceEpoch() > 0;
}

QDateTime ToTheSecondUtc(const QDateTime& when)
{
    // Milliseconds are dropped, so a stored time equals what the ISO text form, which has whole
    // seconds, reads back.
    return QDateTime::fromSecsSinceEpoch(when.toSecsSinceEpoch(), Qt::UTC);
}

bool Matches(const QRegularExpression& pattern, const QString& text)
{
    return pattern.match(text).hasMatch();
}

std::optional<std::uint8_t> ZoomCodeField(const QString& field)
{
    // Exactly "0x" or "0X" and two hex digits. For example, "0x1A" gives 26, while "0x1" and "1A"
    // are refused.
    static const QRegularExpression pattern(QStringLiteral("^0[xX][0-9A-Fa-f]{2}$"));
    if (!Matches(pattern, field))
        return std::nullopt;
    return std::uint8_t(field.mid(2).toUInt(nullptr, 16));
}

std::optional<double> PixelsPerMillimetreField(const QString& field)
{
    // No sign, no "inf" or "nan", no comma: only what CalibrationsText writes and people type.
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9]+(\\.[0-9]+)?([eE][-+]?[0-9]{1,3})?$"));
    if (!Matches(pattern, field))
        return std::nullopt;
    // The pattern still lets through "0", and exponents such as "9e999" that overflow to infinity;
    // these are refused below.
    const double value = field.toDouble();
    if (!std::isfinite(value) || value <= 0 || value > MaxPixelsPerMillimetre)
        return std::nullopt;
    return value;
}

std::optional<QDateTime> TimeField(const QString& field)
{
    // The pattern fixes the shape only. A date such as month 13 still fails in fromString, and the
    // epoch's first second is refused as well.
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z$"));
    if (!Matches(pattern, field))
        return std::nullopt;
    const QDateTime when = QDateTime::fromString(field, Qt::ISODate);
    if (!when.isValid() || when.toSecsSinceEpoch() <= 0)
        return std::nullopt;
    return ToTheSecondUtc(when);
}

// The text's lines without their line ends; a missing last line end makes no empty line.
QStringList Lines(const QString& text)
{
    // For example, "a\r\nb\n" gives "a" and "b", while "a\n\n" gives "a" and one empty line.
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    return lines;
}

bool Skipped(const QString& line)
{
    const QString trimmed = line.trimmed();
    // Whitespace-only lines and lines whose first non-blank character is '#' are ignored.
    return trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#'));
}

} // namespace

double CalibratedFieldWidth(const CALIBRATION& calibration)
{
    // Gives the field's width in millimetres at PICTURE_WIDTH pixels, or 0 when the calibration
    // has no positive value.
    return calibration.PixelsPerMillimetre > 0 ? PICTURE_WIDTH / calibration.PixelsPerMillimetre
                                               : 0;
}

bool ValidDeviceKey(const QString& device)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9._:-]{1,64}$"));
    // Empty means any device; otherwise 1 to 64 characters from the set the pattern lists.
    return device.isEmpty() || Matches(pattern, device);
}

QString CalibrationDeviceKey(std::string_view serial)
{
    if (serial.empty())
        return {};
    // "sn:" plus at most 61 serial bytes comes to at most 64 characters, within ValidDeviceKey's
    // limit.
    QString key = QStringLiteral("sn:");
    for (const char c : serial.substr(0, 61)) {
        const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
            || c == '.' || c == '_' || c == ':' || c == '-';
        // Any other byte becomes '_'. For example, "AB 12" gives "sn:AB_12".
        key += kept ? QChar::fromLatin1(c) : QChar(u'_');
    }
    return key;
}

std::optional<CALIBRATION> TCalibrations::Find(std::uint8_t zoomCode, const QString& device) const
{
    // The device's own entry wins; failing that, the entry for any device is used. With an empty
    // device both lookups use the same key.
    if (const auto own = entries_.find({ device, zoomCode }); own != entries_.end())
        return own->second;
    if (const auto any = entries_.find({ QString(), zoomCode }); any != entries_.end())
        return any->second;
    return std::nullopt;
}

bool TCalibrations::Set(
    std::uint8_t zoomCode, const CALIBRATION& calibration, const QString& device)
{
    if (!ValidDeviceKey(device) || !ValidCalibration(calibration))
        return false;
    // An existing entry for the same device and zoom code is overwritten, and the time is stored
    // to the second in UTC.
    entries_[{ device, zoomCode }]
        = { calibration.PixelsPerMillimetre, ToTheSecondUtc(calibration.When) };
    return true;
}

bool TCalibrations::Reset(std::uint8_t zoomCode, const QString& device)
{
    // Only the exact key is erased. Resetting a device's entry leaves any any-device entry, which
    // Find then returns.
    return entries_.erase({ device, zoomCode }) > 0;
}

void TCalibrations::ResetAll()
{
    entries_.clear();
}

void TCalibrations::Merge(const TCalibrations& other)
{
    // On a shared key, other's calibration replaces this one's.
    for (const auto& [key, calibration] : other.entries_)
        entries_[key] = calibration;
}

std::vector<std::uint8_t> TCalibrations::CalibratedZoomCodes(const QString& device) const
{
    // The std::set merges codes held both for the device and for any device, and yields them in
    // ascending order.
    std::set<std::uint8_t> codes;
    for (const auto& [key, calibration] : entries_)
        if (key.first.isEmpty() || key.first == device)
            codes.insert(key.second);
    return { codes.begin(), codes.end() };
}

std::vector<TCalibrations::ENTRY> TCalibrations::Entries() const
{
    std::vector<ENTRY> entries;
    for (const auto& [key, calibration] : entries_)
        entries.push_back({ key.first, key.second, calibration });
    return entries;
}

TCalibrations TCalibrations::ForDevice(const QString& device) const
{
    TCalibrations applying;
    // Every result key has an empty device; entries for other devices are dropped.
    for (const auto& [key, calibration] : entries_) {
        const std::pair<QString, std::uint8_t> anyDevice { QString(), key.second };
        // The device's own replaces the one for any device, whichever comes first.
        if (key.first.isEmpty())
            applying.entries_.try_emplace(anyDevice, calibration);
        else if (key.first == device)
            applying.entries_[anyDevice] = calibration;
    }
    return applying;
}

CALIBRATION_OUTCOME CalibrationFromDistance(double pixels, KNOWN_LENGTH length,
    std::uint8_t zoomCode, QSize devicePictureSize, TPictureShown shown, const QDateTime& when)
{
    const double millimetres = length.Millimetres();
    // The length is checked before the pixels, so a bad length is reported even for a drag that is
    // also too short.
    if (!std::isfinite(millimetres) || millimetres <= 0)
        return { std::nullopt, TCalibrationProblem::LengthNotPositive };
    if (!std::isfinite(pixels) || pixels < MinCalibrationPixels)
        return { std::nullopt, TCalibrationProblem::TooShort };
    // The field spans shownPixels of this picture; at the live frame's width it spans 320.
    const double shownPixels = ShownFieldPixels(zoomCode, devicePictureSize, shown);
    // For example, when shownPixels equals PICTURE_WIDTH, 160 pixels over 2 mm gives 80 per
    // millimetre. A non-positive shownPixels yields a meaningless value here, which the next check
    // refuses.
    const double perMillimetre = pixels / millimetres * PICTURE_WIDTH / shownPixels;
    const CALIBRATION calibration { perMillimetre, ToTheSecondUtc(when) };
    if (shownPixels <= 0 || !ValidCalibration(calibration))
        return { std::nullopt, TCalibrationProblem::OutOfRange };
    return { calibration, TCalibrationProblem::None };
}

CALIBRATION_OUTCOME CalibrationFromDrag(QPointF from, QPointF to, KNOWN_LENGTH length,
    std::uint8_t zoomCode, QSize devicePictureSize, TPictureShown shown, const QDateTime& when)
{
    // The drag's straight-line length in picture pixels. For example, (0,0) to (30,40) is 50.
    return CalibrationFromDistance(
        QLineF(from, to).length(), length, zoomCode, devicePictureSize, shown, when);
}

QByteArray CalibrationsText(const TCalibrations& calibrations)
{
    QByteArray text = "# Loupex calibrations: zoom code, pixels per millimetre on the picture at "
                      "the live frame's width\n# (320 pixels across the field), when (UTC), "
                      "device (none: any device)\n"
        + FormatLine + '\n';
    for (const TCalibrations::ENTRY& entry : calibrations.Entries()) {
        // The zoom code is written as two lowercase hex digits, the value in its shortest
        // round-trip form and the time in UTC ISO form; ZoomCodeField, PixelsPerMillimetreField
        // and TimeField accept each of these.
        QString line = QStringLiteral("0x%1 %2 %3")
                           .arg(entry.ZoomCode, 2, 16, QLatin1Char('0'))
                           .arg(QString::number(entry.Calibration.PixelsPerMillimetre, 'g',
                               QLocale::FloatingPointShortest))
                           .arg(entry.Calibration.When.toUTC().toString(Qt::ISODate));
        // The device field is left out for any-device entries, so such a line has three fields.
        if (!entry.Device.isEmpty())
            line += QLatin1Char(' ') + entry.Device;
        text += line.toUtf8() + '\n';
    }
    return text;
}

CALIBRATIONS_READ ReadCalibrationsText(QByteArrayView bytes)
{
    CALIBRATIONS_READ read;
    // Size is checked first, so an oversized file is never decoded.
    if (bytes.size() > MaxCalibrationFileSize) {
        read.Problems.push_back({ 0, TCalibrationFileFault::TooLarge });
        return read;
    }
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    // A NUL byte is valid UTF-8 but is still refused as text.
    if (utf8.hasError() || bytes.contains('\0')) {
        read.Problems.push_back({ 0, TCalibrationFileFault::NotText });
        return read;
    }
    // A leading byte order mark is dropped, so it does not spoil the comparison with the format
    // line.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);

    const QStringList lines = Lines(text);
    static const QRegularExpression blanks(QStringLiteral("[ \t]+"));
    TCalibrations calibrations;
    // Maps each device and zoom-code pair to the line that first set it, so a repeat can name that
    // line; Set alone would overwrite silently.
    std::map<std::pair<QString, std::uint8_t>, int> firstLines;
    bool formatSeen = false;
    for (int i = 0; i < lines.size(); ++i) {
        const int lineNumber = i + 1;
        if (Skipped(lines[i]))
            continue;
        const QStringList fields = lines[i].trimmed().split(blanks);
        if (!formatSeen) {
            // A first meaningful line that is not the format line gives one problem, and reading
            // stops there.
            if (fields.join(QLatin1Char(' ')).toUtf8() != FormatLine) {
                // Not this format: its lines would only be noise.
                read.Problems.push_back({ lineNumber, TCalibrationFileFault::NotCalibrationFile });
                return read;
            }
            formatSeen = true;
            continue;
        }
        const auto fault = [&](TCalibrationFileFault kind, int firstLine = 0) {
            read.Problems.push_back({ lineNumber, kind, firstLine });
        };
        // Three fields for any device, four with a device key; the device key is checked below.
        if (fields.size() < 3 || fields.size() > 4) {
            fault(TCalibrationFileFault::Malformed);
            continue;
        }
        const std::optional<std::uint8_t> zoomCode = ZoomCodeField(fields[0]);
        if (!zoomCode) {
            fault(TCalibrationFileFault::ZoomCode);
            continue;
        }
        const std::optional<double> perMillimetre = PixelsPerMillimetreField(fields[1]);
        if (!perMillimetre) {
            fault(TCalibrationFileFault::PixelsPerMillimetre);
            continue;
        }
        const std::optional<QDateTime> when = TimeField(fields[2]);
        if (!when) {
            fault(TCalibrationFileFault::Time);
            continue;
        }
        const QString device = fields.size() == 4 ? fields[3] : QString();
        if (!ValidDeviceKey(device)) {
            fault(TCalibrationFileFault::Malformed);
            continue;
        }
        // Only lines that passed every field check are recorded, so a malformed line never counts
        // as a first occurrence.
        const auto [first, added] = firstLines.emplace(std::pair(device, *zoomCode), lineNumber);
        if (!added) {
            fault(TCalibrationFileFault::Duplicate, first->second);
            continue;
        }
        calibrations.Set(*zoomCode, { *perMillimetre, *when }, device);
    }
    if (!formatSeen)
        read.Problems.push_back({ 0, TCalibrationFileFault::NotCalibrationFile });
    // All or nothing: a single problem anywhere means no calibrations are handed back.
    if (read.Problems.empty())
        read.Calibrations = std::move(calibrations);
    return read;
}

QString DefaultCalibrationsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)
        + QStringLiteral("/Calibrations.txt");
}

CALIBRATIONS_READ LoadCalibrations(const QString& path)
{
    const QFileInfo info(path);
    // A missing file is no error: it reads as an empty set of calibrations with no problems.
    if (!info.exists())
        return { TCalibrations(), {}, {} };
    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        CALIBRATIONS_READ read;
        // A path that exists but is no regular file, or fails to open, is reported through
        // Unreadable, with no calibrations and no line problems.
        read.Unreadable = info.isFile() ? file.errorString() : QStringLiteral("Not a file");
        return read;
    }
    // One byte more than is allowed, so a larger file is told apart without reading it all.
    return ReadCalibrationsText(file.read(MaxCalibrationFileSize + 1));
}

platform::FILE_WRITE_RESULT SaveCalibrations(const QString& path, const TCalibrations& calibrations)
{
    // The folder may not exist yet on a fresh account.
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray text = CalibrationsText(calibrations);
    return platform::WriteFileWhole(FileSystemPath(path),
        std::span(
            reinterpret_cast<const std::uint8_t*>(text.constData()), std::size_t(text.size())));
}
