// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/serial_device.h"

#include <charconv>
#include <cstdio>

#include "platform/device_watch.h"

namespace platform {

// Copies the pattern as literal text except for two sequences: "%%" becomes one "%" and the first
// "%u" becomes n in decimal. A trailing lone "%", a second "%u" or any other "%" sequence gives
// the empty result. For example, "/dev/ttyUSB%u" with 3 gives "/dev/ttyUSB3", and "%u%%" with 7
// gives "7%".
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
    // A pattern of literal text alone placed no number, so it is refused as well.
    return numberPlaced ? out : std::string();
}

} // namespace platform

namespace platform {

std::optional<unsigned> ParseComPattern(std::string_view pattern, std::string_view name)
{
    // Formatting with 0 is the validity check: after it, every '%' is followed by '%' or 'u', so
    // pattern[++i] below stays in range.
    if (FormatComPattern(pattern, 0).empty())
        return std::nullopt;
    // A valid pattern: literal text with %% for %, around one %u.
    std::string prefix;
    std::string suffix;
    std::string* side = &prefix;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') {
            *side += pattern[i];
        } else if (pattern[++i] == '%') {
            *side += '%';
        } else {
            // The single %u splits the pattern; the text after it is the suffix.
            side = &suffix;
        }
    }
    // At least one character must lie between prefix and suffix, so "/dev/ttyUSB" alone is
    // refused.
    if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix)
        || !name.ends_with(suffix))
        return std::nullopt;
    const std::string_view digits
        = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    // As %u writes it: no sign, no leading zero.
    if (digits.size() > 1 && digits.front() == '0')
        return std::nullopt;
    unsigned number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // from_chars refuses a sign and a value too large for unsigned; the end check refuses trailing
    // non-digits such as "12a".
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return number;
}

} // namespace platform
