// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's six languages: their files, the message table and the choice from the system
// locale.
#pragma once

#include <QByteArrayView>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>

#include "texts/messages.h"

class TIniValues;

inline constexpr std::size_t LanguageCount = 6;
// Message N lives in slot N, so slot 0 stays empty. Numbers 1 to 30 are the window's own texts;
// numbers from 31 on are used only where our own language files carry them.
inline constexpr std::size_t MessageSlots = 400;

struct TLanguage {
    const char* fileName;
    const char* section;
    // Starts every key of the section: prefix + "Message" + N, prefix + "Title".
    const char* keyPrefix;
    // Object name and fixed caption (UTF-8) of the Language menu's item.
    const char* menuItem;
    const char* menuCaption;
    bool menuItemVisible;
    // The system language identifier that chooses this language; English takes every other.
    const char* languageId;
    // How files written before they were UTF-8 are encoded.
    const char* legacyEncoding;
};

// Indexed by LanguageMode.
inline constexpr std::array<TLanguage, LanguageCount> Languages { {
    { "System.ini", "English", "Eng_", "EnglishMenu", "English", true, "", "windows-1252" },
    { "System_TC.ini", "TraditionalChinese", "TC_", "ChineseMenu", "正體中文", true, "0404",
        "Big5" },
    { "System_JPN.ini", "Japanese", "JPN_", "JapanMenu", "日本語", true, "0411", "Shift_JIS" },
    { "System_SC.ini", "SimpleChinese", "SC_", "SimpleChineseMenu", "簡体中文", true, "0804",
        "GBK" },
    { "System_TR.ini", "Turkish", "TR_", "Turkish1", "Turkish", true, "041f", "windows-1254" },
    { "System_RUS.ini", "Russian", "RUS_", "Russian1", "Русский", true, "0419", "windows-1251" },
} };

using TLanguageMessages = std::array<QString, MessageSlots>;

// The program's language table and the language chosen: facts of the whole process, not of one
// microscope (every microscope and the window speak the user's one language), so they stay at
// namespace scope. Filled once at start-up and only read afterwards, from any thread.
extern std::array<TLanguageMessages, LanguageCount> Messages;
extern std::array<QString, LanguageCount> Titles;
// The current language, 0 to 5; written on the UI thread, read by the command threads too.
extern std::atomic<std::uint8_t> LanguageMode;

// The message in the current language; empty for a value without a slot. A LanguageMode outside
// the table reads as English.
QString LanguageMessage(TMessage message);
// The same, or english (UTF-8) where the language file does not have the message: the messages
// that came after the first language files must not give a blank text.
QString LanguageMessageOr(TMessage message, const char* english);

struct TLanguageTexts {
    TLanguageMessages messages;
    QString title;
};

// The texts of one language from the bytes of its file. A missing key is the empty text. A file
// with a UTF-16 byte-order mark (either order) is UTF-16. Otherwise each line that is valid UTF-8
// is UTF-8 (a UTF-8 BOM is skipped) and any other line is in the language's legacy Windows code
// page, so a file saved in that code page reads whole and one stray byte spoils only its line.
TLanguageTexts ParseLanguageTexts(QByteArrayView fileBytes, const TLanguage& language);

// Reads the file at path into row language of Messages and Titles. False, with the row left as it
// was, when the path is not a readable file.
bool LoadLanguage(const QString& path, std::uint8_t language);

// The language a system language identifier chooses: "0404" 1, "0411" 2, "0804" 3, "041f" 4,
// "0419" 5, compared as exact texts; anything else 0.
std::uint8_t LanguageFromLanguageId(std::string_view languageId);

// The texts of one language from the values of its file.
TLanguageTexts LanguageTexts(const TIniValues& ini, const TLanguage& language);
// Puts texts into row language of Messages and Titles.
void StoreLanguage(std::uint8_t language, TLanguageTexts texts);
