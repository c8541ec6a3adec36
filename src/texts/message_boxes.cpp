// SPDX-License-Identifier: GPL-3.0-or-later
#include "texts/message_boxes.h"

#include <cstdio>

#include "platform/trace.h"
#include "texts/languages.h"
#include "texts/ui_bridge.h"

namespace {

// The caption is looked up on every box, so a change of language shows on the next one.
int ShowBox(TUiBridge& ui, const std::string& text, unsigned flags)
{
    return ui.MessageBox(text, MessageBoxCaptionText().toStdString(), flags);
}

} // namespace

QString MessageBoxCaptionText()
{
    return LanguageMessageOr(TMessage::MicroscopeCaption, MessageBoxCaption);
}

int TNoUiBridge::MessageBox(const std::string& text, const std::string& caption, unsigned)
{
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    // With no window the text goes to standard error and the answer is IDCANCEL, so a ConfirmBox
    // caller gives up.
    return IDCANCEL;
}

int InfoBox(TUiBridge& ui, const std::string& text)
{
    return ShowBox(ui, text, MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
}
int ErrorBox(TUiBridge& ui, const std::string& text)
{
    return ShowBox(ui, text, MB_OK | MB_ICONERROR | MB_TOPMOST);
}
int ConfirmBox(TUiBridge& ui, const std::string& text)
{
    return ShowBox(ui, text, MB_OKCANCEL | MB_ICONINFORMATION | MB_TOPMOST);
}

void Trace(std::string_view text)
{
    platform::Trace(platform::TTraceArea::Commands, text);
}

void MemoryFullBox(TUiBridge& ui)
{
    // A fixed English text that is not looked up in the language table.
    ErrorBox(ui, "Memory full");
}
