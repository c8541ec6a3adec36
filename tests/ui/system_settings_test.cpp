// SPDX-License-Identifier: GPL-3.0-or-later
// System.ini's start-up settings, and LanguageMode written back without changing another byte.
#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

#include "texts/system_settings.h"

namespace {

// Wraps a literal in a QByteArray so that + with a case's const char* line joins bytes; two raw
// pointers cannot be added together.
QByteArray Bytes(const char* text)
{
    return QByteArray(text);
}

// Each test gets a fresh temporary folder; Write and Read put and fetch the raw bytes of
// System.ini there, so tests can compare files byte for byte.
class SystemIniTest : public testing::Test {
protected:
    // Stops the test before any file is written when the temporary folder could not be made.
    void SetUp() override { ASSERT_TRUE(folder_.isValid()); }

    // Truncates and rewrites the file, then returns its path so a call can feed
    // ReadStartupSettings or SaveLanguageMode directly; EXPECT is used because ASSERT cannot
    // return a value.
    QString Write(const QByteArray& bytes)
    {
        QFile file(path_);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_EQ(file.write(bytes), bytes.size());
        return path_;
    }
    QByteArray Read() const
    {
        QFile file(path_);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    // Declared before path_, so the folder exists when path_'s initializer builds a path inside
    // it.
    QTemporaryDir folder_;
    const QString path_ = folder_.filePath(QStringLiteral("System.ini"));
};

// One LanguageMode line and the value the reader should take from it; nullopt means the value is
// dropped.
struct TLanguageModeCase {
    const char* line;
    std::optional<std::uint8_t> languageMode;
};

TEST_F(SystemIniTest, StartupSettingsTakeOnlyALanguageNumberAsLanguageMode)
{
    // Only 0 to 5 are taken here: 6 and 7 are refused, as is 258, which is 256 + 2, so a reader
    // that kept only the low byte would wrongly get language 2. Spaces and one leading plus are
    // allowed; 2147483648 is one past the largest int.
    const TLanguageModeCase cases[] = {
        { "LanguageMode=3", 3 },
        { "LanguageMode = +5 ", 5 },
        { "LanguageMode=0", 0 },
        { "LanguageMode=6", std::nullopt },
        { "LanguageMode=7", std::nullopt },
        // Its low byte would be a language.
        { "LanguageMode=258", std::nullopt },
        { "LanguageMode=300", std::nullopt },
        { "LanguageMode=-1", std::nullopt },
        { "LanguageMode=2147483647", std::nullopt },
        { "LanguageMode=abc", std::nullopt },
        { "LanguageMode=", std::nullopt },
        { "Language_Mode=1", std::nullopt },
        { "LanguageMode=2x", std::nullopt },
        { "LanguageMode=+-2", std::nullopt },
        { "LanguageMode=2147483648", std::nullopt },
    };
    for (const TLanguageModeCase& c : cases) {
        SCOPED_TRACE(c.line);
        // The line sits between the section header and Icon_File, with an [English] section after
        // it, so a bad value must not stop the keys and sections that follow from being read.
        const QString path = Write(Bytes("[Image_Envirnment]\n") + c.line
            + "\nIcon_File=Loupex.ico\n[English]\nEng_Message1=&File\n");
        const TSettingsResult result = ReadStartupSettings(path);
        // A rejected value still leaves the status Read; only that one setting is lost.
        EXPECT_EQ(result.status, TSettingsStatus::Read);
        EXPECT_EQ(result.settings.languageMode, c.languageMode);
        // A bad value costs nothing else of the file.
        EXPECT_EQ(result.settings.iconFile, QStringLiteral("Loupex.ico"));
        EXPECT_EQ(result.english.messages[1], QStringLiteral("&File"));
    }
}

TEST_F(SystemIniTest, StartupSettingsReadEveryKey)
{
    // Starts with a ';' comment line and uses CRLF endings; \xE9 on its own is not valid UTF-8, so
    // the expected é shows the text was read in the Windows Latin code page.
    const QString path = Write(
        Bytes("; settings\r\n[Image_Envirnment]\r\nLanguageMode=1\r\nIcon_File=Loupex.ico\r\n"
              "Company_Title=Caf\xE9 Microscope\r\nVersion_Info=1.0\r\n"
              "Startup_BMP=Startup.bmp\r\nSmallLogo=Logo.bmp\r\n"));
    const TSettingsResult result = ReadStartupSettings(path);
    ASSERT_EQ(result.status, TSettingsStatus::Read);
    const TStartupSettings& settings = result.settings;
    EXPECT_EQ(settings.languageMode, 1);
    EXPECT_EQ(settings.iconFile, QStringLiteral("Loupex.ico"));
    // An old file in the Windows code page.
    EXPECT_EQ(settings.companyTitle, QStringLiteral("Café Microscope"));
    EXPECT_EQ(settings.versionInfo, QStringLiteral("1.0"));
    EXPECT_EQ(settings.startupBmp, QStringLiteral("Startup.bmp"));
    EXPECT_EQ(settings.smallLogo, QStringLiteral("Logo.bmp"));

    // A path with no file gives FileMissing rather than Read with empty settings.
    EXPECT_EQ(ReadStartupSettings(folder_.filePath(QStringLiteral("Missing.ini"))).status,
        TSettingsStatus::FileMissing);
}

TEST_F(SystemIniTest, SaveLanguageModeRewritesTheFileWithOnlyTheValueChanged)
{
    // A UTF-8 BOM, spaces around '=', CRLF endings and a blank line. expected differs from before
    // only in the digit, so all of these must survive the rewrite.
    const QByteArray before = "\xEF\xBB\xBF; Loupex settings\r\n[Image_Envirnment]\r\n"
                              "LanguageMode = 0\r\nIcon_File=Loupex.ico\r\n\r\n[English]\r\n"
                              "Eng_Message5=E&xit\r\n";
    QByteArray expected = before;
    expected.replace("LanguageMode = 0", "LanguageMode = 2");
    ASSERT_EQ(SaveLanguageMode(Write(before), 2), TSaveResult::Written);
    EXPECT_EQ(Read(), expected);

    // Reading the rewritten file back shows it still parses and keeps its other keys.
    const TSettingsResult settings = ReadStartupSettings(path_);
    ASSERT_EQ(settings.status, TSettingsStatus::Read);
    EXPECT_EQ(settings.settings.languageMode, 2);
    EXPECT_EQ(settings.settings.iconFile, QStringLiteral("Loupex.ico"));
}

// The file's bytes from its UTF-8 text: as it is, or UTF-16 with a BOM.
QByteArray Encoded(std::optional<QStringConverter::Encoding> encoding, const QByteArray& utf8)
{
    // nullopt stands for a UTF-8 file, whose bytes are written as they are.
    if (!encoding)
        return utf8;
    // WriteBom puts a byte order mark first, which is how the reader tells UTF-16LE from UTF-16BE.
    QStringEncoder encoder(*encoding, QStringConverter::Flag::WriteBom);
    return encoder.encode(QString::fromUtf8(utf8));
}

struct TSaveCase {
    const char* name;
    std::optional<QStringConverter::Encoding> encoding;
    QByteArray line; // the LanguageMode line, or nothing
};

TEST_F(SystemIniTest, SaveLanguageModeWritesOverAMissingOrBadValueAndTheFileStaysReadable)
{
    // Values the save must write over: absent, empty, not a number, above the languages, negative,
    // above a byte, and UTF-16 files in both byte orders.
    const TSaveCase cases[] = {
        { "missing", std::nullopt, "" },
        { "empty", std::nullopt, "LanguageMode=\r\n" },
        { "not a number", std::nullopt, "LanguageMode=abc\r\n" },
        { "above the languages", std::nullopt, "LanguageMode=7\r\n" },
        { "negative", std::nullopt, "LanguageMode=-1\r\n" },
        { "above a byte", std::nullopt, "LanguageMode=300\r\n" },
        { "UTF-16LE, not a number", QStringConverter::Utf16LE, "LanguageMode=abc\r\n" },
        { "UTF-16LE, missing", QStringConverter::Utf16LE, "" },
        { "UTF-16BE, a language", QStringConverter::Utf16BE, "LanguageMode=1\r\n" },
    };
    for (const TSaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        // \xE2\x80\x94 is an em dash and \xC3\xB6 is ö in UTF-8, so there are non-ASCII bytes on
        // both sides of the changed line, and they must come through unchanged.
        const auto text = [](const QByteArray& line) {
            return "; Loupex \xE2\x80\x94 settings\r\n[Image_Envirnment]\r\n" + line
                + "Icon_File=Loupex.ico\r\n\r\n[English]\r\nEng_Message1=&Datei \xC3\xB6\r\n";
        };
        Write(Encoded(c.encoding, text(c.line)));

        ASSERT_EQ(SaveLanguageMode(path_, 3), TSaveResult::Written);

        // The line is replaced or added after the section's last entry; no other byte changes.
        const QByteArray expected = c.line.isEmpty()
            ? QByteArray(text("")).replace(
                "Icon_File=Loupex.ico\r\n", "Icon_File=Loupex.ico\r\nLanguageMode=3\r\n")
            : text("LanguageMode=3\r\n");
        // The expected text gets the same encoding as the written file, so a UTF-16 file must stay
        // UTF-16 with its BOM.
        EXPECT_EQ(Read(), Encoded(c.encoding, expected));
        const TSettingsResult settings = ReadStartupSettings(path_);
        EXPECT_EQ(settings.settings.languageMode, 3);
        EXPECT_EQ(settings.settings.iconFile, QStringLiteral("Loupex.ico"));
        EXPECT_EQ(settings.english.messages[1], QStringLiteral("&Datei ö"));
    }
}

TEST_F(SystemIniTest, SaveLanguageModeLeavesAUtf16FileThatWouldNotComeBackAlone)
{
    const QByteArray text
        = Encoded(QStringConverter::Utf16LE, "[Image_Envirnment]\nLanguageMode=1\n");
    // In UTF-16LE, 00 D8 is the high surrogate 0xD800 with no low surrogate after it, and a final
    // odd byte is half a code unit. Neither file can be decoded and written back as the same
    // bytes, so the save must refuse and leave them untouched.
    const QByteArray damaged[] = {
        text + QByteArray("\x00\xD8\n\x00", 4), // a lone surrogate
        text + "A", // an odd byte at the end
    };
    for (const QByteArray& bytes : damaged) {
        // Printed as hex because the bytes contain zeros.
        SCOPED_TRACE(bytes.toHex().toStdString());
        Write(bytes);
        EXPECT_EQ(SaveLanguageMode(path_, 3), TSaveResult::NotWritten);
        EXPECT_EQ(Read(), bytes);
    }
}

TEST_F(SystemIniTest, SaveLanguageModeCreatesNoFile)
{
    EXPECT_EQ(SaveLanguageMode(path_, 1), TSaveResult::FileMissing);
    EXPECT_FALSE(QFile::exists(path_));
    // A folder at the file's path also counts as FileMissing and must not be written through.
    ASSERT_TRUE(QDir(folder_.path()).mkdir(QStringLiteral("System.ini")));
    EXPECT_EQ(SaveLanguageMode(path_, 1), TSaveResult::FileMissing);
}

TEST_F(SystemIniTest, SaveLanguageModeLeavesAFileItCannotReadAlone)
{
    // Far bigger than any settings file: not read into memory, and not replaced.
    QByteArray huge("[Image_Envirnment]\nLanguageMode=0\n");
    // 2 << 20 is 2,097,152 bytes of ';' after a valid section.
    huge.append(QByteArray(2 << 20, ';'));
    Write(huge);
    EXPECT_EQ(SaveLanguageMode(path_, 3), TSaveResult::NotWritten);
    EXPECT_EQ(Read(), huge);
}

} // namespace
