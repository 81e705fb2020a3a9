/*
 * Declares the Windows implementation of IShellFiles, a class with no state of its own.
 */
#pragma once

#include "platform/ShellFiles.h"

class TWinShellFiles : public IShellFiles {
public:
    bool CopyFiles(const std::string& source, const std::string& destination) override;
    bool DeleteTree(const std::string& path) override;
    bool ForceFolder(const std::string& folder) override;
    bool FileExists(const std::string& path) override;
};
