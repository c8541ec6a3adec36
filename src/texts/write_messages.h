// SPDX-License-Identifier: GPL-3.0-or-later
// What the user is told when a file cannot be written or a folder made: which one, and the
// system's own reason.
#pragma once

#include <QString>

// "Cannot write <file>: <reason>" in the current language; in English where the language file
// has no text for it. The path is shown with the system's separators.
QString CannotWriteText(const QString& file, const QString& reason);
// "Cannot create <folder>: <reason>", the same way.
QString CannotCreateText(const QString& folder, const QString& reason);
