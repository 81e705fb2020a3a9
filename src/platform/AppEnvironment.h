#pragma once

#include <cstdint>
#include <string>
#include <vector>

class IDrives;
class IFileSystem;
class IResources;

// What the configuration object needs from the running system: the program's
// own file and command line, file operations, the user's folders, a few
// machine facts and the three messages it may show. Paths are Windows paths in
// UTF-8; folders are given with a trailing '\'.
class IAppEnvironment {
public:
    virtual ~IAppEnvironment() = default;

    virtual IFileSystem& Files() = 0;
    virtual IDrives& Drives() = 0;
    virtual IResources& Resources() = 0;

    // The running executable and the parameters of its command line.
    virtual std::string ExePath() = 0;
    virtual std::vector<std::string> Parameters() = 0;
    // The four dotted numbers of a program file's version resource; "" when it has none.
    virtual std::string FileVersion(const std::string& file) = 0;

    // Creates one folder (not its parents); false when it exists or cannot be made.
    virtual bool CreateFolder(const std::string& folder) = 0;
    // Creates a folder with its parents; true when it exists afterwards.
    virtual bool ForceFolder(const std::string& folder) = 0;
    virtual bool RemoveFile(const std::string& file) = 0;
    // Copies over an existing file; true when the whole file was written.
    virtual bool CopyFileOver(const std::string& source, const std::string& destination) = 0;
    virtual bool ReadFile(const std::string& file, std::string& bytes) = 0;
    // Resets the attributes to normal first, so a read-only file is replaced.
    virtual bool WriteFile(const std::string& file, const std::string& bytes) = 0;
    // The component fingerprint; "" when the file cannot be read.
    virtual std::string FileHash(const std::string& file) = 0;
    // A new, empty folder of its own in the user's temporary folder; "" on failure.
    virtual std::string CreateTempFolder() = 0;
    // A name from the system's temporary-file naming in the user's temporary
    // folder; the file itself is not kept. "" on failure.
    virtual std::string TempFileName() = 0;
    // Deletes a folder with everything in it.
    virtual void DeleteTree(const std::string& folder) = 0;
    // The target of a shell shortcut; "" when it cannot be read.
    virtual std::string ShortcutTarget(const std::string& linkFile) = 0;

    virtual std::string AppDataFolder() = 0;
    virtual std::string CommonDesktopFolder() = 0;
    virtual std::string CommonProgramsFolder() = 0;

    virtual std::uint64_t TotalMemoryMiB() = 0;
    virtual bool IsUefiFirmware() = 0;

    // An information (or warning) box with an empty caption.
    virtual void ShowInformation(const std::string& text) = 0;
    virtual void ShowWarning(const std::string& text) = 0;
    virtual void SelectInExplorer(const std::string& file) = 0;
    // Ends the process at once with exit code 0.
    virtual void Terminate() = 0;
};
