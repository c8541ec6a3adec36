/*
 * Boxes are shown through the bridge that SetUiBridge stored, with the shared caption; with no
 * bridge set, the text goes to stderr instead. Trace ignores its text.
 */
#include "message_boxes.h"

#include <atomic>
#include <cstdio>

#include "ui_bridge.h"

namespace {

std::atomic<TUiBridge*> Bridge { nullptr };

int ShowBox(const std::string& text, unsigned flags)
{
    if (TUiBridge* bridge = Bridge.load())
        return bridge->MessageBox(text, MessageBoxCaption, flags);
    std::fprintf(stderr, "%s: %s\n", MessageBoxCaption, text.c_str());
    // With no bridge, every box returns IDCANCEL, so a ConfirmBox then reads as declined.
    return IDCANCEL;
}

} // namespace

void SetUiBridge(TUiBridge* bridge) { Bridge.store(bridge); }
TUiBridge* UiBridge() { return Bridge.load(); }

int InfoBox(const std::string& text) { return ShowBox(text, MB_OK | MB_ICONINFORMATION | MB_TOPMOST); }
int ErrorBox(const std::string& text) { return ShowBox(text, MB_OK | MB_ICONERROR | MB_TOPMOST); }
int ConfirmBox(const std::string& text)
{
    return ShowBox(text, MB_OKCANCEL | MB_ICONINFORMATION | MB_TOPMOST);
}

void Trace(const char*) { }
