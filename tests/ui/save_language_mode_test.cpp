// Writing LanguageMode back changes that one value and not another byte of System.ini.
#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

#include "texts/ini_edit.h"
#include "texts/languages.h"

namespace {

// One SetIniValue case: a name for the failure trace, the whole file before, and the exact bytes
// expected after the edit.
struct TEditCase {
    const char* name;
    QByteArray before;
    QByteArray after;
};

TEST(SetIniValue, ChangesOnlyTheValue)
{
    // Each expected result differs from its input only where the value is set or a line is added.
    // Surrounding spaces, the BOM and CRLF endings stay. Section and key names match regardless of
    // case and of spaces inside the brackets. Each matching section gets the value. Commented,
    // longer or other-section keys never match. A missing key goes after the section's last entry,
    // before blank lines and comments. A missing section goes at the end after a blank line, in
    // the file's own line ending, or "\n" for a file with no line ending at all.
    const TEditCase cases[] = {
        { "BOM, CRLF, comments and odd spacing",
            "\xEF\xBB\xBF; Loupex\r\n\r\n[Image_Envirnment]\r\n  LanguageMode =  3  \r\n"
            "Icon_File=Loupex.ico\r\n\r\n[English]\r\nEng_Message1=&File\r\n",
            "\xEF\xBB\xBF; Loupex\r\n\r\n[Image_Envirnment]\r\n  LanguageMode =  2  \r\n"
            "Icon_File=Loupex.ico\r\n\r\n[English]\r\nEng_Message1=&File\r\n" },
        { "same value", "[Image_Envirnment]\nLanguageMode=2\n",
            "[Image_Envirnment]\nLanguageMode=2\n" },
        { "empty value", "[Image_Envirnment]\nLanguageMode=\nIcon_File=a\n",
            "[Image_Envirnment]\nLanguageMode=2\nIcon_File=a\n" },
        { "longer value, no final newline", "[Image_Envirnment]\r\nLanguageMode=abc",
            "[Image_Envirnment]\r\nLanguageMode=2" },
        { "names without regard to case", "[ image_envirnment ]\nlanguagemode=1\n",
            "[ image_envirnment ]\nlanguagemode=2\n" },
        { "every occurrence",
            "[Image_Envirnment]\nLanguageMode=1\n[English]\n"
            "[Image_Envirnment]\nLanguageMode=4\n",
            "[Image_Envirnment]\nLanguageMode=2\n[English]\n[Image_Envirnment]\nLanguageMode=2\n" },
        { "key of another section", "[English]\nLanguageMode=1\n[Image_Envirnment]\nIcon_File=a\n",
            "[English]\nLanguageMode=1\n[Image_Envirnment]\nIcon_File=a\nLanguageMode=2\n" },
        { "commented key", "[Image_Envirnment]\n;LanguageMode=1\nIcon_File=a\n",
            "[Image_Envirnment]\n;LanguageMode=1\nIcon_File=a\nLanguageMode=2\n" },
        { "longer key", "[Image_Envirnment]\nLanguageModeX=5\n",
            "[Image_Envirnment]\nLanguageModeX=5\nLanguageMode=2\n" },
        { "missing key before the next section's comment",
            "[Image_Envirnment]\r\nIcon_File=a\r\n\r\n; English texts\r\n[English]\r\n",
            "[Image_Envirnment]\r\nIcon_File=a\r\nLanguageMode=2\r\n\r\n; English texts\r\n"
            "[English]\r\n" },
        { "empty section at the end", "[Image_Envirnment]",
            "[Image_Envirnment]\nLanguageMode=2\n" },
        { "missing section", "; c\r\n[English]\r\nEng_Title=T",
            "; c\r\n[English]\r\nEng_Title=T\r\n\r\n[Image_Envirnment]\r\nLanguageMode=2\r\n" },
        { "empty file", "", "[Image_Envirnment]\nLanguageMode=2\n" },
        { "BOM only", "\xEF\xBB\xBF", "\xEF\xBB\xBF[Image_Envirnment]\nLanguageMode=2\n" },
    };
    // All cases share the one EXPECT_EQ, so SCOPED_TRACE is what tells which case failed.
    for (const TEditCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the value varies between callers; the section and key are the ones SaveLanguageMode
        // writes, so these cases also describe the file edits that the fixture tests check on
        // disk.
        EXPECT_EQ(SetIniValue(c.before, "Image_Envirnment", "LanguageMode", "2"), c.after);
    }
}

// Each test gets a fresh temporary directory; path_ names System.ini inside it, which exists only
// after Write.
class SaveLanguageModeTest : public testing::Test {
protected:
    // Without the directory every path would point nowhere, so the whole test stops rather than
    // writing elsewhere.
    void SetUp() override { ASSERT_TRUE(folder_.isValid()); }

