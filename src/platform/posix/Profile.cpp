/*
 * Reads and edits INI-style profile files on the host, reached through HostPath. Each call loads
 * the whole file into TIniText, a list of TLine that keeps every line's raw text alongside its
 * parsed section or key view. The call then finds the section and key, edits the list and saves it
 * back. Saving writes every line with CRLF endings and restores the UTF-8 byte order mark if the
 * file had one. Writes create a missing parent folder and give the owner write permission before
 * saving.
 */
#include "platform/Profile.h"

#include "base/Text.h"
#include "platform/posix/HostPaths.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// The counterpart of the read-only attribute.
void ClearReadOnly(const std::string& file)
{
    std::error_code error;
    // Errors land in error and are ignored; a missing file needs no change.
    if (fs::exists(file, error))
        fs::permissions(file, fs::perms::owner_write, fs::perm_options::add, error);
}

// True when the path has no parent part or the parent is already a folder; otherwise the whole
// chain of folders is created.
bool ForceFolderOf(const std::string& file)
{
    const fs::path folder = fs::path(file).parent_path();
    std::error_code error;
    if (folder.empty() || fs::is_directory(folder, error))
        return true;
    return fs::create_directories(folder, error) && !error;
}

std::string TrimBlanks(std::string_view text)
{
    // Only spaces and tabs count as blanks; an all-blank text gives an empty string.
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

struct TLine {
    std::string text;
    // Parsed view of the line.
    bool isSection = false;
    bool isKey = false;
    std::string name; // section or key name
    std::string value;
};

// A trimmed line starting with '[' is a section. A line with '=' is a key, split at the first '=',
// with one pair of matching quotes removed from the value. For example, `  Path = "C:\x" ` gives
// name "Path" and value `C:\x`. Other lines, such as blanks and comments, keep only their text.
TLine Parse(std::string text)
{
    TLine line;
    line.text = std::move(text);
    const std::string trimmed = TrimBlanks(line.text);
    if (!trimmed.empty() && trimmed.front() == '[') {
        const auto close = trimmed.find(']');
        line.isSection = true;
        // With no ']' the name runs to the end. For "[Main]" close is 5 and substr(1, 4) gives
        // "Main".
        line.name = TrimBlanks(trimmed.substr(1, close == std::string::npos ? std::string::npos : close - 1));
        return line;
    }
    const auto equals = trimmed.find('=');
    if (equals != std::string::npos) {
        line.isKey = true;
        line.name = TrimBlanks(trimmed.substr(0, equals));
        line.value = TrimBlanks(trimmed.substr(equals + 1));
        // Quotes are stripped only when both ends match, so `"x'` stays as written.
        if (line.value.size() >= 2 && (line.value.front() == '"' || line.value.front() == '\'') &&
            line.value.back() == line.value.front())
            line.value = line.value.substr(1, line.value.size() - 2);
    }
    return line;
}

class TIniText {
public:
    // Returns false only when the file cannot be opened; an empty file loads as no lines.
    bool Load(const std::string& file)
    {
        std::ifstream in(file, std::ios::binary);
        if (!in)
            return false;
        std::stringstream buffer;
        buffer << in.rdbuf();
        std::string all = buffer.str();
        // rfind with position 0 is a prefix test.
        byteOrderMark_ = all.rfind(kByteOrderMark, 0) == 0;
        if (byteOrderMark_)
            all.erase(0, kByteOrderMark.size());
        std::string current;
        for (char c : all) {
            if (c == '\n') {
                // A '\r' before '\n' is dropped so CRLF and LF files parse the same; a final
                // newline does not add an empty last line.
                if (!current.empty() && current.back() == '\r')
                    current.pop_back();
                lines_.push_back(Parse(std::move(current)));
                current.clear();
            } else {
                current += c;
            }
        }
        if (!current.empty())
            lines_.push_back(Parse(std::move(current)));
        return true;
    }

    // Every line, the last included, ends in CRLF whatever the file used before.
    bool Save(const std::string& file) const
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        // The mark goes back: the file keeps its encoding, and bytes after it keep their meaning.
        if (byteOrderMark_)
            out << kByteOrderMark;
        for (const auto& line : lines_)
            out << line.text << "\r\n";
        out.flush();
        // The stream state covers both a failed open and a failed write.
        return static_cast<bool>(out);
    }

    // Index of the first header of the section, or npos.
    size_t FindSection(const std::string& section) const
    {
        for (size_t i = 0; i < lines_.size(); ++i) {
            if (lines_[i].isSection && SameText(lines_[i].name, section))
                return i;
        }
        return std::string::npos;
    }

    // One past the section's last line.
    size_t SectionEnd(size_t header) const
    {
        // Stops at the next header or the end of the list, so trailing blanks and comments belong
        // to the section.
        size_t i = header + 1;
        while (i < lines_.size() && !lines_[i].isSection)
            ++i;
        return i;
    }

    size_t FindKey(size_t header, const std::string& key) const
    {
        // The first matching key in the section wins.
        for (size_t i = header + 1; i < SectionEnd(header); ++i) {
            if (lines_[i].isKey && SameText(lines_[i].name, key))
                return i;
        }
        return std::string::npos;
    }

    // Public because the Profile functions below edit the lines directly.
    std::vector<TLine> lines_;

private:
    static constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    bool byteOrderMark_ = false;
};

} // namespace

