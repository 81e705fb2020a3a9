#pragma once

#include "platform/FsRedirection.h"
#include "platform/ShellFiles.h"

class TWinShellFiles : public IShellFiles {
public:
    bool CopyFiles(const std::string& source, const std::string& destination) override;
    bool DeleteTree(const std::string& path) override;
    bool ForceFolder(const std::string& folder) override;
    bool FileExists(const std::string& path) override;
};

// Each thread keeps its own saved state, so tasks on different threads can
// switch redirection off at the same time.
class TWinFsRedirection : public IFsRedirection {
public:
    bool Disable() override;
    void Revert() override;
};
