// SPDX-License-Identifier: GPL-3.0-or-later
#include "texts/ini_text.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

// Used header-only: the narrow reader takes the UTF-8 text as it is and needs no converters.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

namespace {

// Far above any real language file; a bigger file is not one of ours and is not read into memory.
constexpr qint64 MaxFileSize = 1 << 20;

constexpr QByteArrayView Utf8Bom = "\xEF\xBB\xBF";
constexpr QByteArrayView Utf16LeBom = "\xFF\xFE";
constexpr QByteArrayView Utf16BeBom = "\xFE\xFF";

} // namespace

// Only a plain file: a folder or a pipe of that name is not a settings file (and a pipe would
// block the read).
std::optional<QByteArray> ReadDataFile(const QString& path)
{
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > MaxFileSize)
        return std::nullopt;
    QByteArray bytes = file.read(MaxFileSize + 1);
    if (bytes.size() != file.size())
        return std::nullopt;
    return bytes;
}

std::optional<QStringConverter::Encoding> Utf16Encoding(QByteArrayView bytes)
{
    if (bytes.startsWith(Utf16LeBom))
        return QStringConverter::Utf16LE;
    if (bytes.startsWith(Utf16BeBom))
        return QStringConverter::Utf16BE;
    return std::nullopt;
}

// Decoded line by line, not as a whole: a file may mix lines saved in UTF-8 with lines saved in
// the legacy code page by an editor that kept what it read. A legacy line is decoded whole before
// it is parsed: in Shift_JIS or Big5 a character's second byte can look like an ASCII bracket or
// backslash. Line feeds are never part of a character in these code pages.
QString DecodeIniFile(QByteArrayView bytes, const char* legacyEncoding)
{
    if (const auto encoding = Utf16Encoding(bytes)) {
        // The decoder drops the BOM.
        QStringDecoder utf16(*encoding, QStringConverter::Flag::Stateless);
        return utf16.decode(bytes);
    }
    if (bytes.startsWith(Utf8Bom))
        bytes = bytes.sliced(Utf8Bom.size());
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QStringDecoder legacy(legacyEncoding, QStringConverter::Flag::Stateless);
    QString text;
    text.reserve(bytes.size());
    while (!bytes.isEmpty()) {
        const qsizetype newline = bytes.indexOf('\n');
        const qsizetype end = newline < 0 ? bytes.size() : newline + 1;
        const QByteArrayView line = bytes.first(end);
        bytes = bytes.sliced(end);
        utf8.resetState();
        const QString decoded = utf8.decode(line);
        if (!utf8.hasError() || !legacy.isValid()) {
            text += decoded;
            continue;
        }
        legacy.resetState();
        text += legacy.decode(line);
    }
    return text;
}

struct TIniValues::TParsed {
    QByteArray utf8;
    CSimpleIniA ini;
};

TIniValues::TIniValues(QString text)
    : parsed_(std::make_unique<TParsed>())
{
    // The parser stops at a zero byte; a stray one must not hide the rest of the file.
    text.remove(QChar(u'\0'));
    parsed_->utf8 = text.toUtf8();
    parsed_->ini.SetUnicode(true);
    // Fails only when out of memory; every lookup then gives the empty text.
    parsed_->ini.LoadData(parsed_->utf8.constData(), std::size_t(parsed_->utf8.size()));
}

TIniValues::~TIniValues() = default;

QString TIniValues::Value(const char* section, const std::string& key) const
{
    return QString::fromUtf8(parsed_->ini.GetValue(section, key.c_str(), ""));
}

std::vector<TIniValues::TEntry> TIniValues::Entries() const
{
    std::vector<TEntry> entries;
    CSimpleIniA::TNamesDepend sections;
    parsed_->ini.GetAllSections(sections);
    sections.sort(CSimpleIniA::Entry::LoadOrder());
    for (const CSimpleIniA::Entry& section : sections) {
        CSimpleIniA::TNamesDepend keys;
        parsed_->ini.GetAllKeys(section.pItem, keys);
        keys.sort(CSimpleIniA::Entry::LoadOrder());
        for (const CSimpleIniA::Entry& key : keys) {
            entries.push_back({ QString::fromUtf8(section.pItem), QString::fromUtf8(key.pItem),
                QString::fromUtf8(parsed_->ini.GetValue(section.pItem, key.pItem, "")) });
        }
    }
    return entries;
}
