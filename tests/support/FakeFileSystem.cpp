/*
 * Implements the in-memory file tree as a flat vector of nodes, each keeping its path as added and
 * whether it is a folder. Lookups go through Key, which lowers case, drops the trailing delimiter
 * and, with LegacyTrailingDots, a component's last dot. Find compares that key with each stored
 * path, lowered but never dot-stripped. Listing scans every node for direct children of the folder
 * and filters their names with the case-blind wildcard matcher.
 */
#include "support/FakeFileSystem.h"

#include "base/PathText.h"

#include <algorithm>
#include <cctype>

namespace {

std::string Lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Backtracking match: a "*" first tries matching nothing, then swallows one name character and
// retries. For "a*c" against "abc", the "*" fails against "bc" as empty, takes "b", then "c"
// matches "c".
bool MatchFrom(const std::string& mask, size_t m, const std::string& name, size_t n)
{
    if (m == mask.size())
        return n == name.size();
    if (mask[m] == '*')
        return MatchFrom(mask, m + 1, name, n) || (n < name.size() && MatchFrom(mask, m, name, n + 1));
    if (n == name.size())
        return false;
    return (mask[m] == '?' || mask[m] == name[n]) && MatchFrom(mask, m + 1, name, n + 1);
}

} // namespace

bool WildcardMatch(const std::string& mask, const std::string& name)
{
    // Without this shortcut a name with no dot, such as "readme", would fail, since the general
    // matcher needs a literal ".".
    if (mask == "*.*")
        return true;
    return MatchFrom(Lowered(mask), 0, Lowered(name), 0);
}

void TFakeFileSystem::AddFolder(const std::string& path)
{
    const std::string clean = ExcludeTrailingDelimiter(path);
    if (Find(clean))
        return;
    const std::string parent = ExtractFileDir(clean);
    // Recursion stops when the parent is empty or equals the path itself, as at a drive root.
    // Ancestors are therefore added before the folder.
    if (!parent.empty() && parent != clean && ExcludeTrailingDelimiter(parent) != clean)
        AddFolder(parent);
    nodes_.push_back({clean, true});
}

void TFakeFileSystem::AddFile(const std::string& path)
{
    AddFolder(ExtractFileDir(path));
    nodes_.push_back({path, false});
}

// How the system resolves a path: case ignored, no trailing delimiter, and
// on old Windows the last "." of each component dropped.
std::string TFakeFileSystem::Key(const std::string& path) const
{
    std::string key = Lowered(ExcludeTrailingDelimiter(path));
    if (!LegacyTrailingDots)
        return key;
    std::string out;
    size_t start = 0;
    // With legacy dots "c:\x.\y." becomes "c:\x\y", and "x.." becomes "x.", which then equals a
    // stored "x.".
    while (start <= key.size()) {
        size_t end = key.find('\\', start);
        if (end == std::string::npos)
            end = key.size();
        std::string part = key.substr(start, end - start);
        if (!part.empty() && part.back() == '.' && part != "." && part != "..")
            part.pop_back();
        out += part;
        if (end < key.size())
            out += '\\';
        start = end + 1;
    }
    return out;
}

const TFakeFileSystem::TNode* TFakeFileSystem::Find(const std::string& path) const
{
    const std::string key = Key(path);
    for (const TNode& node : nodes_)
        // Stored names are real names: only the looked-up path is resolved.
        if (Lowered(ExcludeTrailingDelimiter(node.Path)) == key)
            return &node;
    return nullptr;
}

bool TFakeFileSystem::FileExists(const std::string& path)
{
    const TNode* node = Find(path);
    return node && !node->IsFolder;
}

bool TFakeFileSystem::DirectoryExists(const std::string& path)
{
    const TNode* node = Find(path);
    return node && node->IsFolder;
}

bool TFakeFileSystem::NativeFileExists(const std::string& path)
{
    return FileExists(path) || std::any_of(NativeOnlyFiles.begin(), NativeOnlyFiles.end(),
                                           [&](const std::string& f) { return SameText(f, path); });
}

bool TFakeFileSystem::ListDirectory(const std::string& folder, const std::string& mask,
                                    std::vector<TDirEntry>& entries)
{
    const TNode* dir = Find(folder);
    if (!dir || !dir->IsFolder)
        return false;
    const std::string parent = Lowered(ExcludeTrailingDelimiter(dir->Path));
    for (const TNode& node : nodes_) {
        const std::string path = ExcludeTrailingDelimiter(node.Path);
        const size_t cut = path.rfind('\\');
        // Only the text before the last delimiter is compared, so only direct children are listed.
        if (cut == std::string::npos || Lowered(path.substr(0, cut)) != parent)
            continue;
        const std::string name = path.substr(cut + 1);
        if (WildcardMatch(mask, name))
            entries.push_back({name, node.IsFolder});
    }
    return true;
}
