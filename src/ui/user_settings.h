// SPDX-License-Identifier: GPL-3.0-or-later
// What the user changes and Loupex keeps for the next start, per user: the language chosen from
// the menu, the last folder of each file dialog, the two overlay check boxes, the time-lapse's
// folder, whether a microscope is connected to as it is plugged in, and how a reference picture
// is shown over the live view. An INI file in the user's configuration folder; System.ini stays
// the installation's.
#pragma once

#include <QString>

#include <cstdint>
#include <map>
#include <optional>

#include "platform/file_write.h"

class TUserSettings {
public:
    // The file in the per-user configuration folder (QStandardPaths::AppConfigLocation).
    static QString DefaultPath();
    // Far above anything Loupex writes (a few folder names). A bigger file is refused: it is not
    // read (its values read as nothing), and the first value set replaces it with a file of that
    // value alone, so a huge file is written once, not on every change.
    static constexpr qint64 MaxFileSize = 64 * 1024;

    explicit TUserSettings(QString path = DefaultPath());

    const QString& Path() const { return path_; }

    // A value missing, or not one Loupex could have written (a file anyone can edit), reads as
    // nothing. Each reads the file as it is now, so what another copy of Loupex set counts.
    std::optional<std::uint8_t> Language() const;
    // The folder where dialogName was last confirmed; empty when none is kept.
    QString DialogFolder(const QString& dialogName) const;
    std::optional<bool> CheckBox(const QString& checkBoxName) const;
    // The folder the last time-lapse saved into; empty when none is kept.
    QString TimeLapseFolder() const;
    // Connecting to a microscope as it is plugged in.
    std::optional<bool> AutoConnect() const;
    // How the reference picture is shown (a TReferenceMode) and its opacity in percent; nothing
    // for a value out of range.
    std::optional<int> ReferenceMode() const;
    std::optional<int> ReferenceOpacity() const;

    // Each writes the whole file through at once, so nothing is lost when the program ends
    // abruptly, and a failed write leaves the file as it was. Converts to false when the file
    // could not be written, with the system's reason.
    platform::FILE_WRITE_RESULT SetLanguage(std::uint8_t language);
    // No language chosen: the locale's at the next start.
    platform::FILE_WRITE_RESULT ForgetLanguage();
    platform::FILE_WRITE_RESULT SetDialogFolder(const QString& dialogName, const QString& folder);
    platform::FILE_WRITE_RESULT SetCheckBox(const QString& checkBoxName, bool checked);
    platform::FILE_WRITE_RESULT SetTimeLapseFolder(const QString& folder);
    platform::FILE_WRITE_RESULT SetAutoConnect(bool on);
    platform::FILE_WRITE_RESULT SetReferenceMode(int mode);
    platform::FILE_WRITE_RESULT SetReferenceOpacity(int percent);

private:
    // "Group/Key" to its text.
    using TValues = std::map<QString, QString>;
    TValues Load() const;
    platform::FILE_WRITE_RESULT Write(const QString& key, const QString& value);
    QString Read(const QString& key) const;
    // A whole number from first to last; nothing for any other text.
    std::optional<int> ReadNumber(const QString& key, int first, int last) const;

    QString path_;
};

// The file's text for values ("Group/Key" to text), as QSettings reads INI files: a section per
// group, every value quoted and escaped. Keys that are not a plain group and name are left out.
QByteArray UserSettingsText(const std::map<QString, QString>& values);
