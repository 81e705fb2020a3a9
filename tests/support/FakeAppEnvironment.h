/*
 * One object serves all four interfaces, and Files, Drives and Resources return *this, so state
 * set through one view shows in the others. Tests set the public fields before running the code
 * under test, then read Messages and Selected back. Terminate throws TTerminated, which unwinds
 * out of the code under test to a test that catches it. Private members hold the drive table, the
 * order of drive roots and one counter for temporary names.
 */
#pragma once

#include "platform/AppEnvironment.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "platform/Resources.h"
#include "support/TempFolder.h"

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

// Drives C: to Z: stand for folders inside one temporary folder, so the
// configuration works on real files with Windows paths. Messages, Explorer
// selections and the end of the process are recorded instead of happening.
class TFakeAppEnvironment : public IAppEnvironment, public IFileSystem, public IDrives, public IResources {
public:
    // Properties of one fake drive; by default it is ready, fixed and writable, with nothing
    // available.
    struct TDrive {
        bool Ready = true;
        bool Fixed = true;
        bool Writable = true;
        std::uint64_t Available = 0;
    };
    // Thrown by Terminate, so a test expecting the program to end catches this type.
    struct TTerminated : std::runtime_error {
        TTerminated() : std::runtime_error("terminated") {}
    };

    TFakeAppEnvironment();
    ~TFakeAppEnvironment() override;

    // A drive ("D:\") in list order, backed by its own folder.
    void AddDrive(const std::string& root, TDrive drive);
    // Creates the file (and its folders) with the given bytes.
    void Put(const std::string& path, const std::string& bytes);
    // The whole file, or an empty string if it is missing.
    std::string Get(const std::string& path);
    void MakeReadOnly(const std::string& path);
    bool IsReadOnly(const std::string& path);

    std::string Exe = "C:\\Tools\\Veltra.exe";
    std::vector<std::string> CommandLine;
    std::map<std::string, std::string> Versions; // file -> "a.b.c.d"
    std::map<std::string, std::string> Shortcuts; // link -> target
    std::map<std::string, std::string> Carried; // resource -> bytes
    std::uint64_t MemoryMiB = 4096;
    bool Uefi = false;
    std::vector<std::string> Messages; // "info: ..." / "warning: ..."
    // Files passed to SelectInExplorer, in call order.
    std::vector<std::string> Selected;

    // IAppEnvironment
    IFileSystem& Files() override { return *this; }
    IDrives& Drives() override { return *this; }
    IResources& Resources() override { return *this; }
    std::string ExePath() override { return Exe; }
    std::vector<std::string> Parameters() override { return CommandLine; }
    std::string FileVersion(const std::string& file) override;
    bool CreateFolder(const std::string& folder) override;
    bool ForceFolder(const std::string& folder) override;
    bool RemoveFile(const std::string& file) override;
    bool CopyFileOver(const std::string& source, const std::string& destination) override;
    bool ReadFile(const std::string& file, std::string& bytes) override;
    bool WriteFile(const std::string& file, const std::string& bytes) override;
    std::string FileHash(const std::string& file) override;
    std::string CreateTempFolder() override;
    std::string TempFileName() override;
    void DeleteTree(const std::string& folder) override;
    std::string ShortcutTarget(const std::string& linkFile) override;
    std::string AppDataFolder() override { return "C:\\Users\\u\\AppData\\Roaming"; }
    std::string CommonDesktopFolder() override { return "C:\\Users\\Public\\Desktop"; }
    std::string CommonProgramsFolder() override { return "C:\\ProgramData\\Programs"; }
    std::uint64_t TotalMemoryMiB() override { return MemoryMiB; }
    bool IsUefiFirmware() override { return Uefi; }
    void ShowInformation(const std::string& text) override { Messages.push_back("info: " + text); }
    void ShowWarning(const std::string& text) override { Messages.push_back("warning: " + text); }
    void SelectInExplorer(const std::string& file) override { Selected.push_back(file); }
    void Terminate() override { throw TTerminated(); }

    // IFileSystem
    bool FileExists(const std::string& path) override;
    bool DirectoryExists(const std::string& path) override;
    // Same host check as FileExists.
    bool NativeFileExists(const std::string& path) override { return FileExists(path); }
    bool ListDirectory(const std::string& folder, const std::string& mask, std::vector<TDirEntry>& entries) override;
    bool NeedsTrailingDotFix() override { return false; }

    // IDrives
    std::vector<std::string> LogicalDrives() override { return order_; }
    bool DriveReady(const std::string& drive) override;
    bool IsFixed(const std::string& drive) override;
    bool FreeSpace(const std::string& drive, std::uint64_t& available, std::uint64_t& total,
                   std::uint64_t& totalFree) override;
    bool IsWritable(const std::string& folder) override;
    std::string WindowsDir() override { return "C:\\Windows"; }

    // IResources
    bool Has(const std::string& name) override { return Carried.count(name) != 0; }
    bool Extract(const std::string& name, const std::string& file) override;

private:
    // Looks up drives_ by the path's upper-cased first letter.
    TDrive DriveOf(const std::string& path);

    // Private folder holding one subfolder per drive letter.
    TTempFolder host_;
    // Drive roots such as "C:\\" in the order added, returned as is by LogicalDrives.
    std::vector<std::string> order_;
    std::map<char, TDrive> drives_;
    // Shared by CreateTempFolder and TempFileName, so their names never repeat within one
    // environment.
    int temps_ = 0;
};
