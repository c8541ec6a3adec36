// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/port_holder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace platform {

namespace {

// A number of a /proc entry that is a process; -1 otherwise.
long ProcessNumber(const std::string& entry)
{
    if (entry.empty() || entry.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    return std::strtol(entry.c_str(), nullptr, 10);
}

std::string ProcessName(const std::filesystem::path& process)
{
    std::ifstream comm(process / "comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

} // namespace

std::vector<TPortHolder> PortHolders(const std::string& path)
{
    namespace fs = std::filesystem;
    std::vector<TPortHolder> holders;
    std::error_code error;
    // The name the user configured may be a link (a stable by-id name, a test's COM link); the
    // descriptors name the device itself.
    const fs::path device = fs::canonical(path, error);
    if (error)
        return holders;
    fs::directory_iterator processes("/proc", error);
    if (error)
        return holders;
    for (const fs::directory_entry& process : processes) {
        const long pid = ProcessNumber(process.path().filename().string());
        if (pid < 0)
            continue;
        std::error_code fdError;
        // Processes of other users, and those that end meanwhile, are skipped.
        fs::directory_iterator descriptors(process.path() / "fd", fdError);
        if (fdError)
            continue;
        for (const fs::directory_entry& descriptor : descriptors) {
            std::error_code linkError;
            const fs::path target = fs::read_symlink(descriptor.path(), linkError);
            if (!linkError && target == device) {
                holders.push_back({ pid, ProcessName(process.path()) });
                break;
            }
        }
    }
    return holders;
}

} // namespace platform
