// NumberText and the one name every user of a working picture file builds.
#include <limits>

#include <gtest/gtest.h>

#include "pictures/working_file.h"

namespace {

TEST(NumberText, DigitsWithoutPaddingOrGrouping)
{
    struct Case {
        std::int32_t Number;
        const char* Text;
    } const cases[] = {
        { 0, "0" },
        { 7, "7" },
        { 1234, "1234" },
        { 16777215, "16777215" },
        { -5, "-5" },
        { std::numeric_limits<std::int32_t>::max(), "2147483647" },
        { std::numeric_limits<std::int32_t>::min(), "-2147483648" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Number);
        EXPECT_EQ(NumberText(c.Number).toStdString(), c.Text);
    }
}

TEST(WorkingPictureFile, NamedAfterThePictureNumberOnly)
{
    struct Case {
        const char* Folder;
        std::uint32_t Tag;
        const char* Path;
    } const cases[] = {
        { "/tmp/temp_pic/", 0x00000000, "/tmp/temp_pic/0.bmp" },
        { "/tmp/temp_pic", 0x00000005, "/tmp/temp_pic/5.bmp" }, // separator added
        { "/tmp/temp_pic/", 0x23000005, "/tmp/temp_pic/5.bmp" }, // zoom code ignored
        { "/tmp/temp_pic/", 0xF0000005, "/tmp/temp_pic/5.bmp" },
        { "/tmp/temp_pic/", 0x00FFFFFF, "/tmp/temp_pic/16777215.bmp" },
        { "/tmp/temp_pic/", 0x2FFFFFFF, "/tmp/temp_pic/16777215.bmp" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Tag);
        SetTempPicDir(c.Folder);
        EXPECT_EQ(WorkingPictureFile(c.Tag).toStdString(), c.Path);
    }
    SetTempPicDir({});
}

} // namespace
