#pragma once

#include "platform/FileSystem.h"

#include <string>
#include <vector>

// An in-memory Windows file tree. Entries list in the order they were added,
// names compare without case, and with LegacyTrailingDots it behaves as
// Windows before 7: a component's last "." is dropped, so a folder named
// "x." is reached only as "x..".
class TFakeFileSystem : public IFileSystem {
public:
    void AddFile(const std::string& path);
    void AddFolder(const std::string& path);

    bool FileExists(const std::string& path) override;
    bool DirectoryExists(const std::string& path) override;
    bool NativeFileExists(const std::string& path) override;
    bool ListDirectory(const std::string& folder, const std::string& mask, std::vector<TDirEntry>& entries) override;
    bool NeedsTrailingDotFix() override { return LegacyTrailingDots; }

    bool LegacyTrailingDots = false;
    // Files only the native (unredirected) view shows.
    std::vector<std::string> NativeOnlyFiles;

private:
    struct TNode {
        std::string Path; // as added
        bool IsFolder;
    };
    std::string Key(const std::string& path) const;
    const TNode* Find(const std::string& path) const;

    std::vector<TNode> nodes_;
};

// Windows wildcard match of "*" and "?" without case; "*.*" matches every name.
bool WildcardMatch(const std::string& mask, const std::string& name);
