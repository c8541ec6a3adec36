#include "ui/user_settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include "texts/languages.h"

namespace {

const QString LanguageKey = QStringLiteral("Language/Chosen");
const QString TimeLapseFolderKey = QStringLiteral("TimeLapse/Folder");

QString DialogKey(const QString& dialogName)
{
    return QStringLiteral("Dialogs/") + dialogName;
}

QString CheckBoxKey(const QString& checkBoxName)
{
    return QStringLiteral("Overlays/") + checkBoxName;
}

} // namespace

QString TUserSettings::DefaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)
        + QStringLiteral("/Loupex.ini");
}

TUserSettings::TUserSettings(QString path)
    : path_(std::move(path))
{
}

QString TUserSettings::Read(const QString& key) const
{
    const QSettings settings(path_, QSettings::IniFormat);
    const QVariant value = settings.value(key);
    // A list or another type from an edited file is no text of ours.
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

bool TUserSettings::Write(const QString& key, const QString& value)
{
    // The folder may not exist yet on a fresh account.
    QDir().mkpath(QFileInfo(path_).absolutePath());
    QSettings settings(path_, QSettings::IniFormat);
    settings.setValue(key, value);
    settings.sync();
    // A file that did not parse is written anew all the same (FormatError stays the status): it
    // is ours, and the user has just asked for the value in it.
    return settings.status() != QSettings::AccessError;
}

std::optional<std::uint8_t> TUserSettings::Language() const
{
    const QString text = Read(LanguageKey);
    bool number = false;
    const int language = text.toInt(&number);
    if (!number || language < 0 || language >= int(LanguageCount))
        return std::nullopt;
    return std::uint8_t(language);
}

QString TUserSettings::DialogFolder(const QString& dialogName) const
{
    return Read(DialogKey(dialogName));
}

std::optional<bool> TUserSettings::CheckBox(const QString& checkBoxName) const
{
    const QString text = Read(CheckBoxKey(checkBoxName));
    if (text == QLatin1String("true"))
        return true;
    if (text == QLatin1String("false"))
        return false;
    return std::nullopt;
}

bool TUserSettings::SetLanguage(std::uint8_t language)
{
    return Write(LanguageKey, QString::number(language));
}

bool TUserSettings::ForgetLanguage()
{
    return Write(LanguageKey, QString());
}

bool TUserSettings::SetDialogFolder(const QString& dialogName, const QString& folder)
{
    return Write(DialogKey(dialogName), folder);
}

bool TUserSettings::SetCheckBox(const QString& checkBoxName, bool checked)
{
    return Write(
        CheckBoxKey(checkBoxName), checked ? QStringLiteral("true") : QStringLiteral("false"));
}

QString TUserSettings::TimeLapseFolder() const
{
    return Read(TimeLapseFolderKey);
}

bool TUserSettings::SetTimeLapseFolder(const QString& folder)
{
    return Write(TimeLapseFolderKey, folder);
}
