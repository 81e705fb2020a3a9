#pragma once

#include "imaging/WinImagingClass.h"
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

// wimgapi through the imaging class; the library itself is loaded process-wide.
class TWimgapiLocal : public ILocalWim {
public:
    // load: loads the library by full path; loaded: whether it is; api: its entry points.
    TWimgapiLocal(std::function<bool(const std::string&)> load, std::function<bool()> loaded, IWimgapi* api)
        : load_(std::move(load)), loaded_(std::move(loaded)), imaging_(api)
    {
    }
    bool Load(const std::string& libraryPath) override { return load_ && load_(libraryPath); }
    bool Loaded() override { return loaded_ && loaded_(); }
    bool IsWimFile(const std::string& path) override { return imaging_.IsWimFile(path); }
    bool Mount(const std::string& wim, std::uint32_t index, const std::string& folder) override
    {
        return imaging_.MountImage(wim, index, folder);
    }
    bool Unmount(const std::string& wim, std::uint32_t index, bool commit, const std::string& folder) override
    {
        return imaging_.UnmountImage(wim, index, commit, folder);
    }
    std::uint32_t RandomBelow(std::uint32_t count) override;

private:
    std::function<bool(const std::string&)> load_;
    std::function<bool()> loaded_;
    TWinImagingClass imaging_;
};

// What the program adds to the worker's own tools for local mode.
struct TLocalModeParts {
    TLocalPEManagerClass* Flags = nullptr;
    IVolumeFiles* Volumes = nullptr;
    // The program's four-part file version, for the local folder's marker.
    std::string Version;
    // The UEFI boot manager question, from the task's thread.
    std::function<bool(const std::string& text)> AskYesNo;
    // Waits for the network-driver preparation; empty while there is none.
    std::function<void(std::uint32_t ms)> WaitDriverPreparation;
    // wimgapi: loading it by full path, whether it is loaded, its entry points.
    std::function<bool(const std::string&)> LoadWimgapi;
    std::function<bool()> WimgapiLoaded;
    IWimgapi* Wimgapi = nullptr;
};

// The worker's factory for local mode (TWorkServices::NewLocalMode); it makes
// null (kinds 5 and 6 never queued) when the worker has no tools.
std::function<std::unique_ptr<ILocalMode>(TWorkThread&)> LocalModeFactory(TLocalModeParts parts);
