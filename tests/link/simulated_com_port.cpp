// SPDX-License-Identifier: GPL-3.0-or-later
#include "simulated_com_port.h"

#include <cstdlib>

#include "support/wait_until.h"

namespace {

// Above the COM ports Wine makes for the machine's own serial devices (from COM1 up), within the
// product's port numbers.
constexpr unsigned FirstNumber = 200;
constexpr unsigned LastNumber = 255;

} // namespace

bool RunningUnderWine()
{
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

TSimulatedComPort::TSimulatedComPort()
{
    // Wine's own default when none is named.
    if (const char* prefix = std::getenv("WINEPREFIX"); prefix && *prefix)
        prefix_ = prefix;
    else if (const char* home = std::getenv("HOME"); home && *home)
        prefix_ = std::string(home) + "/.wine";
    for (unsigned number = FirstNumber; number <= LastNumber; ++number) {
        const std::string name = "loupex-test-com" + std::to_string(number);
        HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
        if (mutex && GetLastError() != ERROR_ALREADY_EXISTS) {
            reservation_ = mutex;
            number_ = number;
            return;
        }
        if (mutex)
            CloseHandle(mutex);
    }
}

TSimulatedComPort::~TSimulatedComPort()
{
    if (running_)
        Stop("TERM");
    if (reservation_)
        CloseHandle(reservation_);
}

std::string TSimulatedComPort::DeviceName() const
{
    return "\\\\.\\COM" + std::to_string(number_);
}

bool TSimulatedComPort::RunShell(const std::string& script)
{
    std::string commandLine = "/bin/sh -c \"" + script + "\"";
    STARTUPINFOA startup {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process {};
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
            &startup, &process))
        return false;
    if (process.hProcess)
        CloseHandle(process.hProcess);
    if (process.hThread)
        CloseHandle(process.hThread);
    return true;
}

bool TSimulatedComPort::LinkPresent() const
{
    // Wine answers no file attributes for a device, so the port itself is tried. A link left to
    // a pty that closed counts as absent, as it does for the port.
    HANDLE port = CreateFileA(DeviceName().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
        OPEN_EXISTING, 0, nullptr);
    if (port == INVALID_HANDLE_VALUE)
        return GetLastError() != ERROR_FILE_NOT_FOUND && GetLastError() != ERROR_PATH_NOT_FOUND;
    CloseHandle(port);
    return true;
}

bool TSimulatedComPort::Start(std::string* why, const std::string& pingEvery)
{
    if (prefix_.empty() || !reservation_) {
        *why = prefix_.empty() ? "neither WINEPREFIX nor HOME is set" : "no free COM number";
        return false;
    }
    const std::string base = prefix_ + "/loupex-sim-com" + std::to_string(number_);
    const std::string link = prefix_ + "/dosdevices/com" + std::to_string(number_);
    // The pid file lets a kill find it, and tools/check end what a crashed test left running.
    if (!RunShell("'" LOUPEX_SIM_PROGRAM "' --link '" + link
            + "' --fast --ping-every " + pingEvery + " >'" + base + ".log' 2>&1 & echo $! >'" + base + ".pid'")) {
        *why = "could not start " LOUPEX_SIM_PROGRAM;
        return false;
    }
    running_ = WaitUntil([this] { return LinkPresent(); });
    if (!running_)
        *why = "the virtual microscope did not link " + link + " (see " + base + ".log)";
    return running_;
}

bool TSimulatedComPort::Stop(const char* signal)
{
    const std::string base = prefix_ + "/loupex-sim-com" + std::to_string(number_);
    const std::string link = prefix_ + "/dosdevices/com" + std::to_string(number_);
    // A killed microscope cannot remove its link; a later pty of the same number must not
    // appear behind it.
    if (!RunShell(std::string("kill -") + signal + " $(cat '" + base + ".pid'); rm -f '" + link
            + "' '" + base + ".pid'"))
        return false;
    running_ = false;
    return WaitUntil([this] { return !LinkPresent(); });
}

bool TSimulatedComPort::Kill()
{
    return Stop("KILL");
}
