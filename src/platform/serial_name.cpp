#include "platform/serial_device.h"

#include <cstdio>

namespace platform {

std::string FormatComPattern(std::string_view pattern, unsigned n)
{
    std::string out;
    bool numberPlaced = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            out += pattern[i];
            continue;
        }
        if (i + 1 >= pattern.size())
            return {};
        const char conversion = pattern[++i];
        if (conversion == '%') {
            out += '%';
        } else if (conversion == 'u' && !numberPlaced) {
            out += std::to_string(n);
            numberPlaced = true;
        } else {
            return {};
        }
    }
    return numberPlaced ? out : std::string();
}

} // namespace platform
