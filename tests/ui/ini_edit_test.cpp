// SPDX-License-Identifier: GPL-3.0-or-later
// Setting one value of an INI text changes that value and not another byte.
#include <QByteArray>

#include <gtest/gtest.h>

#include "texts/ini_edit.h"

namespace {

// One INI text before and the exact bytes expected after LanguageMode is set to "2".
struct TEditCase {
    const char* name;
    QByteArray before;
    QByteArray after;
};

TEST(SetIniValue, ChangesOnlyTheValue)
{
    // When the key is missing it goes after the section's last key line, before blank lines and
    // the next section's comment. When the section is missing it is added at the end, after a
    // blank line, using the file's own line ends ("\r\n" here) and plain "\n" when the text has
    // none. A BOM stays in front.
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
    for (const TEditCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case sets the same section and key to "2", so any other change in the output is a
        // stray byte.
        EXPECT_EQ(SetIniValue(c.before, "Image_Envirnment", "LanguageMode", "2"), c.after);
    }
}

} // namespace
