/*
 * Helpers that turn a tool's printed text into lines, "name: value" pairs and integers, and build
 * error texts from a prefix and a detail. ValueOf runs SplitNameValue over lines such as
 * SplitLines returns and stops at the first match.
 */
#include "tools/ToolText.h"

#include "base/Text.h"

std::vector<std::string> SplitLines(std::string_view text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        lines.emplace_back(text.substr(start, i - start));
        // CR LF counts as one break because the LF is skipped, so "a\r\nb" gives "a","b", while
        // "a\r\rb" gives "a","","b".
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    // Text after the last break is one more line; a final break leaves start at the size and adds
    // nothing.
    if (start < text.size())
        lines.emplace_back(text.substr(start));
    return lines;
}

TNameValue SplitNameValue(std::string_view line)
{
    // Only the first colon splits, so "Path: C:\x" gives the name "Path" and the value " C:\x".
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return {};
    return {std::string(line.substr(0, colon)), std::string(line.substr(colon + 1)), true};
}

std::string ValueOf(const std::vector<std::string>& lines, std::string_view name, bool* found)
{
    for (const auto& line : lines) {
        const TNameValue pair = SplitNameValue(line);
        if (pair.HasName && SameText(Trim(pair.Name), name)) {
            if (found)
                *found = true;
            return Trim(pair.Value);
        }
    }
    if (found)
        *found = false;
    return {};
}

std::string Prefixed(std::string_view prefix, std::string_view detail)
{
    if (detail.empty())
        return std::string(prefix);
    return std::string(prefix) + ": " + std::string(detail);
}

long long IntegerOrZero(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    text.remove_prefix(i);
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    // At most 18 digits keeps the value below 10^18, so it cannot overflow long long; 19 digits, a
    // lone sign, trailing blanks or any other character give 0.
    if (text.empty() || text.size() > 18)
        return 0;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}