    // The QFile is closed when it goes out of scope, so the bytes are on disk before the call
    // under test opens the file. Returning path_ lets Write feed straight into SaveLanguageMode.
    QString Write(const QByteArray& bytes)
    {
        QFile file(path_);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_EQ(file.write(bytes), bytes.size());
        return path_;
    }
    // Returns the raw bytes, so comparisons catch any change to BOM, line endings or encoding.
    QByteArray Read() const
    {
        QFile file(path_);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    // folder_ is declared before path_ on purpose: members initialise in declaration order, and
    // path_'s initialiser calls folder_.filePath.
    QTemporaryDir folder_;
    const QString path_ = folder_.filePath(QStringLiteral("System.ini"));
};

// The file mixes a BOM, CRLF endings, a comment and spaces around '='. Reading it back afterwards
// shows the edited file still parses and keeps its other values.
TEST_F(SaveLanguageModeTest, RewritesTheFileWithOnlyTheValueChanged)
{
    const QByteArray before = "\xEF\xBB\xBF; Loupex settings\r\n[Image_Envirnment]\r\n"
                              "LanguageMode = 0\r\nIcon_File=Loupex.ico\r\n\r\n[English]\r\n"
                              "Eng_Message5=E&xit\r\n";
    // Built by replacing only the digit in the input, so any other differing byte fails the
    // comparison.
    QByteArray expected = before;
    expected.replace("LanguageMode = 0", "LanguageMode = 2");
    ASSERT_EQ(SaveLanguageMode(Write(before), 2), TSaveResult::Written);
    EXPECT_EQ(Read(), expected);

    const TSettingsResult settings = ReadStartupSettings(path_);
    ASSERT_EQ(settings.status, TSettingsStatus::Read);
    EXPECT_EQ(settings.settings.languageMode, 2);
    EXPECT_EQ(settings.settings.iconFile, QStringLiteral("Loupex.ico"));
}

// The file's bytes from its UTF-8 text: as it is, or UTF-16 with a BOM.
QByteArray Encoded(std::optional<QStringConverter::Encoding> encoding, const QByteArray& utf8)
{
    // With no encoding the UTF-8 text is the file as it stands, with no BOM added.
    if (!encoding)
        return utf8;
    // WriteBom puts the byte order mark first, in the byte order of the chosen UTF-16 encoding.
    QStringEncoder encoder(*encoding, QStringConverter::Flag::WriteBom);
    return encoder.encode(QString::fromUtf8(utf8));
}

struct TSaveCase {
    const char* name;
    std::optional<QStringConverter::Encoding> encoding;
    QByteArray line; // the LanguageMode line, or nothing
};

TEST_F(SaveLanguageModeTest, WritesOverAMissingOrBadValueAndTheFileStaysReadable)
{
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
        // The same file around each line, with non-ASCII characters in a comment and in an English
        // message. A save that re-encodes or loses characters shows up both in the bytes and in
        // messages[1].
        const auto text = [](const QByteArray& line) {
            return "; Loupex \xE2\x80\x94 settings\r\n[Image_Envirnment]\r\n" + line
                + "Icon_File=Loupex.ico\r\n\r\n[English]\r\nEng_Message1=&Datei \xC3\xB6\r\n";
        };
        Write(Encoded(c.encoding, text(c.line)));

        // Every case, from a missing line to 300 or -1, must end with 3 written.
        ASSERT_EQ(SaveLanguageMode(path_, 3), TSaveResult::Written);

        // The line is replaced or added after the section's last entry; no other byte changes.
        const QByteArray expected = c.line.isEmpty()
            ? QByteArray(text("")).replace(
                "Icon_File=Loupex.ico\r\n", "Icon_File=Loupex.ico\r\nLanguageMode=3\r\n")
            : text("LanguageMode=3\r\n");
        // Encoding the expected text the same way requires a UTF-16 file to stay UTF-16, with its
        // BOM and byte order.
        EXPECT_EQ(Read(), Encoded(c.encoding, expected));
        const TSettingsResult settings = ReadStartupSettings(path_);
        EXPECT_EQ(settings.settings.languageMode, 3);
        EXPECT_EQ(settings.settings.iconFile, QStringLiteral("Loupex.ico"));
        EXPECT_EQ(settings.english.messages[1], QStringLiteral("&Datei ö"));
    }
}

// Neither damaged file can be decoded and written back unchanged. SaveLanguageMode must report
// NotWritten and leave every byte in place rather than save a repaired or shortened file.
TEST_F(SaveLanguageModeTest, LeavesAUtf16FileThatWouldNotComeBackAlone)
{
    const QByteArray text
        = Encoded(QStringConverter::Utf16LE, "[Image_Envirnment]\nLanguageMode=1\n");
    const QByteArray damaged[] = {
        text + QByteArray("\x00\xD8\n\x00", 4), // a lone surrogate
        text + "A", // an odd byte at the end
    };
    for (const QByteArray& bytes : damaged) {
        // The cases have no names, so their bytes in hex identify a failure.
        SCOPED_TRACE(bytes.toHex().toStdString());
        Write(bytes);
        EXPECT_EQ(SaveLanguageMode(path_, 3), TSaveResult::NotWritten);
        EXPECT_EQ(Read(), bytes);
    }
}

// SaveLanguageMode never creates the file: a missing path and a directory under the same name both
// give FileMissing.
TEST_F(SaveLanguageModeTest, CreatesNoFile)
{
    EXPECT_EQ(SaveLanguageMode(path_, 1), TSaveResult::FileMissing);
    EXPECT_FALSE(QFile::exists(path_));
    ASSERT_TRUE(QDir(folder_.path()).mkdir(QStringLiteral("System.ini")));
    EXPECT_EQ(SaveLanguageMode(path_, 1), TSaveResult::FileMissing);
}

TEST_F(SaveLanguageModeTest, LeavesAFileItCannotReadAlone)
{
    // Far bigger than any settings file: not read into memory, and not replaced.
    QByteArray huge("[Image_Envirnment]\nLanguageMode=0\n");
    // 2 << 20 is 2,097,152 semicolons appended after the section.
    huge.append(QByteArray(2 << 20, ';'));
    Write(huge);
    EXPECT_EQ(SaveLanguageMode(path_, 3), TSaveResult::NotWritten);
    EXPECT_EQ(Read(), huge);
}

} // namespace
