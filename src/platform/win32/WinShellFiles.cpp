/*
 * Implements IShellFiles by forwarding copy, delete and existence checks to the global file-system
 * functions, called with :: so they do not recurse into these members. ForceFolder is done here
 * instead: it creates a folder and its missing ancestors, recursing on the parent.
 */
#include "platform/win32/WinShellFiles.h"

#include "base/PathText.h"
#include "platform/win32/WinFileSystem.h"
#include "platform/win32/WinText.h"

#include <windows.h>

bool TWinShellFiles::CopyFiles(const std::string& source, const std::string& destination)
{
    return ::CopyFiles(source, destination);
}

bool TWinShellFiles::DeleteTree(const std::string& path)
{
    return ::DeleteTree(path);
}

bool TWinShellFiles::ForceFolder(const std::string& folder)
{
    const std::string bare = ExcludeTrailingDelimiter(folder);
    if (bare.empty())
        return false;
    const DWORD attributes = GetFileAttributesW(Widen(bare).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES)
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const std::string parent = ExtractFileDir(bare);
    // A drive root ("E:") cannot be created; stop there.
    if (!parent.empty() && parent != bare && parent.size() > 2 && !ForceFolder(parent))
        return false;
    // The result of CreateDirectoryW is not used; success is judged by whether a directory now
    // exists, which also accepts one that another process created at the same moment.
    CreateDirectoryW(Widen(bare).c_str(), nullptr);
    const DWORD made = GetFileAttributesW(Widen(bare).c_str());
    return made != INVALID_FILE_ATTRIBUTES && (made & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool TWinShellFiles::FileExists(const std::string& path)
{
    return ::FileExists(path);
}