// nullopt when the file, section or key is missing; "key=" gives an empty string, which is
// distinct from absent.
std::optional<std::string> ProfileRead(const std::string& windowsFile, const std::string& section,
                                       const std::string& key)
{
    const std::string file = HostPath(windowsFile);
    TIniText ini;
    if (!ini.Load(file))
        return std::nullopt;
    // Only the first header with the name is searched; later headers with the same name are
    // ignored.
    const size_t header = ini.FindSection(section);
    if (header == std::string::npos)
        return std::nullopt;
    const size_t at = ini.FindKey(header, key);
    if (at == std::string::npos)
        return std::nullopt;
    return ini.lines_[at].value;
}

bool ProfileWrite(const std::string& windowsFile, const std::string& section, const std::string& key,
                  const std::string& value)
{
    const std::string file = HostPath(windowsFile);
    if (!ForceFolderOf(file))
        return false;
    ClearReadOnly(file);
    TIniText ini;
    // The result is ignored: a missing file starts as an empty list, so this write creates it.
    ini.Load(file);
    // The value is written unquoted; a value that itself begins and ends with the same quote loses
    // those quotes when read back.
    const std::string text = key + "=" + value;
    size_t header = ini.FindSection(section);
    // A missing section is appended at the end of the file with the key as its only line.
    if (header == std::string::npos) {
        ini.lines_.push_back(Parse("[" + section + "]"));
        ini.lines_.push_back(Parse(text));
        return ini.Save(file);
    }
    const size_t at = ini.FindKey(header, key);
    if (at != std::string::npos) {
        // The whole line is replaced, so the old spacing and quoting of that entry go.
        ini.lines_[at] = Parse(text);
        return ini.Save(file);
    }
    // After the section's last key, before any blank lines that separate it from the next.
    size_t insert = header + 1;
    for (size_t i = header + 1; i < ini.SectionEnd(header); ++i) {
        if (!TrimBlanks(ini.lines_[i].text).empty())
            insert = i + 1;
    }
    ini.lines_.insert(ini.lines_.begin() + static_cast<std::ptrdiff_t>(insert), Parse(text));
    return ini.Save(file);
}

// A missing or unreadable file gives an empty list; a name repeated in the file is listed each
// time.
std::vector<std::string> ProfileSections(const std::string& windowsFile)
{
    const std::string file = HostPath(windowsFile);
    TIniText ini;
    std::vector<std::string> names;
    if (ini.Load(file)) {
        for (const auto& line : ini.lines_) {
            if (line.isSection)
                names.push_back(line.name);
        }
    }
    return names;
}

// Keys come only from the first section with the name.
std::vector<std::string> ProfileKeys(const std::string& windowsFile, const std::string& section)
{
    const std::string file = HostPath(windowsFile);
    TIniText ini;
    std::vector<std::string> names;
    if (!ini.Load(file))
        return names;
    const size_t header = ini.FindSection(section);
    if (header == std::string::npos)
        return names;
    for (size_t i = header + 1; i < ini.SectionEnd(header); ++i) {
        if (ini.lines_[i].isKey)
            names.push_back(ini.lines_[i].name);
    }
    return names;
}

// A missing file or section counts as success, since there is nothing to erase.
bool ProfileEraseSection(const std::string& windowsFile, const std::string& section)
{
    const std::string file = HostPath(windowsFile);
    TIniText ini;
    if (!ini.Load(file))
        return true;
    const size_t header = ini.FindSection(section);
    if (header == std::string::npos)
        return true;
    // Write permission is added only when the file is going to be changed.
    ClearReadOnly(file);
    ini.lines_.erase(ini.lines_.begin() + static_cast<std::ptrdiff_t>(header),
                     ini.lines_.begin() + static_cast<std::ptrdiff_t>(ini.SectionEnd(header)));
    return ini.Save(file);
}

// Removes only the first matching key of the first matching section; nothing to delete counts as
// success.
bool ProfileDeleteKey(const std::string& windowsFile, const std::string& section, const std::string& key)
{
    const std::string file = HostPath(windowsFile);
    TIniText ini;
    if (!ini.Load(file))
        return true;
    const size_t header = ini.FindSection(section);
    const size_t at = header == std::string::npos ? std::string::npos : ini.FindKey(header, key);
    if (at == std::string::npos)
        return true;
    ClearReadOnly(file);
    ini.lines_.erase(ini.lines_.begin() + static_cast<std::ptrdiff_t>(at));
    return ini.Save(file);
}
