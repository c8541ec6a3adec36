#include "texts/languages.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <charconv>
#include <memory>
#include <optional>
#include <string>

#include "texts/ini_edit.h"

// Used header-only: the narrow reader takes the UTF-8 text as it is and needs no converters.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

std::array<TLanguageMessages, LanguageCount> Messages;
std::array<QString, LanguageCount> Titles;
std::atomic<std::uint8_t> LanguageMode { 0 };

namespace {

// Far above any real language file; a bigger file is not one of ours and is not read into memory.
constexpr qint64 MaxFileSize = 1 << 20;

constexpr QByteArrayView Utf8Bom = "\xEF\xBB\xBF";
constexpr QByteArrayView Utf16LeBom = "\xFF\xFE";
constexpr QByteArrayView Utf16BeBom = "\xFE\xFF";

// The encoding a UTF-16 byte-order mark names; nothing for any other file.
std::optional<QStringConverter::Encoding> Utf16Encoding(QByteArrayView bytes)
{
    if (bytes.startsWith(Utf16LeBom))
        return QStringConverter::Utf16LE;
    if (bytes.startsWith(Utf16BeBom))
        return QStringConverter::Utf16BE;
    return std::nullopt;
}

// Decoded line by line, not as a whole: a file may mix lines saved in UTF-8 with lines saved in
// the legacy code page by an editor that kept what it read. A legacy line is decoded whole before
// it is parsed: in Shift_JIS or Big5 a character's second byte can look like an ASCII bracket or
// backslash. Line feeds are never part of a character in these code pages.
QString DecodeFile(QByteArrayView bytes, const char* legacyEncoding)
{
    if (const auto encoding = Utf16Encoding(bytes)) {
        // The decoder drops the BOM.
        QStringDecoder utf16(*encoding, QStringConverter::Flag::Stateless);
        return utf16.decode(bytes);
    }
    if (bytes.startsWith(Utf8Bom))
        bytes = bytes.sliced(Utf8Bom.size());
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QStringDecoder legacy(legacyEncoding, QStringConverter::Flag::Stateless);
    QString text;
    text.reserve(bytes.size());
    while (!bytes.isEmpty()) {
        const qsizetype newline = bytes.indexOf('\n');
        const qsizetype end = newline < 0 ? bytes.size() : newline + 1;
        const QByteArrayView line = bytes.first(end);
        bytes = bytes.sliced(end);
        utf8.resetState();
        const QString decoded = utf8.decode(line);
        if (!utf8.hasError() || !legacy.isValid()) {
            text += decoded;
            continue;
        }
        legacy.resetState();
        text += legacy.decode(line);
    }
    return text;
}

// An INI text's values, looked up the way the system's reader does (names without regard to case).
class TIniValues {
public:
    explicit TIniValues(QString text)
    {
        // The parser stops at a zero byte; a stray one must not hide the rest of the file.
        text.remove(QChar(u'\0'));
        utf8_ = text.toUtf8();
        ini_.SetUnicode(true);
        // Fails only when out of memory; every lookup then gives the empty text.
        ini_.LoadData(utf8_.constData(), std::size_t(utf8_.size()));
    }

    QString Value(const char* section, const std::string& key) const
    {
        return QString::fromUtf8(ini_.GetValue(section, key.c_str(), ""));
    }

private:
    QByteArray utf8_;
    CSimpleIniA ini_;
};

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

TLanguageTexts LanguageTexts(const TIniValues& ini, const TLanguage& language)
{
    TLanguageTexts texts;
    for (std::size_t number = 1; number < MessageSlots; ++number) {
        texts.messages[number] = ini.Value(
            language.section, language.keyPrefix + std::string("Message") + std::to_string(number));
    }
    texts.title = ini.Value(language.section, language.keyPrefix + std::string("Title"));
    return texts;
}

} // namespace

QString LanguageMessage(int number)
{
    std::size_t language = LanguageMode.load();
    if (language >= LanguageCount)
        language = 0;
    if (number < 0 || std::size_t(number) >= MessageSlots)
        return {};
    return Messages[language][std::size_t(number)];
}

TLanguageTexts ParseLanguageTexts(QByteArrayView fileBytes, const TLanguage& language)
{
    return LanguageTexts(TIniValues(DecodeFile(fileBytes, language.legacyEncoding)), language);
}

void StoreLanguage(std::uint8_t language, TLanguageTexts texts)
{
    if (language >= LanguageCount)
        return;
    Messages[language] = std::move(texts.messages);
    Titles[language] = std::move(texts.title);
}

// Only a plain file: a folder or a pipe of that name is not a settings file (and a pipe would
// block the read).
std::optional<QByteArray> ReadDataFile(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxFileSize)
        return std::nullopt;
    QByteArray bytes = file.read(MaxFileSize + 1);
    if (bytes.size() != file.size())
        return std::nullopt;
    return bytes;
}

bool LoadLanguage(const QString& path, std::uint8_t language)
{
    if (language >= LanguageCount)
        return false;
    const std::optional<QByteArray> bytes = ReadDataFile(path);
    if (!bytes)
        return false;
    StoreLanguage(language, ParseLanguageTexts(*bytes, Languages[language]));
    return true;
}

std::uint8_t LanguageFromLanguageId(std::string_view languageId)
{
    for (std::size_t language = 1; language < LanguageCount; ++language) {
        if (languageId == Languages[language].languageId)
            return std::uint8_t(language);
    }
    return 0;
}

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
    const TIniValues ini(DecodeFile(fileBytes, Languages[0].legacyEncoding));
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

TSaveResult SaveLanguageMode(const QString& path, std::uint8_t mode)
{
    if (!QFileInfo(path).isFile())
        return TSaveResult::FileMissing;
    const std::optional<QByteArray> bytes = ReadDataFile(path);
    if (!bytes)
        return TSaveResult::NotWritten;
    const std::optional<QByteArray> edited = WithLanguageMode(*bytes, std::to_string(mode));
    if (!edited)
        return TSaveResult::NotWritten;
    if (*edited == *bytes)
        return TSaveResult::Written;
    // The new text goes to a temporary file that replaces the old one only when complete, so a
    // full disk or a crash never leaves half a System.ini. Where the folder is not writable but
    // the file is, it is written in place.
    QSaveFile file(path);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly) || file.write(*edited) != edited->size() || !file.commit())
        return TSaveResult::NotWritten;
    return TSaveResult::Written;
}
