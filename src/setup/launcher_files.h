// SPDX-License-Identifier: GPL-3.0-or-later
// The launcher's INI files, where it finds them, and the texts they hold.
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
    // Said when a button's program is not on the medium, %1 the path looked for; same index.
    std::array<QString, LanguageCount> programMissing;
};

struct TLauncherFile {
    const char* fileName;
    // Ends the three button keys: "AP_Install_" + keySuffix.
    const char* keySuffix;
    std::uint8_t language;
    // CompanyInfo.ini also names the title, the version and the pictures.
    bool companyInfo;
    // How the file was encoded before it was UTF-8.
    const char* legacyEncoding;
};

// In the order they are read.
inline constexpr std::array<TLauncherFile, LanguageCount> LauncherFiles { {
    { "CompanyInfo.ini", "Eng", 0, true, "windows-1252" },
    { "System_TC.ini", "TC", 1, false, "Big5" },
    { "System_SC.ini", "SC", 3, false, "GBK" },
    { "System_JPN.ini", "JPN", 2, false, "Shift_JIS" },
    { "System_TR.ini", "TR", 4, false, "windows-1254" },
    { "System_RUS.ini", "RUS", 5, false, "windows-1251" },
} };

// Where the launcher reads its files: the working folder when it holds CompanyInfo.ini, as on the
// installation medium or in the build folder; else the installed data folder found from the
// program's own folder ("/usr/bin" gives "/usr/share/loupex") when it exists; else the working
// folder, where the missing files are then named.
QString LauncherFolder(const QString& workingFolder, const QString& programFolder);

// Reads the section "Information" of an INI file into texts; a missing key reads as the empty
// text. A file with a UTF-16 byte-order mark is UTF-16; otherwise each line is UTF-8 when it is
// valid UTF-8 and in the file's legacy code page when it is not. False when the file does not
// exist or cannot be read.
bool ReadLauncherFile(const QString& path, const TLauncherFile& file, TLauncherTexts& texts);

// The language a Windows language identifier selects: "0404" 1, "0411" 2, "0804" 3, "041f" 4,
// "0419" 5, compared as exact texts; anything else 0.
std::uint8_t LanguageFromLanguageId(const QString& languageId);
