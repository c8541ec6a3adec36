// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/user_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <string>

#include "pictures/reference_picture.h"
#include "pictures/working_file.h"
#include "texts/ini_text.h"
#include "texts/languages.h"

namespace {

const QString LanguageKey = QStringLiteral("Language/Chosen");
const QString TimeLapseFolderKey = QStringLiteral("TimeLapse/Folder");
const QString AutoConnectKey = QStringLiteral("Devices/ConnectWhenPluggedIn");

std::optional<bool> BoolValue(const QString& text)
{
    if (text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("false"))
        return false;
    return std::nullopt;
}

QString BoolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
const QString ReferenceModeKey = QStringLiteral("Reference/Mode");
const QString ReferenceOpacityKey = QStringLiteral("Reference/Opacity");

QString DialogKey(const QString& dialogName)
{
    return QStringLiteral("Dialogs/") + dialogName;
}

QString CheckBoxKey(const QString& checkBoxName)
{
    return QStringLiteral("Overlays/") + checkBoxName;
}

// A group and a name that need no escaping in the file, as all of Loupex's own keys are. Keys
// without a group are QSettings' "General" section, which Loupex never uses.
bool PlainKey(const QString& key, QString& group, QString& name)
{
    static const QRegularExpression plain(QStringLiteral("^([A-Za-z0-9_.-]+)/([A-Za-z0-9_.-]+)$"));
    const QRegularExpressionMatch match = plain.match(key);
    if (!match.hasMatch()
        || match.captured(1).compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
        return false;
    group = match.captured(1);
    name = match.captured(2);
    return true;
}

bool IsHexDigit(char32_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool IsDigitOf(char32_t c, int base)
{
    return base == 16 ? IsHexDigit(c) : c >= '0' && c <= '7';
}

char32_t DigitValue(char32_t c)
{
    if (c >= 'a')
        return c - 'a' + 10;
    if (c >= 'A')
        return c - 'A' + 10;
    return c - '0';
}

// Quoted, so commas, semicolons and blanks at either end stay text; the escapes QSettings reads
// back. A character written as \x<hex> is followed by a hex digit only as an escape of its own,
// or the reader would take that digit into the number.
QByteArray QuotedValue(const QString& value)
{
    QByteArray text = "\"";
    if (value.startsWith(QLatin1Char('@')))
        text += '@'; // "@@" reads as "@": a lone "@" would start a typed value
    bool afterHex = false;
    for (const char32_t c : value.toUcs4()) {
        const bool hexEscape = c < 0x20 || c == 0x7f || (afterHex && IsHexDigit(c));
        afterHex = false;
        if (c == '"' || c == '\\') {
            text += '\\';
            text += char(c);
        } else if (c == '\t') {
            text += "\\t";
        } else if (c == '\n') {
            text += "\\n";
        } else if (c == '\r') {
            text += "\\r";
        } else if (hexEscape) {
            text += "\\x" + QByteArray::number(quint32(c), 16);
            afterHex = true;
        } else {
            text += QString::fromUcs4(&c, 1).toUtf8();
        }
    }
    text += '"';
    return text;
}

// The text of a value as QSettings reads it, for the forms QSettings and QuotedValue write: plain
// text, or one quoted text, with backslash escapes and "@@" for a leading "@"; a ";" outside
// quotes starts a comment. Nothing for what is not one text (a list, a typed "@" value) or what
// QSettings might read otherwise (an unknown escape, quotes within the text, an unclosed quote).
std::optional<QString> SettingsValue(const QString& raw)
{
    const std::u32string text = raw.toStdU32String();
    const bool quoted = !text.empty() && text.front() == '"';
    std::u32string value;
    // Unquoted: the length up to the last character that is no blank before a comment.
    std::size_t kept = 0;
    bool closed = !quoted;
    std::size_t i = quoted ? 1 : 0;
    for (; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (quoted && c == '"') {
            closed = true;
            ++i;
            break;
        }
        if (!quoted && (c == '"' || c == ','))
            return std::nullopt;
        if (!quoted && c == ';')
            break;
        if (c != '\\') {
            value += c;
            if (c != ' ' && c != '\t')
                kept = value.size();
            continue;
        }
        if (++i == text.size())
            return std::nullopt;
        static const std::u32string simple = U"abfnrtv\"\'\\?";
        static const std::u32string meaning = U"\a\b\f\n\r\t\v\"\'\\?";
        const char32_t escaped = text[i];
        if (const std::size_t at = simple.find(escaped); at != std::u32string::npos) {
            value += meaning[at];
        } else if (escaped == 'x' || (escaped >= '0' && escaped <= '7')) {
            const int base = escaped == 'x' ? 16 : 8;
            std::size_t end = escaped == 'x' ? i + 1 : i;
            char32_t number = 0;
            for (; end < text.size() && IsDigitOf(text[end], base) && number <= 0x10FFFF; ++end)
                number = number * char32_t(base) + DigitValue(text[end]);
            if (end == i + 1 && base == 16)
                return std::nullopt;
            value += number;
            i = end - 1;
        } else {
            return std::nullopt;
        }
        kept = value.size();
    }
    if (!closed)
        return std::nullopt;
    if (quoted) {
        // After the closing quote, only blanks and a comment.
        const std::size_t next = text.find_first_not_of(U" \t", i);
        if (next != std::u32string::npos && text[next] != ';')
            return std::nullopt;
    } else {
        value.resize(kept);
    }
    if (value.starts_with(U"@@"))
        value.erase(0, 1);
    else if (value.starts_with(U"@"))
        return std::nullopt;
    return QString::fromStdU32String(value);
}

} // namespace

QByteArray UserSettingsText(const std::map<QString, QString>& values)
{
    std::map<QString, std::map<QString, QString>> groups;
    for (const auto& [key, value] : values) {
        QString group;
        QString name;
        if (PlainKey(key, group, name))
            groups[group][name] = value;
    }
    QByteArray text;
    for (const auto& [group, entries] : groups) {
        if (!text.isEmpty())
            text += '\n';
        text += '[' + group.toUtf8() + "]\n";
        for (const auto& [name, value] : entries)
            text += name.toUtf8() + '=' + QuotedValue(value) + '\n';
    }
    return text;
}

QString TUserSettings::DefaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)
        + QStringLiteral("/Loupex.ini");
}

