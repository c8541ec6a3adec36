// SPDX-License-Identifier: GPL-3.0-or-later
#include "texts/ini_edit.h"

#include <optional>
#include <vector>

namespace {

// The UTF-8 byte-order mark. SetIniValue copies it through unchanged and searches only the text
// after it, so every offset below counts from just after the mark.
constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";

// One line of the body, as byte offsets into it; begin is where the line starts.
struct TLine {
    qsizetype begin;
    // Before the line ending ("\n" or "\r\n").
    qsizetype contentEnd;
    // After the line ending; equal to contentEnd on a last line without one.
    qsizetype end;
};

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Folds only ASCII A to Z, so bytes outside that range, including every byte of a UTF-8 letter,
// must match exactly: "KEY" equals "key", but "É" and "é" differ.
bool SameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// Splits on '\n' only. A '\r' is cut from the content only when a '\n' follows it, so a '\r' at
// the end of a last line without an ending stays in its content. Example: "a\r\nb" gives {0,1,3}
// and {3,4,4}. Empty text gives no lines.
std::vector<TLine> SplitLines(std::string_view text)
{
    std::vector<TLine> lines;
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t newline = text.find('\n', begin);
        const std::size_t end = newline == std::string_view::npos ? text.size() : newline + 1;
        std::size_t contentEnd = newline == std::string_view::npos ? text.size() : newline;
        if (contentEnd > begin && text[contentEnd - 1] == '\r' && newline != std::string_view::npos)
            --contentEnd;
        lines.push_back({ qsizetype(begin), qsizetype(contentEnd), qsizetype(end) });
        begin = end;
    }
    return lines;
}

// The section a header line names; nothing when the line is no header.
std::optional<std::string_view> SectionName(std::string_view content)
{
    // Leading blanks may come before the '[', and anything after the first ']' is ignored. "[Main]
    // ; note" and "[ Main ]" both name "Main", while a '[' with no ']' is an ordinary line.
    const std::string_view trimmed = Trimmed(content);
    if (trimmed.empty() || trimmed.front() != '[')
        return std::nullopt;
    const std::size_t close = trimmed.find(']');
    if (close == std::string_view::npos)
        return std::nullopt;
    return Trimmed(trimmed.substr(1, close - 1));
}

} // namespace

QByteArray SetIniValue(
    QByteArrayView text, std::string_view section, std::string_view key, std::string_view value)
{
    std::string_view whole(text.data(), std::size_t(text.size()));
    const std::string_view bom = whole.starts_with(Utf8Bom) ? Utf8Bom : std::string_view();
    const std::string_view body = whole.substr(bom.size());
    // The first "\r\n" anywhere in the body decides the ending of every added line. A body with
    // none, including an empty one, gets "\n".
    const std::string_view eol = body.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
    const std::vector<TLine> lines = SplitLines(body);

    struct TValueSpan {
        qsizetype begin;
        qsizetype end;
    };
    std::vector<TValueSpan> values;
    bool inSection = false;
    bool sectionFound = false;
    // The line after which a missing key goes: the first matching section's header or last entry.
    // Comments are left out: one just above the next section belongs to that section.
    qsizetype insertAfter = -1;
    bool insertSectionOpen = false;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const TLine& line = lines[index];
        const std::string_view content
            = body.substr(std::size_t(line.begin), std::size_t(line.contentEnd - line.begin));
        if (const auto name = SectionName(content)) {
            inSection = SameName(*name, section);
            // Only the first matching section moves the insertion point. Later sections of the
            // same name still have their values replaced.
            insertSectionOpen = inSection && !sectionFound;
            if (insertSectionOpen)
                insertAfter = qsizetype(index);
            sectionFound = sectionFound || inSection;
            continue;
        }
        if (!inSection)
            continue;
        const std::string_view trimmed = Trimmed(content);
        // Blank lines and ';' or '#' comments are neither edited nor used as an insertion point,
        // so a commented-out key stays as it is.
        if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '#')
            continue;
        // Any other line of the first matching section moves the insertion point, even one without
        // '='.
        if (insertSectionOpen)
            insertAfter = qsizetype(index);
        // The first '=' splits the name from the value, so "a=b=c" is key "a" with value "b=c".
        const std::size_t equals = content.find('=');
        if (equals == std::string_view::npos || !SameName(Trimmed(content.substr(0, equals)), key))
            continue;
        // Only the value itself changes: the blanks around it stay.
        std::size_t valueBegin = equals + 1;
        // For "key =  old  " the span covers just "old". For "key=" it is empty at the end of the
        // line, so the new value goes right after the '='.
        while (valueBegin < content.size() && IsBlank(content[valueBegin]))
            ++valueBegin;
        std::size_t valueEnd = content.size();
        while (valueEnd > valueBegin && IsBlank(content[valueEnd - 1]))
            --valueEnd;
        values.push_back({ line.begin + qsizetype(valueBegin), line.begin + qsizetype(valueEnd) });
    }

    QByteArray result;
    // Only a capacity hint: the appends below grow the array past it when they must.
    result.reserve(text.size() + qsizetype(section.size() + key.size() + value.size()) + 16);
    result.append(bom.data(), qsizetype(bom.size()));
    // Offsets are relative to the body, which is why the BOM was appended on its own first.
    const auto appendBody
        = [&](qsizetype from, qsizetype to) { result.append(body.data() + from, to - from); };
    const auto appendKeyLine = [&]() {
        result.append(key.data(), qsizetype(key.size()));
        result.append('=');
        result.append(value.data(), qsizetype(value.size()));
        result.append(eol.data(), qsizetype(eol.size()));
    };

    // Spans are in file order because the lines were scanned in order. Each span is replaced, the
    // bytes between them are copied, and no line is added.
    if (!values.empty()) {
        qsizetype copied = 0;
        for (const TValueSpan& span : values) {
            appendBody(copied, span.begin);
            result.append(value.data(), qsizetype(value.size()));
            copied = span.end;
        }
        appendBody(copied, qsizetype(body.size()));
        return result;
    }

    // Keeps a new line from being glued onto a last line that has no ending of its own.
    const auto appendMissingEol = [&]() {
        if (!result.isEmpty() && !result.endsWith('\n'))
            result.append(eol.data(), qsizetype(eol.size()));
    };
    if (sectionFound) {
        const TLine& after = lines[std::size_t(insertAfter)];
        // Example: "[A]\nx=1" with key y and value v. The insertion point is line "x=1" (end 7),
        // so "\n" is added, then "y=v\n", giving "[A]\nx=1\ny=v\n".
        appendBody(0, after.end);
        appendMissingEol();
        appendKeyLine();
        appendBody(after.end, qsizetype(body.size()));
        return result;
    }

    appendBody(0, qsizetype(body.size()));
    // A non-empty file gets a blank line before the new section. An empty one starts straight with
    // the header, after any BOM.
    if (!body.empty()) {
        appendMissingEol();
        result.append(eol.data(), qsizetype(eol.size()));
    }
    // The section, key and value are written as given, with no trimming or case change.
    result.append('[');
    result.append(section.data(), qsizetype(section.size()));
    result.append(']');
    result.append(eol.data(), qsizetype(eol.size()));
    appendKeyLine();
    return result;
}
