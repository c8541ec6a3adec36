// SPDX-License-Identifier: GPL-3.0-or-later
#include "texts/system_settings.h"

#include <QByteArray>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>

#include <charconv>
#include <string>
#include <string_view>

#include "platform/file_write.h"
#include "texts/ini_edit.h"
#include "texts/ini_text.h"

namespace {

// Nothing for anything but an optionally signed decimal that fits in 32 bits.
std::optional<std::int32_t> ParseInteger(const QString& text)
{
    const QByteArray digits = text.trimmed().toLatin1();
    const char* begin = digits.constData();
    const char* end = begin + digits.size();
    if (end - begin > 1 && begin[0] == '+' && begin[1] != '-')
        ++begin;
    std::int32_t value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (begin == end || error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

// Only a language's number is used; anything else (a slip of the editor, a number of another
// program) is as if the key were missing.
std::optional<std::uint8_t> ParseLanguageMode(const QString& text)
{
    const std::optional<std::int32_t> mode = ParseInteger(text);
    if (!mode || *mode < 0 || std::size_t(*mode) >= LanguageCount)
        return std::nullopt;
    return std::uint8_t(*mode);
}

// text with LanguageMode set to value. A UTF-16 file is edited as UTF-8 and written back in its
// own byte order with its BOM; nothing when it would not come back byte for byte (an odd byte, a
// lone surrogate), so such a file is never rewritten.
std::optional<QByteArray> WithLanguageMode(const QByteArray& text, std::string_view value)
{
    const auto encoding = Utf16Encoding(text);
    if (!encoding)
        return SetIniValue(text, SettingsSection, LanguageModeKey, value);
    const auto encode = [&encoding](const QByteArray& utf8) -> QByteArray {
        QStringEncoder encoder(*encoding, QStringConverter::Flag::WriteBom);
        return encoder.encode(QString::fromUtf8(utf8));
    };
    QStringDecoder decoder(*encoding, QStringConverter::Flag::Stateless);
    const QByteArray utf8 = QString(decoder.decode(text)).toUtf8();
    if (decoder.hasError() || encode(utf8) != text)
        return std::nullopt;
    return encode(SetIniValue(utf8, SettingsSection, LanguageModeKey, value));
}

} // namespace

TSettingsResult ReadStartupSettings(const QString& path)
{
    const std::optional<QByteArray> bytes = ReadDataFile(path);
    if (!bytes)
        return {};
    return ParseStartupSettings(*bytes);
}

TSettingsResult ParseStartupSettings(QByteArrayView fileBytes)
{
    TSettingsResult result;
    const TIniValues ini(DecodeIniFile(fileBytes, Languages[0].legacyEncoding));
    const auto value = [&ini](const char* key) { return ini.Value(SettingsSection, key); };

    TStartupSettings& settings = result.settings;
    settings.languageMode = ParseLanguageMode(value(LanguageModeKey));
    settings.iconFile = value("Icon_File");
    settings.companyTitle = value("Company_Title");
    settings.versionInfo = value("Version_Info");
    settings.startupBmp = value("Startup_BMP");
    settings.smallLogo = value("SmallLogo");
    result.english = LanguageTexts(ini, Languages[0]);
    result.status = TSettingsStatus::Read;
    return result;
}

TSaveResult SaveLanguageMode(const QString& path, std::uint8_t mode, QString* reason)
{
    const auto notWritten = [reason](const QString& why) {
        if (reason)
            *reason = why;
        return TSaveResult::NotWritten;
    };
    if (!QFileInfo(path).isFile())
        return TSaveResult::FileMissing;
    const std::optional<QByteArray> bytes = ReadDataFile(path);
    if (!bytes)
        return notWritten(QStringLiteral("the file cannot be read"));
    const std::optional<QByteArray> edited = WithLanguageMode(*bytes, std::to_string(mode));
    if (!edited)
        return notWritten(QStringLiteral("its text would not stay as it is"));
    if (*edited == *bytes)
        return TSaveResult::Written;
    // Only through a new file that replaces the old one when complete: a full disk or a crash
    // never leaves half a System.ini, nor an empty one (which made the next start fail).
    const platform::FILE_WRITE_RESULT result
        = platform::WriteFileWhole(std::filesystem::path(path.toStdU16String()),
            std::span(reinterpret_cast<const std::uint8_t*>(edited->constData()),
                std::size_t(edited->size())));
    if (!result)
        return notWritten(QString::fromStdString(result.Reason));
    return TSaveResult::Written;
}
