// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/cli_languages.h"

#include <QDir>
#include <QFileInfo>

#include "platform/system_environment.h"
#include "texts/languages.h"
#include "texts/system_settings.h"

// Picks the settings folder: the program's own folder when it holds the settings file, else the
// data folder reached from it through LOUPEX_DATA_FROM_PROGRAM. The startup settings are read from
// there. If they cannot be read, problem gets the settings file's native path and no language file
// is loaded. Otherwise each of the LanguageCount files is loaded, with each load's result ignored.
// LanguageMode is then taken from the settings, else from the system's language.
bool LoadCliLanguages(const QString& programFolder, QString& problem)
{
    QString folder = programFolder;
    if (!QFileInfo(QDir(folder).filePath(QLatin1String(SettingsFileName))).isFile())
        folder = QDir::cleanPath(programFolder + QStringLiteral("/" LOUPEX_DATA_FROM_PROGRAM));
    const TSettingsResult settings
        = ReadStartupSettings(QDir(folder).filePath(QLatin1String(SettingsFileName)));
    if (settings.status != TSettingsStatus::Read) {
        problem = QDir::toNativeSeparators(QDir(folder).filePath(QLatin1String(SettingsFileName)));
        return false;
    }
    for (std::size_t language = 0; language < LanguageCount; ++language)
        (void)LoadLanguage(QDir(folder).filePath(QLatin1String(Languages[language].fileName)),
            std::uint8_t(language));
    LanguageMode = settings.settings.languageMode.value_or(
        LanguageFromLanguageId(platform::SystemLanguageId()));
    return true;
}
