#pragma once

#include <string>
#include <string_view>
#include <vector>

// The component manifest as text: one "name=value" line per entry (a file
// path relative to the program folder and its fingerprint), plus at most one
// "Branch" line holding the last good update manifest. Names compare without
// regard to case.
class TComponentManifest {
public:
    // Reads the file's text: UTF-8, with or without a byte-order mark, CRLF or LF.
    void Parse(std::string_view text);
    // The file's text: byte-order mark, lines sorted without regard to case,
    // no blank lines at either end, CRLF between lines.
    std::string Serialize() const;

    bool Empty() const { return lines_.empty(); }
    bool Has(std::string_view name) const;
    // The value of the first entry of the name; empty when there is none.
    std::string Value(std::string_view name) const;
    // Replaces the value of an entry of the name, or adds one.
    void Set(std::string_view name, std::string_view value);
    void Remove(std::string_view name);
    void Sort();
    // Names of all entries in their present order.
    std::vector<std::string> Names() const;

    static constexpr std::string_view kBranch = "Branch";

private:
    struct TLine {
        std::string name;
        std::string value;
        bool hasValue = false; // a line without "=" is kept as it stands
    };
    std::vector<TLine> lines_;
};
