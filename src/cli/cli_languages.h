// SPDX-License-Identifier: GPL-3.0-or-later
// The procedures' messages in the user's language, from the same language files the window reads.
#pragma once

#include <QString>

// The folder beside the program that holds System.ini (a build folder or a copy of one), else the
// installed data folder. Reads the six language files from it and takes the language
// System.ini names, else the system's. False with the folder's name in problem when System.ini
// cannot be read (the messages are then empty, the command line's own texts are not).
bool LoadCliLanguages(const QString& programFolder, QString& problem);
