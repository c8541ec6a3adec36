// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/thread_name.h"

#include <string>
#include <windows.h>

namespace platform {

void SetCurrentThreadName(const char* name)
{
    // SetThreadDescription exists from Windows 10 1607 on; look it up so older systems still run.
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (!kernel)
        return;
    const auto setDescription = reinterpret_cast<SetDescription>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadDescription")));
    if (!setDescription)
        return;
    const std::wstring wide(name, name + std::char_traits<char>::length(name));
    setDescription(GetCurrentThread(), wide.c_str());
}

} // namespace platform
