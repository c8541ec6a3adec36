// SPDX-License-Identifier: GPL-3.0-or-later
// Changes one value of an INI file's text and leaves every other byte alone: comments, order,
// spacing, line endings and a BOM survive, which a reader that rewrites the whole file loses.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <string_view>

// The text with key set to value in section. Names compare without regard to ASCII case, as the
// readers do. Every occurrence of the key in every section of that name is changed; a missing key
// is added after the last line of the first such section, a missing section is appended. New
// lines end as the file's lines do. Value must be a single line.
QByteArray SetIniValue(
    QByteArrayView text, std::string_view section, std::string_view key, std::string_view value);
