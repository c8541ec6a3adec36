#include "texts/message_boxes.h"

#include <atomic>
#include <cstdio>

#include "platform/trace.h"
#include "texts/languages.h"
#include "texts/ui_bridge.h"

namespace {

TNoUiBridge NoBridge;
std::atomic<TUiBridge*> Bridge { &NoBridge };

int ShowBox(const std::string& text, unsigned flags)
{
    return Ui().MessageBox(text, MessageBoxCaptionText().toStdString(), flags);
}

} // namespace

QString MessageBoxCaptionText()
{
    return LanguageMessageOr(TMessage::MicroscopeCaption, MessageBoxCaption);
}

int TNoUiBridge::MessageBox(const std::string& text, const std::string& caption, unsigned)
{
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    return IDCANCEL;
}

void SetUiBridge(TUiBridge* bridge)
{
    Bridge.store(bridge ? bridge : &NoBridge);
}
TUiBridge& Ui()
{
    return *Bridge.load();
}

int InfoBox(const std::string& text)
{
    return ShowBox(text, MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
}
int ErrorBox(const std::string& text)
{
    return ShowBox(text, MB_OK | MB_ICONERROR | MB_TOPMOST);
}
int ConfirmBox(const std::string& text)
{
    return ShowBox(text, MB_OKCANCEL | MB_ICONINFORMATION | MB_TOPMOST);
}

void Trace(const char* text)
{
    platform::Trace(platform::TTraceArea::Commands, text);
}

void MemoryFullBox()
{
    ErrorBox("Memory full");
}
