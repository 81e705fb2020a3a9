#pragma once

#include <atomic>
#include <string>
#include <vector>

class IFileSystem;

// Every file (not folder) below folder matching mask, recursively. Each
// folder's own files follow those of its subfolders; with includeFolder a
// folder precedes its own files, except a top folder given with a trailing
// '\'. Nothing happens when the folder does not exist. True when list is
// non-empty afterwards.
bool ListFiles(IFileSystem& files, const std::string& folder, const std::string& mask,
               std::vector<std::string>& list, bool includeFolder);

struct TSearchRequest {
    std::string Folder;
    // Entries starting with "." are extensions (".*" matches every file),
    // others whole file names; case is ignored. Empty: every file.
    std::vector<std::string> Extensions;
    bool SkipFiles = false;
    bool AddFolders = false;
    // Folders this many levels below the drive root or deeper are not entered; 0: no limit.
    int MaxDepth = 0;
};

// Walks the folder in the system's order, adding matching files and (with
// AddFolders) folders to list. Stops early when cancel becomes true, tested
// before each entry. True when list is non-empty.
bool SearchFiles(IFileSystem& files, const std::atomic<bool>& cancel, const TSearchRequest& request,
                 std::vector<std::string>& list);
