// SPDX-License-Identifier: GPL-3.0-or-later
// Where Loupex finds its data files: the working folder when it holds them, as it does when
// Loupex runs from its build folder or a copy of it; otherwise the installed data folder beside
// the program's own folder.
#pragma once

#include <QString>

// The installed data folder of a program in programFolder ("/usr/bin" gives "/usr/share/loupex").
// Relative to the program, so a relocated or staged installation finds its own files.
QString InstalledDataFolder(const QString& programFolder);

// folder is the installed data folder of the program in programFolder (the package's files, which
// Loupex never writes), however either is spelled.
bool IsInstalledDataFolder(const QString& folder, const QString& programFolder);

// The working folder when it holds System.ini; else the installed data folder when it exists;
// else the working folder, where start-up then names the missing files.
QString ChooseStartFolder(const QString& workingFolder, const QString& programFolder);
