#include "languages.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <charconv>
#include <memory>
#include <optional>
#include <string>

#include "ini_edit.h"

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

// Only a plain file: a folder or a pipe of that name is not a settings file (and a pipe would
// block the read).
std::optional<QByteArray> ReadSmallFile(const QString& path)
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

// The whole file becomes text before it is parsed: in Shift_JIS or Big5 a character's second byte
// can look like an ASCII bracket or backslash.
QString DecodeFile(QByteArrayView bytes, const char* legacyEncoding)
{
    QStringDecoder utf8(QStringConverter::Utf8);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    QStringDecoder legacy(legacyEncoding);
    if (!legacy.isValid())
        return text;
    return legacy.decode(bytes);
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

// "'abc' is not a valid integer value" for anything but an optionally signed decimal that fits in
// 32 bits.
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

bool LoadLanguage(const QString& path, std::uint8_t language)
{
    if (language >= LanguageCount)
        return false;
    const std::optional<QByteArray> bytes = ReadSmallFile(path);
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
    TSettingsResult result;
    const std::optional<QByteArray> bytes = ReadSmallFile(path);
    if (!bytes)
        return result;
    const TIniValues ini(DecodeFile(*bytes, Languages[0].legacyEncoding));
    const auto value = [&ini](const char* key) { return ini.Value(SettingsSection, key); };

    const QString languageMode = value(LanguageModeKey);
    const std::optional<std::int32_t> mode = ParseInteger(languageMode);
    if (!mode) {
        result.status = TSettingsStatus::BadLanguageMode;
        result.error = QStringLiteral("'%1' is not a valid integer value").arg(languageMode);
        return result;
    }
    TStartupSettings& settings = result.settings;
    settings.languageMode = std::uint8_t(std::uint32_t(*mode) & 0xFF);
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
    const std::optional<QByteArray> bytes = ReadSmallFile(path);
    if (!bytes)
        return TSaveResult::NotWritten;
    const QByteArray edited
        = SetIniValue(*bytes, SettingsSection, LanguageModeKey, std::to_string(mode));
    if (edited == *bytes)
        return TSaveResult::Written;
    // The new text goes to a temporary file that replaces the old one only when complete, so a
    // full disk or a crash never leaves half a System.ini. Where the folder is not writable but
    // the file is, it is written in place.
    QSaveFile file(path);
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly) || file.write(edited) != edited.size() || !file.commit())
        return TSaveResult::NotWritten;
    return TSaveResult::Written;
}
