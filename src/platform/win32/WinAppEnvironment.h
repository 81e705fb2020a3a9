#pragma once

#include "platform/AppEnvironment.h"
#include "platform/win32/WinDrives.h"
#include "platform/win32/WinFileSystem.h"

#include <cstdint>
#include <functional>

// The configuration's view of the running Windows system.
class TWinAppEnvironment : public IAppEnvironment {
public:
    IFileSystem& Files() override { return files_; }
    IDrives& Drives() override { return drives_; }
    IResources& Resources() override;
    std::string ExePath() override;
    std::vector<std::string> Parameters() override;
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
    std::string AppDataFolder() override;
    std::string CommonDesktopFolder() override;
    std::string CommonProgramsFolder() override;
    std::uint64_t TotalMemoryMiB() override;
    bool IsUefiFirmware() override;
    void ShowInformation(const std::string& text) override;
    void ShowWarning(const std::string& text) override;
    void SelectInExplorer(const std::string& file) override;
    void Terminate() override;

    // Where CreateTempFolder makes its folders; the user's temporary folder when empty.
    std::string TempBase;
    // The number of the first name CreateTempFolder tries ("vlt" and five hex
    // digits); it counts up past names already taken. The tick count mixed with
    // the process id when empty.
    std::function<std::uint32_t()> TempSeed;

private:
    TWinFileSystem files_;
    TWinDrives drives_;
};
