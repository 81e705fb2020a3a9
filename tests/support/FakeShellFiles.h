#pragma once

#include "platform/ShellFiles.h"
#include "platform/posix/HostPaths.h"

#include <filesystem>
#include <string>
#include <vector>

// The shell file operations on real host files: Windows paths on mapped drives
// (MapHostDrive; the disk fake maps volume letters) reach their folders. Copy
// follows the shell: a folder copied to an existing folder lands inside it.
// Natively only. Every call is recorded ("copy <from> -> <to>", "delete <path>").
class TFakeShellFiles : public IShellFiles {
public:
    bool CopyFiles(const std::string& source, const std::string& destination) override
    {
        Calls.push_back("copy " + source + " -> " + destination);
        if (FailCopies > 0) {
            --FailCopies;
            return false;
        }
        namespace fs = std::filesystem;
        std::error_code error;
        // "<folder>\*": every entry of the folder into the destination folder.
        if (source.size() >= 2 && source.compare(source.size() - 2, 2, "\\*") == 0) {
            const fs::path folder = Host(source.substr(0, source.size() - 2));
            if (!fs::is_directory(folder, error))
                return false;
            fs::create_directories(Host(destination), error);
            for (const auto& entry : fs::directory_iterator(folder, error))
                fs::copy(entry.path(), Host(destination) / entry.path().filename(),
                         fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
            return !error;
        }
        const fs::path from = Host(source);
        fs::path to = Host(destination);
        if (fs::is_directory(to, error))
            to /= from.filename();
        if (fs::is_directory(from, error))
            fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
        else
            fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
        return !error;
    }
    bool DeleteTree(const std::string& path) override
    {
        Calls.push_back("delete " + path);
        namespace fs = std::filesystem;
        std::error_code error;
        std::string text = path;
        if (!text.empty() && text.back() == '\\')
            text.pop_back();
        // Only the "<folder>\*" pattern is modelled: everything inside the folder.
        if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\\*") == 0) {
            const fs::path folder = Host(text.substr(0, text.size() - 1));
            if (!fs::is_directory(folder, error))
                return false;
            for (const auto& entry : fs::directory_iterator(folder, error))
                fs::remove_all(entry.path(), error);
            return !error;
        }
        return fs::remove_all(Host(text), error) > 0 && !error;
    }
    bool ForceFolder(const std::string& folder) override
    {
        std::error_code error;
        std::filesystem::create_directories(Host(folder), error);
        return std::filesystem::is_directory(Host(folder), error);
    }
    bool FileExists(const std::string& path) override
    {
        std::error_code error;
        return std::filesystem::is_regular_file(Host(path), error);
    }

    std::vector<std::string> Calls;
    int FailCopies = 0;

private:
    static std::filesystem::path Host(const std::string& path)
    {
        const std::string host = HostPath(path);
        return std::filesystem::path(std::u8string(host.begin(), host.end()));
    }
};
