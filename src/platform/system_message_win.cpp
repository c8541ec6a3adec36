// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system_message_win.h"

#include <cstdio>

namespace platform {

// FormatMessageW allocates the buffer and returns its length in wide characters, without the
// terminator; language 0 lets the system choose the message's language.
std::string SystemMessage(DWORD error)
{
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message;
    if (length > 0 && text) {
        // The first call only measures the UTF-8 size; passing length rather than -1 keeps the
        // terminator out of message.
        const int size = WideCharToMultiByte(
            CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
        if (size > 0) {
            message.resize(static_cast<std::size_t>(size));
            WideCharToMultiByte(
                CP_UTF8, 0, text, static_cast<int>(length), message.data(), size, nullptr, nullptr);
        }
    }
    if (text)
        LocalFree(text);
    // System messages end in a line break, sometimes after a blank.
    while (!message.empty()
        && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    // An unknown code or a failed conversion still yields text, e.g. 1234 gives "error 1234".
    if (message.empty()) {
        char number[32];
        std::snprintf(number, sizeof number, "error %lu", static_cast<unsigned long>(error));
        message = number;
    }
    return message;
}

} // namespace platform
