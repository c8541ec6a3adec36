// SPDX-License-Identifier: GPL-3.0-or-later
#include "texts/languages.h"

#include <string>

#include "texts/ini_text.h"

// One row per language in the order of Languages. Slot N of a row holds message N.
std::array<TLanguageMessages, LanguageCount> Messages;
std::array<QString, LanguageCount> Titles;
std::atomic<std::uint8_t> LanguageMode { 0 };

// For Japanese this reads "JPN_Message1" to "JPN_Message399" and "JPN_Title" in section
// "Japanese". Slot 0 is never filled.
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

QString LanguageMessage(TMessage message)
{
    // Loaded once, so the range check and the index use the same value even if the UI thread
    // changes the language meanwhile.
    std::size_t language = LanguageMode.load();
    if (language >= LanguageCount)
        language = 0;
    const int number = int(message);
    // A TMessage number outside the row gives the empty text instead of reading past the array.
    if (number < 0 || std::size_t(number) >= MessageSlots)
        return {};
    return Messages[language][std::size_t(number)];
}

QString LanguageMessageOr(TMessage message, const char* english)
{
    const QString text = LanguageMessage(message);
    return text.isEmpty() ? QString::fromUtf8(english) : text;
}

TLanguageTexts ParseLanguageTexts(QByteArrayView fileBytes, const TLanguage& language)
{
    return LanguageTexts(TIniValues(DecodeIniFile(fileBytes, language.legacyEncoding)), language);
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
    const std::optional<QByteArray> bytes = ReadDataFile(path);
    if (!bytes)
        return false;
    // The file is parsed before anything is stored, so the row is replaced whole. Keys missing
    // from the file become empty texts.
    StoreLanguage(language, ParseLanguageTexts(*bytes, Languages[language]));
    return true;
}

std::uint8_t LanguageFromLanguageId(std::string_view languageId)
{
    // Starts at 1 because English is only the fall-back and is never matched by its identifier.
    for (std::size_t language = 1; language < LanguageCount; ++language) {
        if (languageId == Languages[language].languageId)
            return std::uint8_t(language);
    }
    return 0;
}
