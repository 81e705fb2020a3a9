#pragma once

#include <string>
#include <vector>

// Paths are Windows paths in UTF-8 with '\' between components.
struct TDirEntry {
    std::string Name;
    bool IsFolder = false;
};

class IFileSystem {
public:
    virtual ~IFileSystem() = default;

    virtual bool FileExists(const std::string& path) = 0;
    virtual bool DirectoryExists(const std::string& path) = 0;
    // The same test with WOW64 file-system redirection switched off, so a
    // 32-bit process sees the real system folder.
    virtual bool NativeFileExists(const std::string& path) = 0;

    // The entries of folder matching mask (all attributes, "." and ".." left
    // out), in the system's order. False when the folder cannot be listed.
    virtual bool ListDirectory(const std::string& folder, const std::string& mask,
                               std::vector<TDirEntry>& entries) = 0;

    // Windows before 7 refuse a path to a folder whose name ends with "." unless
    // one more "." follows it.
    virtual bool NeedsTrailingDotFix() = 0;
};
