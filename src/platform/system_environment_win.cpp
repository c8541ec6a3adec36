// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system_environment.h"

#include <array>
#include <cstdio>
#include <windows.h>

namespace platform {

namespace {

// Measures the UTF-8 size first and then converts into a string of exactly that size; empty input
// or a failed measure gives the empty text.
std::string Utf8FromWide(const std::wstring& wide)
{
    if (wide.empty())
        return {};
    const int size = WideCharToMultiByte(
        CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return {};
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size,
        nullptr, nullptr);
    return text;
}

// The wide form keeps a profile path outside the ANSI code page intact.
std::wstring Variable(const wchar_t* name)
{
    // With no buffer, the call returns the size needed including the terminating null, or 0 when
    // the variable is unset.
    const DWORD size = GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0)
        return {};
    std::wstring value(size, L'\0');
    const DWORD length = GetEnvironmentVariableW(name, value.data(), size);
    // A length at or above size means the value grew between the two calls; it is then treated as
    // unset.
    if (length == 0 || length >= size)
        return {};
    value.resize(length);
    return value;
}

} // namespace

std::string SystemLanguageId()
{
    // The system default, not the user's: the program follows the installed Windows.
    std::array<char, 8> text {};
    // "%04x" pads to four lower-case digits, so 0x411 gives "0411".
    std::snprintf(
        text.data(), text.size(), "%04x", static_cast<unsigned>(GetSystemDefaultLangID()));
    return text.data();
}

std::string UserStateFolder()
{
    return Utf8FromWide(Variable(L"LOCALAPPDATA"));
}

std::string UserProfileFolder()
{
    // A variable that is set but empty falls through to the next one.
    for (const wchar_t* name : { L"USERPROFILE", L"HOME" }) {
        const std::wstring value = Variable(name);
        if (!value.empty())
            return Utf8FromWide(value);
    }
    return {};
}

} // namespace platform
