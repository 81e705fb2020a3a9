#pragma once

#include "platform/FileSystem.h"

#include <cstdint>
#include <string>

// The Windows file system: the seam for portable logic, and the file and
// folder helpers the Windows layer offers directly.
class TWinFileSystem : public IFileSystem {
public:
    bool FileExists(const std::string& path) override;
    bool DirectoryExists(const std::string& path) override;
    bool NativeFileExists(const std::string& path) override;
    bool ListDirectory(const std::string& folder, const std::string& mask, std::vector<TDirEntry>& entries) override;
    bool NeedsTrailingDotFix() override;
};

struct TLocalDateTime {
    int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, Milliseconds = 0;
};

bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
// Size from the directory entry; 0 when not found.
uint64_t FileSize(const std::string& fileName);
// Last-write time from the directory entry, in local time.
bool FileDate(const std::string& fileName, TLocalDateTime& date);

// Silent shell copy of a file, folder or wildcard pattern; no dialogs of any kind.
bool CopyFiles(const std::string& source, const std::string& destination);
// Silent shell delete (no recycle bin) of a file, a folder with its contents or a
// wildcard pattern; a trailing '\' is dropped first.
bool DeleteTree(const std::string& path);
// Replaces every occurrence of oldText with newText in the file, both taken in
// the ANSI code page; the file's attributes are reset to normal first. True
// when the file was rewritten (false also when the texts are equal).
bool ReplaceInFile(const std::string& fileName, const std::string& oldText, const std::string& newText);

// A new unique file in the user's temporary folder; deleted again unless keep; "" on failure.
std::string TempFileName(const std::string& prefix, bool keep);
std::string WindowsDir();
std::string SystemDir();
// With a trailing '\'.
std::string TempDir();
// A shell special folder by CSIDL; "" on failure.
std::string SpecialFolder(int csidl);
// A unique file can be created in the folder and deleted again.
bool IsWritable(const std::string& folder);
