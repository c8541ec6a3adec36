// What the user changes and Loupex keeps for the next start, per user: the language chosen from
// the menu, the last folder of each file dialog, the two overlay check boxes and the time-lapse's
// folder. An INI file in the user's configuration folder; System.ini stays the installation's.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

class TUserSettings {
public:
    // The file in the per-user configuration folder (QStandardPaths::AppConfigLocation).
    static QString DefaultPath();

    explicit TUserSettings(QString path = DefaultPath());

    const QString& Path() const { return path_; }

    // A value missing, or not one Loupex could have written (a file anyone can edit), reads as
    // nothing.
    std::optional<std::uint8_t> Language() const;
    // The folder where dialogName was last confirmed; empty when none is kept.
    QString DialogFolder(const QString& dialogName) const;
    std::optional<bool> CheckBox(const QString& checkBoxName) const;
    // The folder the last time-lapse saved into; empty when none is kept.
    QString TimeLapseFolder() const;

    // Each writes through at once, so nothing is lost when the program ends abruptly. False when
    // the file could not be written.
    bool SetLanguage(std::uint8_t language);
    // No language chosen: the locale's at the next start.
    bool ForgetLanguage();
    bool SetDialogFolder(const QString& dialogName, const QString& folder);
    bool SetCheckBox(const QString& checkBoxName, bool checked);
    bool SetTimeLapseFolder(const QString& folder);

private:
    bool Write(const QString& key, const QString& value);
    QString Read(const QString& key) const;

    QString path_;
};
