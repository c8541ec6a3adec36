// SPDX-License-Identifier: GPL-3.0-or-later
// Language messages 10 and 13 are printf-style formats that come from files anyone can edit, so
// they are never handed to printf as they stand.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// The room the message boxes give a formatted message, in bytes of UTF-8.
inline constexpr std::size_t FormattedMessageMaxBytes = 99;

// Formats like printf with at most one 32-bit argument: the first integer conversion (%d, %i, %u,
// %x or %X, with any of the flags - + space # 0 and a width) receives value, %d and %i as signed,
// the others as unsigned; %% gives %. Every other % sequence, a second conversion, a conversion
// whose width does not fit in the room left, and any conversion when there is no value are kept
// as text. The result is cut to FormattedMessageMaxBytes on a character boundary.
QString FormatLanguageMessage(const QString& format, std::optional<std::uint32_t> value);
