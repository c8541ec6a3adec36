// The launcher's INI files, read from the working folder, and the texts they hold.
#pragma once

#include <QString>

#include <array>
#include <cstdint>

inline constexpr std::size_t LanguageCount = 6;

struct TButtonTexts {
    QString installApplication;
    QString installUsbDriver;
    QString exit;
};

struct TLauncherTexts {
    QString title;
    QString versionNumber;
    QString iconFile;
    QString startupBmp;
    // Indexed by language: 0 English, 1 Traditional Chinese, 2 Japanese, 3 Simplified Chinese,
    // 4 Turkish, 5 Russian.
    std::array<TButtonTexts, LanguageCount> buttons;
};

struct TLauncherFile {
    const char* fileName;
    // Ends the three button keys: "AP_Install_" + keySuffix.
    const char* keySuffix;
    std::uint8_t language;
    // CompanyInfo.ini also names the title, the version and the pictures.
    bool companyInfo;
};

// In the order they are read.
inline constexpr std::array<TLauncherFile, LanguageCount> LauncherFiles { {
    { "CompanyInfo.ini", "Eng", 0, true },
    { "System_TC.ini", "TC", 1, false },
    { "System_SC.ini", "SC", 3, false },
    { "System_JPN.ini", "JPN", 2, false },
    { "System_TR.ini", "TR", 4, false },
    { "System_RUS.ini", "RUS", 5, false },
} };

// Reads the section "Information" of a UTF-8 INI file into texts; a missing key reads as the
// empty text. False when the file does not exist or cannot be read.
bool ReadLauncherFile(const QString& path, const TLauncherFile& file, TLauncherTexts& texts);

// The language a Windows language identifier selects: "0404" 1, "0411" 2, "0804" 3, "041f" 4,
// "0419" 5, compared as exact texts; anything else 0.
std::uint8_t LanguageFromLanguageId(const QString& languageId);
