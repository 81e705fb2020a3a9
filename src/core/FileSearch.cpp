/*
 * Collects file paths under a folder through IFileSystem in two recursive walks, both appending to
 * the caller's list without clearing it. ListFiles lists each folder twice: once with "*" to find
 * subfolders and recurse, then with the mask for its own files, so subfolder contents come first.
 * SearchFiles lists each folder once and filters files by the request's names or extensions. It
 * can also record folders, limits depth and checks the cancel flag. Both report whether the list
 * holds anything, counting entries that were there before the call.
 */
#include "core/FileSearch.h"

#include "base/PathText.h"
#include "platform/FileSystem.h"

#include <algorithm>

namespace {

void ListInto(IFileSystem& files, const std::string& folder, const std::string& mask, std::vector<std::string>& list,
              bool includeFolder)
{
    const std::string base = IncludeTrailingDelimiter(folder);
    std::vector<TDirEntry> entries;
    if (files.ListDirectory(base, "*", entries)) {
        for (const TDirEntry& entry : entries)
            if (entry.IsFolder)
                ListInto(files, base + entry.Name, mask, list, includeFolder);
    }
    // Subfolder paths are built as base + name and never end in '\', so only a top folder passed
    // with a trailing delimiter is left out.
    if (includeFolder && !folder.empty() && folder.back() != '\\')
        list.push_back(folder);
    entries.clear();
    if (files.ListDirectory(base, mask, entries)) {
        for (const TDirEntry& entry : entries)
            if (!entry.IsFolder)
                list.push_back(base + entry.Name);
    }
}

std::string Extension(const std::string& name)
{
    const size_t dot = name.rfind('.');
    // Takes the text from the last dot: "a.tar.gz" gives ".gz", "x." gives ".", and a name with no
    // dot gives "", which among extensions only ".*" matches.
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

bool Matches(const TSearchRequest& request, const std::string& name)
{
    if (request.Extensions.empty())
        return true;
    return std::any_of(request.Extensions.begin(), request.Extensions.end(), [&](const std::string& wanted) {
        if (wanted.empty() || wanted[0] != '.')
            return SameText(wanted, name);
        return wanted == ".*" || SameText(wanted, Extension(name));
    });
}

// Path levels below the drive root: "C:\a\b" is 2.
int Depth(const std::string& path)
{
    const std::string drive = ExtractFileDrive(path);
    const std::string rest = ExcludeTrailingDelimiter(path.substr(drive.size()));
    return static_cast<int>(std::count(rest.begin(), rest.end(), '\\'));
}

void SearchInto(IFileSystem& files, const std::atomic<bool>& cancel, const TSearchRequest& request,
                const std::string& folder, std::vector<std::string>& list)
{
    std::vector<TDirEntry> entries;
    const std::string base = IncludeTrailingDelimiter(folder);
    if (!files.ListDirectory(base, "*", entries))
        return;
    for (const TDirEntry& entry : entries) {
        if (cancel)
            return;
        const std::string path = base + entry.Name;
        if (!entry.IsFolder) {
            if (!request.SkipFiles && Matches(request, entry.Name))
                list.push_back(path);
            continue;
        }
        if (request.AddFolders)
            list.push_back(path);
        // The folder has already been added above; only its contents are skipped. With MaxDepth 2,
        // "C:\a" (depth 1) is entered but "C:\a\b" (depth 2) is not.
        if (request.MaxDepth > 0 && Depth(path) >= request.MaxDepth)
            continue;
        const bool dotFix = entry.Name.back() == '.' && files.NeedsTrailingDotFix();
        SearchInto(files, cancel, request, dotFix ? path + "." : path, list);
    }
}

} // namespace

bool ListFiles(IFileSystem& files, const std::string& folder, const std::string& mask,
               std::vector<std::string>& list, bool includeFolder)
{
    if (!files.DirectoryExists(folder))
        return !list.empty();
    ListInto(files, folder, mask.empty() ? "*.*" : mask, list, includeFolder);
    return !list.empty();
}

bool SearchFiles(IFileSystem& files, const std::atomic<bool>& cancel, const TSearchRequest& request,
                 std::vector<std::string>& list)
{
    SearchInto(files, cancel, request, request.Folder, list);
    return !list.empty();
}
