// SPDX-License-Identifier: GPL-3.0-or-later
// The language files into the message table and the language a system identifier chooses.
#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "texts/languages.h"

namespace {

// Wraps a C string in a QByteArray. The copy stops at the first zero byte, so a test that needs a
// zero byte inside a file appends it on its own.
QByteArray Bytes(const char* text)
{
    return QByteArray(text);
}

// One parse case: the bytes of a whole language file, the index of the language to read it as, and
// the single text expected back.
struct TTextCase {
    const char* name;
    // Index into Languages. In these cases 0 goes with [English], 1 with [TraditionalChinese], 2
    // with [Japanese], 3 with [SimpleChinese], 4 with [Turkish] and 5 with [Russian].
    std::uint8_t language;
    QByteArray file;
    // 0 picks the title and not messages[0], because slot zero is never filled.
    int number; // 0 for the title
    QString expected;
};

// Each case feeds one small file and checks one slot. The cases cover a BOM with CRLF line ends,
// the title, a number above 30, section and key names in another case, blanks around the value,
// and a key that is absent or sits under another language's section (both read as empty). The rest
// are double-byte and single-byte code pages, whose values must decode to the same Unicode text as
// UTF-8 would.
TEST(ParseLanguageTexts, ReadsUtf8AndTheLegacyCodePages)
{
    const TTextCase cases[] = {
        { "utf-8", 2, Bytes("[Japanese]\nJPN_Message5=終了(&X)\n"), 5, QStringLiteral("終了(&X)") },
        { "utf-8 with BOM and CRLF", 1,
            Bytes("\xEF\xBB\xBF[TraditionalChinese]\r\nTC_Message1=檔案(&F)\r\n"), 1,
            QStringLiteral("檔案(&F)") },
        { "title", 4, Bytes("[Turkish]\nTR_Title=Dijital Mikroskop\n"), 0,
            QStringLiteral("Dijital Mikroskop") },
        { "message above 30", 0, Bytes("[English]\nEng_Message31=No picture\n"), 31,
            QStringLiteral("No picture") },
        { "names without regard to case", 0, Bytes("[ENGLISH]\neng_message7=Done\n"), 7,
            QStringLiteral("Done") },
        { "blanks around the value", 0, Bytes("[English]\nEng_Message8 =  None  \n"), 8,
            QStringLiteral("None") },
        { "missing key", 0, Bytes("[English]\nEng_Message1=&File\n"), 2, QString() },
        { "key of another section", 0, Bytes("[Japanese]\nEng_Message1=&File\n"), 1, QString() },
        // Second bytes 0x5C look like a backslash, which must not disturb the value.
        { "Shift_JIS", 2, Bytes("[Japanese]\nJPN_Message19=\x95\x5C\x8E\xA6\n"), 19,
            QStringLiteral("表示") },
        { "Big5", 1, Bytes("[TraditionalChinese]\nTC_Message25=\xB3\x5C\xA5\x5C\n"), 25,
            QStringLiteral("許功") },
        { "GBK", 3, Bytes("[SimpleChinese]\nSC_Message3=\xD6\xD0\xCE\xC4\n"), 3,
            QStringLiteral("中文") },
        { "windows-1254", 4, Bytes("[Turkish]\nTR_Message5=\xC7\xFDk\xFD\xFE\n"), 5,
            QStringLiteral("Çıkış") },
        { "windows-1251", 5, Bytes("[Russian]\nRUS_Message14=\xCF\xF0\xE8\xE2\xE5\xF2\n"), 14,
            QStringLiteral("Привет") },
        { "windows-1252", 0, Bytes("[English]\nEng_Title=Caf\xE9 \x80\n"), 0,
            QStringLiteral("Café €") },
    };
    // Every case parses its own file from scratch, so no case sees texts left by another.
    for (const TTextCase& c : cases) {
        // All cases share one EXPECT, so the case name is what tells a failure apart.
        SCOPED_TRACE(c.name);
        // The Languages entry decides which section is read. An Eng_ key under [Japanese] read as
        // English gives an empty slot.
        const TLanguageTexts texts = ParseLanguageTexts(c.file, Languages[c.language]);
        // The cast turns the int case number into the index type of messages.
        EXPECT_EQ(c.number == 0 ? texts.title : texts.messages[std::size_t(c.number)], c.expected);
    }
}

// Encodes the UTF-8 source text as UTF-16 in the given byte order, with a byte order mark in
// front. The parser must find the encoding from that mark, since no other byte says it.
QByteArray Utf16(QStringConverter::Encoding encoding, const char* utf8)
{
    QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
    return encoder.encode(QString::fromUtf8(utf8));
}

// Like TTextCase, but one file is checked at several slots, so that text decoded in one encoding
// can be compared line by line.
struct TFileCase {
    const char* name;
    std::uint8_t language;
    QByteArray file;
    // A number of 0 means the title, as in TTextCase.
    std::vector<std::pair<int, const char*>> expected; // message number, UTF-8 text
};

// The same Japanese lines saved in five encodings must give the same three texts. The mixed cases
// check that a stray byte or a line in the code page is decoded per line, without spoiling the
// UTF-8 lines around it.
TEST(ParseLanguageTexts, ReadsTheFileInTheEncodingItWasSavedIn)
{
    // The microscope emoji lies outside the Basic Multilingual Plane, so in UTF-16 it becomes a
    // surrogate pair that the decoder must join again.
    const char* const japanese = "[Japanese]\r\nJPN_Message1=ファイル(&F)\r\n"
                                 "JPN_Message5=終了(&X) 🔬\r\nJPN_Message19=表示\r\n";
    // Shared by the four Unicode encodings. The Shift_JIS case has its own list because it leaves
    // out the emoji, which that code page cannot hold.
    const std::vector<std::pair<int, const char*>> japaneseTexts
        = { { 1, "ファイル(&F)" }, { 5, "終了(&X) 🔬" }, { 19, "表示" } };
    // In the stray-byte case slot 5 is not checked: only its neighbours and the title must come
    // through intact.
    const TFileCase cases[] = {
        { "UTF-8", 2, Bytes(japanese), japaneseTexts },
        { "UTF-8 with BOM", 2, Bytes("\xEF\xBB\xBF") + japanese, japaneseTexts },
        { "UTF-16LE with BOM", 2, Utf16(QStringConverter::Utf16LE, japanese), japaneseTexts },
        { "UTF-16BE with BOM", 2, Utf16(QStringConverter::Utf16BE, japanese), japaneseTexts },
        { "Shift_JIS", 2,
            Bytes(
                "[Japanese]\nJPN_Message1=\x83t\x83@\x83"
                "C\x83\x8B(&F)\nJPN_Message5=\x8FI\x97\xB9(&X)\nJPN_Message19=\x95\x5C\x8E\xA6\n"),
            { { 1, "ファイル(&F)" }, { 5, "終了(&X)" }, { 19, "表示" } } },
        // The stray byte spoils its own value only; the rest stays UTF-8.
        { "UTF-8 with one stray byte", 4,
            Bytes("[Turkish]\nTR_Message1=&Dosya\nTR_Message5=Çıkış\xFF\nTR_Message6=Hakkında\n"
                  "TR_Title=Dijital Mikroskop\n"),
            { { 1, "&Dosya" }, { 6, "Hakkında" }, { 0, "Dijital Mikroskop" } } },
        // One line saved by an editor in the Windows code page.
        { "UTF-8 with one line in the code page", 4,
            Bytes("[Turkish]\nTR_Message5=\xC7\xFDk\xFD\xFE\nTR_Message6=Hakkında\n"),
            { { 5, "Çıkış" }, { 6, "Hakkında" } } },
        { "code page with a UTF-8 BOM", 5,
            Bytes("\xEF\xBB\xBF[Russian]\nRUS_Message14=\xCF\xF0\xE8\xE2\xE5\xF2\n"),
            { { 14, "Привет" } } },
    };
    // Each file is parsed once, and then all of its expected slots are read from that one result.
    for (const TFileCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TLanguageTexts texts = ParseLanguageTexts(c.file, Languages[c.language]);
        for (const auto& [number, text] : c.expected) {
            // Adds the slot number to the case name, so a failure names both the file and the
            // slot.
            SCOPED_TRACE(number);
            EXPECT_EQ(number == 0 ? texts.title : texts.messages[std::size_t(number)],
                QString::fromUtf8(text));
        }
    }
}

// Eng_Message0, an Eng_Message key without a number, Eng_Message50 and the zero-padded
// Eng_Message01 must fill no low slot. Eng_Message49 must still land in slot 49.
TEST(ParseLanguageTexts, KeepsSlotZeroAndUnnumberedKeysOut)
{
    const TLanguageTexts texts = ParseLanguageTexts(
        Bytes("[English]\nEng_Message0=zero\nEng_Message=none\nEng_Message50=fifty\n"
              "Eng_Message49=last\nEng_Message01=padded\n"),
        Languages[0]);
    // Slot zero stays empty even though the file has Eng_Message0.
    EXPECT_TRUE(texts.messages[0].isEmpty());
    // "01" is not taken as 1, so slot 1 stays empty.
    EXPECT_TRUE(texts.messages[1].isEmpty());
    // 49 is the highest number this test expects to be stored.
    EXPECT_EQ(texts.messages[49], QStringLiteral("last"));
}

// 4096 bytes of binary noise come before a valid section, and a zero byte sits between its two
// keys. Both keys must still be read.
TEST(ParseLanguageTexts, SurvivesBytesThatAreNoIniFile)
{
    QByteArray noise;
    // Since 167 is odd, each run of 256 bytes holds every value from 0 to 255 exactly once,
    // newlines, brackets and zero included. The pattern is the same on every run.
    for (int i = 0; i < 4096; ++i)
        noise.append(char((i * 167 + 13) & 0xFF));
    // The leading newline ends whatever noise line came before, so the section header starts a
    // line of its own.
    noise.append("\n[English]\nEng_Message9=kept\n");
    // Appended as a single char, because the const char* overload would stop at the zero and add
    // nothing.
    noise.append('\0');
    noise.append("Eng_Message10=after a zero byte\n");
    const TLanguageTexts texts = ParseLanguageTexts(noise, Languages[0]);
    EXPECT_EQ(texts.messages[9], QStringLiteral("kept"));
    // The zero byte ends neither the parse nor the section: the key after it is still found.
    EXPECT_EQ(texts.messages[10], QStringLiteral("after a zero byte"));
}

// LoadLanguage writes into the process-wide Messages and Titles tables, and the tests change
// LanguageMode. SetUp saves the mode; TearDown restores it and empties every row, so a later test
// starts from blank tables.
class LanguageFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        // If the temporary folder could not be made, the test stops here before any file is
        // written.
        ASSERT_TRUE(folder_.isValid());
        // Read with load(), the same way the tests read it elsewhere, so that TearDown can put the
        // value back.
        savedMode_ = LanguageMode.load();
    }
    void TearDown() override
    {
        LanguageMode = savedMode_;
        for (TLanguageMessages& row : Messages)
            row.fill(QString());
        Titles.fill(QString());
    }

    // Writes the bytes to a file in the temporary folder and returns its path. EXPECT is used
    // instead of ASSERT because a fatal assertion can't return from a function that gives back a
    // value.
    QString Write(const char* name, const QByteArray& bytes)
    {
        const QString path = folder_.filePath(QLatin1String(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // write returns how many bytes it wrote, so a short write shows up as a mismatch here.
        EXPECT_EQ(file.write(bytes), bytes.size());
        return path;
    }
    // Gives only a path and creates nothing, for the cases where a file must be missing or must be
    // a folder.
    QString Path(const char* name) const { return folder_.filePath(QLatin1String(name)); }

private:
    // Deleted, with all its files, when the fixture ends.
    QTemporaryDir folder_;
    std::uint8_t savedMode_ = 0;
};

TEST_F(LanguageFileTest, LoadsItsRowAndLeavesItAloneWhenTheFileIsMissing)
{
    // The [Information] section before [Turkish] has a TR key of its own. Only the keys under
    // [Turkish] may reach row 4.
    const QString path = Write("System_TR.ini",
        Bytes("[Information]\nExit_Install_TR=Çıkış\n\n[Turkish]\nTR_Message1=&Dosya\n"
              "TR_Title=Mikroskop\n"));
    // Row 4 is the one filled, as the checks that follow show.
    ASSERT_TRUE(LoadLanguage(path, 4));
    EXPECT_EQ(Messages[4][1], QStringLiteral("&Dosya"));
    EXPECT_EQ(Titles[4], QStringLiteral("Mikroskop"));
    // Loading one row leaves the other rows untouched.
    EXPECT_TRUE(Messages[0][1].isEmpty());

    // A missing file returns false and keeps what row 4 already held.
    EXPECT_FALSE(LoadLanguage(Path("System_RUS.ini"), 4));
    EXPECT_EQ(Messages[4][1], QStringLiteral("&Dosya"));
    // A folder with the file's name exists but can't be read as a file, and loading it must also
    // return false.
    ASSERT_TRUE(QDir(Path("")).mkdir(QStringLiteral("System_SC.ini")));
    EXPECT_FALSE(LoadLanguage(Path("System_SC.ini"), 3));
    // LanguageCount is one past the last row, so it is refused.
    EXPECT_FALSE(LoadLanguage(path, LanguageCount));
}

TEST_F(LanguageFileTest, MessagesFollowTheCurrentLanguage)
{
    // Slot maps the message enum to its index within a row.
    Messages[0][Slot(TMessage::Connected)] = QStringLiteral("Microscope connected.");
    Messages[2][Slot(TMessage::Connected)] = QStringLiteral("顕微鏡に接続しました。");
    // LanguageMode picks the row that LanguageMessage reads from.
    LanguageMode = 2;
    EXPECT_EQ(LanguageMessage(TMessage::Connected), QStringLiteral("顕微鏡に接続しました。"));
    // A row without the text shows it empty: no English in its place.
    LanguageMode = 1;
    EXPECT_TRUE(LanguageMessage(TMessage::Connected).isEmpty());
    // A LanguageMode from a bad System.ini value reads as English.
    LanguageMode = 200;
    EXPECT_EQ(LanguageMessage(TMessage::Connected), QStringLiteral("Microscope connected."));
    // Enum values below zero or at MessageSlots give an empty text instead of an index outside the
    // row.
    EXPECT_TRUE(LanguageMessage(TMessage(-1)).isEmpty());
    EXPECT_TRUE(LanguageMessage(TMessage(MessageSlots)).isEmpty());
}

struct TLanguageIdCase {
    const char* languageId;
    std::uint8_t language;
};

// The identifier must match exactly: four characters, lower-case hex. "041F" in upper case, the
// short "411", the long "04110", an empty string and unknown ones such as "0409", "0c04" and
// "1004" all give 0, the English index.
TEST(LanguageFromLanguageId, ComparesTheWholeIdentifier)
{
    const TLanguageIdCase cases[] = {
        { "0404", 1 },
        { "0411", 2 },
        { "0804", 3 },
        { "041f", 4 },
        { "0419", 5 },
        { "0409", 0 },
        { "0c04", 0 },
        { "1004", 0 },
        { "041F", 0 },
        { "411", 0 },
        { "04110", 0 },
        { "", 0 },
    };
    // Each identifier is checked on its own; the trace names the one that failed.
    for (const TLanguageIdCase& c : cases) {
        SCOPED_TRACE(c.languageId);
        EXPECT_EQ(LanguageFromLanguageId(c.languageId), c.language);
    }
}

} // namespace