TUserSettings::TUserSettings(QString path)
    : path_(std::move(path))
{
}

TUserSettings::TValues TUserSettings::Load() const
{
    TValues values;
    QFile file(path_);
    if (!QFileInfo(path_).isFile() || file.size() > MaxFileSize || !file.open(QIODevice::ReadOnly))
        return values;
    // Not through QSettings: it keeps files it has read and reads one again only when its size
    // or time changed, so a file replaced twice within the clock's step would read stale.
    const TIniValues ini(QString::fromUtf8(file.read(MaxFileSize)));
    for (const TIniValues::TEntry& entry : ini.Entries()) {
        const QString key = entry.section + QLatin1Char('/') + entry.key;
        QString group;
        QString name;
        if (!PlainKey(key, group, name))
            continue;
        if (std::optional<QString> value = SettingsValue(entry.value))
            values[key] = std::move(*value);
    }
    return values;
}

QString TUserSettings::Read(const QString& key) const
{
    const TValues values = Load();
    const auto found = values.find(key);
    return found == values.end() ? QString() : found->second;
}

platform::FILE_WRITE_RESULT TUserSettings::Write(const QString& key, const QString& value)
{
    // A file this user may not read is not replaced by one that lacks its values.
    if (QFile file(path_); file.exists() && QFileInfo(path_).isFile() && file.size() <= MaxFileSize
        && !file.open(QIODevice::ReadOnly))
        return { platform::TWriteError::Permission, platform::TWriteStep::None,
            file.errorString().toStdString() };
    // The file as it is now, so a value another copy of Loupex set meanwhile stays.
    TValues values = Load();
    values[key] = value;
    // The folder may not exist yet on a fresh account.
    QDir().mkpath(QFileInfo(path_).absolutePath());
    const QByteArray text = UserSettingsText(values);
    return platform::WriteFileWhole(FileSystemPath(path_),
        std::span(
            reinterpret_cast<const std::uint8_t*>(text.constData()), std::size_t(text.size())));
}

std::optional<std::uint8_t> TUserSettings::Language() const
{
    const QString text = Read(LanguageKey);
    bool number = false;
    const int language = text.toInt(&number);
    if (!number || language < 0 || language >= int(LanguageCount))
        return std::nullopt;
    return std::uint8_t(language);
}

QString TUserSettings::DialogFolder(const QString& dialogName) const
{
    return Read(DialogKey(dialogName));
}

std::optional<bool> TUserSettings::CheckBox(const QString& checkBoxName) const
{
    return BoolValue(Read(CheckBoxKey(checkBoxName)));
}

platform::FILE_WRITE_RESULT TUserSettings::SetLanguage(std::uint8_t language)
{
    return Write(LanguageKey, QString::number(language));
}

platform::FILE_WRITE_RESULT TUserSettings::ForgetLanguage()
{
    return Write(LanguageKey, QString());
}

platform::FILE_WRITE_RESULT TUserSettings::SetDialogFolder(
    const QString& dialogName, const QString& folder)
{
    return Write(DialogKey(dialogName), folder);
}

platform::FILE_WRITE_RESULT TUserSettings::SetCheckBox(const QString& checkBoxName, bool checked)
{
    return Write(CheckBoxKey(checkBoxName), BoolText(checked));
}

QString TUserSettings::TimeLapseFolder() const
{
    return Read(TimeLapseFolderKey);
}

platform::FILE_WRITE_RESULT TUserSettings::SetTimeLapseFolder(const QString& folder)
{
    return Write(TimeLapseFolderKey, folder);
}

std::optional<bool> TUserSettings::AutoConnect() const
{
    return BoolValue(Read(AutoConnectKey));
}

platform::FILE_WRITE_RESULT TUserSettings::SetAutoConnect(bool on)
{
    return Write(AutoConnectKey, BoolText(on));
}

std::optional<int> TUserSettings::ReadNumber(const QString& key, int first, int last) const
{
    bool number = false;
    const int value = Read(key).toInt(&number);
    if (!number || value < first || value > last)
        return std::nullopt;
    return value;
}

std::optional<int> TUserSettings::ReferenceMode() const
{
    return ReadNumber(ReferenceModeKey, 0, ReferenceModeCount - 1);
}

std::optional<int> TUserSettings::ReferenceOpacity() const
{
    return ReadNumber(ReferenceOpacityKey, 0, 100);
}

platform::FILE_WRITE_RESULT TUserSettings::SetReferenceMode(int mode)
{
    return Write(ReferenceModeKey, QString::number(mode));
}

platform::FILE_WRITE_RESULT TUserSettings::SetReferenceOpacity(int percent)
{
    return Write(ReferenceOpacityKey, QString::number(percent));
}
