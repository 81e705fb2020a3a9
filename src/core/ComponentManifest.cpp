/*
 * Holds the manifest as an ordered list of lines, so that reading and writing keep lines it does
 * not understand. Parse fills the list, the lookups and edits match only lines with "=" by name
 * without regard to case, and Serialize writes the list back.
 */
#include "core/ComponentManifest.h"

#include "base/Text.h"

#include <algorithm>

namespace {

bool Blank(std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; }

// A value is one line of the file: line breaks inside it (the stored update
// manifest is JSON, where they are only whitespace) become spaces, so the
// text reads back whole.
std::string OneLine(std::string_view value)
{
    std::string out(value);
    std::replace_if(out.begin(), out.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return out;
}

} // namespace

void TComponentManifest::Parse(std::string_view text)
{
    lines_.clear();
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    size_t start = 0;
    while (start < text.size()) {
        // A final "\n" ends the loop with no empty line after it, while an empty line inside the
        // text is kept as a line without a value.
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        TLine entry;
        // The name ends at the first "=", so a value may hold further "=" signs.
        const size_t equals = line.find('=');
        entry.hasValue = equals != std::string_view::npos;
        entry.name = std::string(line.substr(0, equals));
        if (entry.hasValue)
            entry.value = std::string(line.substr(equals + 1));
        lines_.push_back(std::move(entry));
        start = end + 1;
    }
}

std::string TComponentManifest::Serialize() const
{
    std::vector<std::string> text;
    for (const auto& line : lines_)
        text.push_back(line.hasValue ? line.name + "=" + line.value : line.name);
    // Only blank lines at the ends are dropped; blank lines between entries stay. An empty
    // manifest still yields the byte-order mark alone.
    while (!text.empty() && Blank(text.back()))
        text.pop_back();
    auto first = std::find_if(text.begin(), text.end(), [](const std::string& l) { return !Blank(l); });
    std::string out = "\xEF\xBB\xBF";
    for (auto it = first; it != text.end(); ++it) {
        out += *it;
        out += "\r\n";
    }
    return out;
}

bool TComponentManifest::Has(std::string_view name) const
{
    return std::any_of(lines_.begin(), lines_.end(),
                       [&](const TLine& line) { return line.hasValue && SameText(line.name, name); });
}

std::string TComponentManifest::Value(std::string_view name) const
{
    for (const auto& line : lines_) {
        if (line.hasValue && SameText(line.name, name))
            return line.value;
    }
    return {};
}

void TComponentManifest::Set(std::string_view name, std::string_view value)
{
    for (auto& line : lines_) {
        // Only the first matching entry changes; a later duplicate keeps its old value, and Value
        // still returns the first.
        if (line.hasValue && SameText(line.name, name)) {
            line.value = OneLine(value);
            return;
        }
    }
    lines_.push_back(TLine{std::string(name), OneLine(value), true});
}

void TComponentManifest::Remove(std::string_view name)
{
    // Unlike Set, this removes every entry of the name, duplicates included.
    lines_.erase(std::remove_if(lines_.begin(), lines_.end(),
                                [&](const TLine& line) { return line.hasValue && SameText(line.name, name); }),
                 lines_.end());
}

void TComponentManifest::Sort()
{
    const auto text = [](const TLine& line) { return line.hasValue ? line.name + "=" + line.value : line.name; };
    // The order is that of the whole "name=value" text, so entries of one name fall together; the
    // stable sort keeps lines of equal text in their present order.
    std::stable_sort(lines_.begin(), lines_.end(),
                     [&](const TLine& a, const TLine& b) { return CompareText(text(a), text(b)) < 0; });
}

std::vector<std::string> TComponentManifest::Names() const
{
    std::vector<std::string> names;
    for (const auto& line : lines_) {
        if (line.hasValue)
            names.push_back(line.name);
    }
    return names;
}
