// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/data_folder.h"

#include <QDir>
#include <QFileInfo>

#include "texts/system_settings.h"

QString InstalledDataFolder(const QString& programFolder)
{
    return QDir::cleanPath(programFolder + QStringLiteral("/" LOUPEX_DATA_FROM_PROGRAM));
}

bool IsInstalledDataFolder(const QString& folder, const QString& programFolder)
{
    return QDir(folder) == QDir(InstalledDataFolder(programFolder));
}

QString ChooseStartFolder(const QString& workingFolder, const QString& programFolder)
{
    if (QFileInfo(workingFolder + QLatin1Char('/') + QLatin1String(SettingsFileName)).isFile())
        return workingFolder;
    const QString installed = InstalledDataFolder(programFolder);
    // An installed folder that lost its files still is the one to name in the box.
    if (QFileInfo(installed).isDir())
        return installed;
    return workingFolder;
}
