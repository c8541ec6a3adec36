// SPDX-License-Identifier: GPL-3.0-or-later
#include "setup/launcher_files.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringDecoder>

// Used header-only: the narrow reader keeps UTF-8 as it is and needs none of the converters.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

namespace {

constexpr const char* Section = "Information";
// Far above any real launcher file; a bigger file is not one of ours and is not read into memory.
constexpr qint64 MaxFileSize = 1 << 20;

// The file as UTF-8 for the reader. Line by line, so one stray byte or one line saved in the
// code page by another editor spoils nothing else; a legacy line is decoded before it is parsed,
// as a second byte in Shift_JIS or Big5 can look like an ASCII bracket.
QByteArray Utf8Text(QByteArrayView bytes, const char* legacyEncoding)
{
    QString text;
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        // The decoder drops the BOM.
        QStringDecoder utf16(
            bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
            QStringConverter::Flag::Stateless);
        text = utf16.decode(bytes);
    } else {
        if (bytes.startsWith("\xEF\xBB\xBF"))
            bytes = bytes.sliced(3);
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        QStringDecoder legacy(legacyEncoding, QStringConverter::Flag::Stateless);
        while (!bytes.isEmpty()) {
            const qsizetype newline = bytes.indexOf('\n');
            const QByteArrayView line = bytes.first(newline < 0 ? bytes.size() : newline + 1);
            bytes = bytes.sliced(line.size());
            utf8.resetState();
            const QString decoded = utf8.decode(line);
            if (utf8.hasError() && legacy.isValid()) {
                legacy.resetState();
                text += legacy.decode(line);
            } else {
                text += decoded;
            }
        }
    }
    // The reader stops at a zero character; a stray one must not hide the rest of the file.
    text.remove(QChar(u'\0'));
    return text.toUtf8();
}

} // namespace

QString LauncherFolder(const QString& workingFolder, const QString& programFolder)
{
    const TLauncherFile& first = LauncherFiles.front();
    if (QFileInfo(workingFolder + QLatin1Char('/') + QLatin1String(first.fileName)).isFile())
        return workingFolder;
    const QString installed
        = QDir::cleanPath(programFolder + QStringLiteral("/" LOUPEX_DATA_FROM_PROGRAM));
    if (QFileInfo(installed).isDir())
        return installed;
    return workingFolder;
}

bool ReadLauncherFile(const QString& path, const TLauncherFile& file, TLauncherTexts& texts)
{
    // Only a plain file: a folder or a pipe of that name is not a launcher file.
    if (!QFileInfo(path).isFile())
        return false;
    QFile source(path);
    if (!source.open(QIODevice::ReadOnly) || source.size() > MaxFileSize)
        return false;
    const QByteArray bytes = source.read(MaxFileSize);
    if (bytes.size() != source.size())
        return false;

    const QByteArray text = Utf8Text(bytes, file.legacyEncoding);
    CSimpleIniA ini;
    ini.SetUnicode(true);
    if (ini.LoadData(text.constData(), static_cast<std::size_t>(text.size())) < 0)
        return false;
    const auto value = [&ini](const QByteArray& key) {
        return QString::fromUtf8(ini.GetValue(Section, key.constData(), ""));
    };

    const QByteArray suffix(file.keySuffix);
    TButtonTexts& buttons = texts.buttons.at(file.language);
    buttons.installApplication = value("AP_Install_" + suffix);
    buttons.installUsbDriver = value("USB_Install_" + suffix);
    buttons.exit = value("Exit_Install_" + suffix);
    texts.programMissing.at(file.language) = value("Missing_Program_" + suffix);
    if (file.companyInfo) {
        texts.title = value("Title");
        texts.versionNumber = value("VersionNumber");
        texts.iconFile = value("Icon_File");
        texts.startupBmp = value("Startup_BMP");
    }
    return true;
}

std::uint8_t LanguageFromLanguageId(const QString& languageId)
{
    constexpr std::array<const char*, LanguageCount - 1> Ids { "0404", "0411", "0804", "041f",
        "0419" };
    for (std::size_t index = 0; index < Ids.size(); ++index) {
        if (languageId == QLatin1String(Ids[index]))
            return static_cast<std::uint8_t>(index + 1);
    }
    return 0;
}
