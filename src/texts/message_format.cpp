// SPDX-License-Identifier: GPL-3.0-or-later
#include "texts/message_format.h"

#include <QByteArray>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view Flags = "-+ #0";
// Widths are counted only this far: anything wider does not fit anyway.
constexpr std::size_t WidthLimit = 1000;

bool IsConversion(char c)
{
    return c == 'd' || c == 'i' || c == 'u' || c == 'x' || c == 'X';
}
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// One integer conversion, rebuilt from parts that were checked, so snprintf never sees text from
// the file.
std::string FormatInteger(
    std::string_view flags, std::size_t width, char conversion, std::uint32_t value)
{
    std::string format = "%";
    for (const char flag : Flags) {
        if (flags.find(flag) != std::string_view::npos)
            format += flag;
    }
    if (width > 0)
        format += std::to_string(width);
    format += conversion;
    // A width of at most FormattedMessageMaxBytes, a sign or "0x" and ten digits.
    std::array<char, FormattedMessageMaxBytes + 16> text {};
    const bool isSigned = conversion == 'd' || conversion == 'i';
    const int length = isSigned
        ? std::snprintf(text.data(), text.size(), format.c_str(), int(std::int32_t(value)))
        : std::snprintf(text.data(), text.size(), format.c_str(), unsigned(value));
    if (length < 0)
        return {};
    return std::string(text.data(), std::min(std::size_t(length), text.size() - 1));
}

// Cuts to at most maxBytes without splitting a UTF-8 character.
void CutUtf8(std::string& text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return;
    std::size_t cut = maxBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    text.resize(cut);
}

} // namespace

QString FormatLanguageMessage(const QString& format, std::optional<std::uint32_t> value)
{
    const QByteArray utf8 = format.toUtf8();
    const std::string_view source(utf8.constData(), std::size_t(utf8.size()));
    std::string out;
    bool argumentUsed = !value.has_value();
    std::size_t i = 0;
    // Past the limit nothing more can show, so a long text is not copied whole.
    while (i < source.size() && out.size() <= FormattedMessageMaxBytes) {
        if (source[i] != '%') {
            out += source[i++];
            continue;
        }
        if (i + 1 < source.size() && source[i + 1] == '%') {
            out += '%';
            i += 2;
            continue;
        }
        std::size_t next = i + 1;
        while (next < source.size() && Flags.find(source[next]) != std::string_view::npos)
            ++next;
        const std::string_view flags = source.substr(i + 1, next - i - 1);
        std::size_t width = 0;
        while (next < source.size() && IsDigit(source[next])) {
            width = std::min(width * 10 + std::size_t(source[next] - '0'), WidthLimit);
            ++next;
        }
        if (next < source.size() && IsConversion(source[next]) && !argumentUsed) {
            argumentUsed = true;
            if (width <= FormattedMessageMaxBytes - out.size()) {
                out += FormatInteger(flags, width, source[next], *value);
                i = next + 1;
                continue;
            }
        }
        // Kept as text: the % here, the rest as ordinary characters.
        out += '%';
        ++i;
    }
    CutUtf8(out, FormattedMessageMaxBytes);
    return QString::fromStdString(out);
}
