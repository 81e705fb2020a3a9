#pragma once

#include "localmode/LocalMode.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class IVolumeFiles;
class TBCDEditClass;
class TDiskManager;
class TGrubInstClass;
class TLocalPEManagerClass;
class TOscdimgClass;
class TSevenZipClass;
class TWorkThread;

// The program's own tools behind local mode's seams.

class TBcdEditLocal : public ILocalBcd {
public:
    explicit TBcdEditLocal(TBCDEditClass& bcd) : bcd_(bcd) {}
    bool UsesBcdStore() override;
    bool EntryExists(const std::string& store, const std::string& id) override;
    bool CreateEntry(const std::string& store, const std::string& id, const std::string& application,
                     const std::string& description) override;
    bool SetValue(const std::string& store, const std::string& id, const std::string& name,
                  const std::string& value) override;
    bool DeleteValue(const std::string& store, const std::string& id, const std::string& name) override;
    bool DeleteEntry(const std::string& store, const std::string& id) override;
    bool SetDefault(const std::string& store, const std::string& id) override;
    bool AddToDisplayOrder(const std::string& store, const std::string& id) override;
    bool SetTimeout(const std::string& store, int seconds) override;
    bool DeleteByDescription(const std::string& store, const std::string& description) override;
    bool GetDevice(const std::string& store, const std::string& id, std::string& device) override;
    bool Enumerate(const std::string& store, bool verbose, std::string& text) override;
    std::string Error() override;

private:
    TBCDEditClass& bcd_;
};

class TSevenZipLocal : public ILocalArchives {
public:
    // selectedImages: the personalisation images chosen for the menu.
    TSevenZipLocal(TSevenZipClass& sevenZip, TAppConfig& config,
                   std::function<std::vector<std::string>()> selectedImages)
        : sevenZip_(sevenZip), config_(config), selectedImages_(std::move(selectedImages))
    {
    }
    bool ExtractBoot() override;
    bool ExtractSelectedImages() override;
    bool ExtractDriver(const std::string& folder) override;
    bool PersonalisationIntact() override;
    std::string Error() override { return error_; }

private:
    TSevenZipClass& sevenZip_;
    TAppConfig& config_;
    std::function<std::vector<std::string>()> selectedImages_;
    std::string error_;
};

class TOscdimgLocal : public ILocalIso {
public:
    explicit TOscdimgLocal(TOscdimgClass& oscdimg) : oscdimg_(oscdimg) {}
    std::string LoaderFile() override;
    bool Make(bool grldr, const std::string& folder, const std::string& isoFile) override;
    std::string Error() override;

private:
    TOscdimgClass& oscdimg_;
};

// The system boot partition as the disk manager knows it; a temporary
// letter is given back on Unmount.
class TSystemBootPartition : public ILocalBootPartition {
public:
    explicit TSystemBootPartition(TDiskManager& disks) : disks_(disks) {}
    bool Mount(std::string& root) override;
    void Unmount() override;
    bool Exists() override;
    int Disk() override;

private:
    TDiskManager& disks_;
};

class TGrubInstLocal : public ILocalGrub {
public:
    explicit TGrubInstLocal(TGrubInstClass& grub) : grub_(grub) {}
    bool InstallMbr(int disk, const std::string& bootFile, const std::string& saveFile,
                    const std::string& hotKey, std::uint8_t timeout) override;
    bool RestoreMbr(int disk, const std::string& saveFile) override;
    bool IsMbrInstalled(int disk) override;
    bool DeleteMenuEntry(const std::string& file, std::uint8_t entry) override;
    bool SetMenuPassword(const std::string& file, const std::string& password, std::uint8_t entry) override;
    std::string Output() override;

private:
    TGrubInstClass& grub_;
};

class TTaskFileFlags : public ILocalFlags {
public:
    explicit TTaskFileFlags(TLocalPEManagerClass& manager) : manager_(manager) {}
    bool IsInstalled() override;
    void SetInstalled(bool value) override;
    std::string PreviousDefault() override;
    void SetPreviousDefault(const std::string& value) override;
    void ClearTask() override;
    void SetCachedState(TLocalBootState state) override;

private:
    TLocalPEManagerClass& manager_;
};

// What the program adds to the worker's own tools for local mode.
struct TLocalModeParts {
    TLocalPEManagerClass& Flags;
    IVolumeFiles& Volumes;
    TVersionMarker& Marker;
    std::function<bool()> Windows8OrLater;
    std::function<bool(const std::string& text)> AskYesNo;
    std::function<std::vector<std::string>()> SelectedImages;
    std::function<void(std::uint32_t ms)> WaitDriverPreparation;
};

// Local mode over the worker's tools (TWorkServices::NewLocalMode); null when
// the worker has no tools or no disk manager.
std::unique_ptr<ILocalMode> NewWorkerLocalMode(TWorkThread& worker, const TLocalModeParts& parts);
