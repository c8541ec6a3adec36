// SPDX-License-Identifier: GPL-3.0-or-later
// System.ini: the start-up settings of its own section, read with the file's English texts, and
// the one value written back to it, LanguageMode.
#pragma once

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>

#include "texts/languages.h"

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

enum class TSaveResult {
    Written,
    // The caller shows LoadFailText and closes the window.
    FileMissing,
    // The file exists but could not be read or replaced; it is left as it was.
    NotWritten,
};

// Writes mode as LanguageMode in the settings section of the file at path: every other byte of
// the file stays as it was. A missing key is added, a bad value replaced. A UTF-16 file stays
// UTF-16 in its own byte order; one that would not come back byte for byte is NotWritten. The
// file is replaced whole or not at all; reason, when given, gets why it was NotWritten (the
// system's words where the system refused).
TSaveResult SaveLanguageMode(const QString& path, std::uint8_t mode, QString* reason = nullptr);
