// The main window's six languages: their files, the message table, the choice from the system
// locale, and System.ini's start-up settings with the one value written back to it.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>

inline constexpr std::size_t LanguageCount = 6;
// Message N lives in slot N, so slot 0 stays empty. Numbers 1 to 30 are the window's own texts;
// numbers from 31 on are used only where our own language files carry them.
inline constexpr std::size_t MessageSlots = 50;
// Shown when a snapshot request brought no picture from the microscope.
inline constexpr int SnapshotWithoutPictureMessage = 31;
// The device vanished while connected.
inline constexpr int DisconnectedMessage = 32;
// A download's closing message when not every picture arrived: %1 arrived of %2.
inline constexpr int DownloadIncompleteMessage = 33;
// Pictures that arrived but cannot be decoded: %1 their names.
inline constexpr int PicturesNotShownMessage = 34;
// The hint of the button that stops a running download.
inline constexpr int StopDownloadMessage = 35;
// TempPicDir cannot be created or written: %1 the folder.
inline constexpr int TempPicDirUnwritableMessage = 36;
// What Connect saw on ports that exist when no microscope answered, after message 15. %1 is the
// port's device name.
// The port exists but this user may not open it.
inline constexpr int PortNoPermissionMessage = 40;
// Follows the ports without permission once: the udev rule, or the dialout group.
inline constexpr int PortPermissionRemedyMessage = 41;
// Another program has the port open: %2 the programs, "name (process id)".
inline constexpr int PortHeldByMessage = 42;
// Another program has the port open and the system does not say which.
inline constexpr int PortHeldMessage = 43;
// The port opened, but nothing answered the ping.
inline constexpr int PortNoAnswerMessage = 44;
// The port exists but failed to open for another reason.
inline constexpr int PortNotOpenedMessage = 45;
// No port exists at all.
inline constexpr int NoPortsMessage = 46;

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
    // Reached only through the system locale.
    { "System_RUS.ini", "Russian", "RUS_", "Russian1", "Russian", false, "0419", "windows-1251" },
} };

using TLanguageMessages = std::array<QString, MessageSlots>;

// Filled once at start-up and only read afterwards, from any thread.
extern std::array<TLanguageMessages, LanguageCount> Messages;
extern std::array<QString, LanguageCount> Titles;
// The current language, 0 to 5; written on the UI thread, read by the command thread too.
extern std::atomic<std::uint8_t> LanguageMode;

// Message number of the current language; empty for a number without a slot. A LanguageMode
// outside the table reads as English.
QString LanguageMessage(int number);

struct TLanguageTexts {
    TLanguageMessages messages;
    QString title;
};

// The texts of one language from the bytes of its file. A missing key is the empty text. A file
// with a UTF-16 byte-order mark (either order) is UTF-16. Otherwise each line that is valid UTF-8
// is UTF-8 (a UTF-8 BOM is skipped) and any other line is in the language's legacy Windows code
// page, so a file saved in that code page reads whole and one stray byte spoils only its line.
TLanguageTexts ParseLanguageTexts(QByteArrayView fileBytes, const TLanguage& language);

// The bytes of a settings or language file; nothing when path is not a plain file that can be
// read, or is far too big to be one of ours.
std::optional<QByteArray> ReadDataFile(const QString& path);

// Reads the file at path into row language of Messages and Titles. False, with the row left as it
// was, when the path is not a readable file.
bool LoadLanguage(const QString& path, std::uint8_t language);

// The language a system language identifier chooses: "0404" 1, "0411" 2, "0804" 3, "041f" 4,
// "0419" 5, compared as exact texts; anything else 0.
std::uint8_t LanguageFromLanguageId(std::string_view languageId);

// System.ini: the start-up settings and the language written back.
inline constexpr const char* SettingsFileName = "System.ini";
inline constexpr const char* SettingsSection = "Image_Envirnment";
inline constexpr const char* LanguageModeKey = "LanguageMode";

struct TStartupSettings {
    // Nothing when the key is missing, not an integer, or no language (outside 0 to 5).
    std::optional<std::uint8_t> languageMode;
    QString iconFile;
    QString companyTitle;
    QString versionInfo;
    QString startupBmp;
    QString smallLogo;
};

// What the user is told, in every language, when a settings or language file is missing.
inline constexpr const char* LoadFailText = "Load system parameter fail";
inline constexpr const char* LoadFailCaption = "Error Message";

enum class TSettingsStatus {
    Read,
    // Missing, or not a file that can be read.
    FileMissing,
};

struct TSettingsResult {
    TSettingsStatus status = TSettingsStatus::FileMissing;
    TStartupSettings settings;
    // The file's English section, read in the same pass (when status is Read).
    TLanguageTexts english;
};

TSettingsResult ReadStartupSettings(const QString& path);
// The same from the file's bytes; the status is always Read.
TSettingsResult ParseStartupSettings(QByteArrayView fileBytes);
// Puts texts into row language of Messages and Titles.
void StoreLanguage(std::uint8_t language, TLanguageTexts texts);

enum class TSaveResult {
    Written,
    // The caller shows LoadFailText and closes the window.
    FileMissing,
    // The file exists but could not be read or replaced; it is left as it was.
    NotWritten,
};

// Writes mode as LanguageMode in the settings section of the file at path, in place: every other
// byte of the file stays as it was. A missing key is added, a bad value replaced. A UTF-16 file
// stays UTF-16 in its own byte order; one that would not come back byte for byte is NotWritten.
TSaveResult SaveLanguageMode(const QString& path, std::uint8_t mode);
