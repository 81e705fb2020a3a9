#pragma once

#include <string>

// The silent shell file operations the disk layer uses on volumes it reaches
// through a drive letter. Paths are Windows paths in UTF-8.
class IShellFiles {
public:
    virtual ~IShellFiles() = default;
    // Shell copy without confirmation or error UI; source may be a file, a
    // folder or a wildcard pattern. True when the operation returned 0.
    virtual bool CopyFiles(const std::string& source, const std::string& destination) = 0;
    // Shell delete (no recycle bin) of a file, a folder with its contents or
    // a wildcard pattern such as "E:\*"; a trailing '\' is dropped first.
    virtual bool DeleteTree(const std::string& path) = 0;
    // Creates the folder with its parents; true when it exists afterwards.
    virtual bool ForceFolder(const std::string& folder) = 0;
    virtual bool FileExists(const std::string& path) = 0;
};
