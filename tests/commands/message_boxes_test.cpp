// SPDX-License-Identifier: GPL-3.0-or-later
// The three message boxes reach the user through the UI bridge, with the program's caption and
// the Windows flags of each kind, and hand back the button the user pressed.
#include <gtest/gtest.h>

#include "recording_ui_bridge.h"
#include "texts/languages.h"
#include "texts/message_boxes.h"

namespace {

class MessageBoxesTest : public ::testing::Test { };

struct BOX_CASE {
    const char* Name;
    int (*Show)(TUiBridge&, const std::string&);
    const char* Flags; // as the recording bridge writes them
};

const BOX_CASE BoxCases[] = {
    { "InfoBox", InfoBox, "0x40040" },
    { "ErrorBox", ErrorBox, "0x40010" },
    { "ConfirmBox", ConfirmBox, "0x40041" },
};

TEST_F(MessageBoxesTest, ShownThroughTheBridge)
{
    for (const BOX_CASE& box : BoxCases) {
        for (const int answer : { IDOK, IDCANCEL }) {
            SCOPED_TRACE(testing::Message() << box.Name << ", answer " << answer);
            TRecordingUiBridge bridge;
            bridge.AnswerBoxes({ answer });
            const std::string text = std::string("Text of ") + box.Name + " \xD0\x96";
            EXPECT_EQ(box.Show(bridge, text), answer);
            EXPECT_EQ(bridge.Calls(),
                (std::vector<std::string> {
                    std::string("Box Digital Microscope ") + box.Flags + " " + text }));
        }
    }
}

// The caption is the current language's; a language file without it keeps the English one.
TEST_F(MessageBoxesTest, TheCaptionFollowsTheLanguage)
{
    TRecordingUiBridge bridge;
    const QString saved = Messages[2][Slot(TMessage::MicroscopeCaption)];
    Messages[2][Slot(TMessage::MicroscopeCaption)] = QStringLiteral("デジタル顕微鏡");
    LanguageMode = 2;
    InfoBox(bridge, "x");
    LanguageMode = 1; // its file has no caption here
    InfoBox(bridge, "y");
    LanguageMode = 0;
    Messages[2][Slot(TMessage::MicroscopeCaption)] = saved;
    EXPECT_EQ(bridge.Calls(),
        (std::vector<std::string> {
            "Box デジタル顕微鏡 0x40040 x", "Box Digital Microscope 0x40040 y" }));
}

// Where no window is, the stand-in bridge answers Cancel.
TEST_F(MessageBoxesTest, WithoutAWindowTheAnswerIsCancel)
{
    TNoUiBridge nobody;
    for (const BOX_CASE& box : BoxCases) {
        SCOPED_TRACE(box.Name);
        EXPECT_EQ(box.Show(nobody, "nobody sees this"), IDCANCEL);
        EXPECT_EQ(box.Show(nobody, ""), IDCANCEL);
    }
}

} // namespace
