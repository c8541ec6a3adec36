// SPDX-License-Identifier: GPL-3.0-or-later
// Reading our INI files: their bytes from disk, their text in whatever encoding they were saved
// in, and their values looked up as the system's reader looks them up.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringConverter>

#include <memory>
#include <optional>
#include <string>
#include <vector>

// The bytes of a settings or language file; nothing when path is not a plain file that can be
// read, or is far too big to be one of ours.
std::optional<QByteArray> ReadDataFile(const QString& path);

// The encoding a UTF-16 byte-order mark names; nothing for any other file.
std::optional<QStringConverter::Encoding> Utf16Encoding(QByteArrayView bytes);

// A file with a UTF-16 byte-order mark (either order) is UTF-16. Otherwise each line that is valid
// UTF-8 is UTF-8 (a UTF-8 BOM is skipped) and any other line is in legacyEncoding, so a file saved
// in that code page reads whole and one stray byte spoils only its line.
QString DecodeIniFile(QByteArrayView bytes, const char* legacyEncoding);

// An INI text's values, looked up the way the system's reader does (names without regard to case).
class TIniValues {
public:
    explicit TIniValues(QString text);
    ~TIniValues();
    TIniValues(const TIniValues&) = delete;
    TIniValues& operator=(const TIniValues&) = delete;

    // The empty text for a missing key.
    QString Value(const char* section, const std::string& key) const;

    struct TEntry {
        QString section;
        QString key;
        // As it stands after the "=", blanks around it removed.
        QString value;
    };
    // Every entry, section by section and key by key in the file's order.
    std::vector<TEntry> Entries() const;

private:
    struct TParsed;
    std::unique_ptr<TParsed> parsed_;
};
