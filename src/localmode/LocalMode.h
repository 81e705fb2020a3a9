#pragma once

#include "engine/LocalRequests.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class IAppEnvironment;
class IVolumeFiles;
class TAppConfig;
class TVersionMarker;

// The local-mode entry of the system store and the ramdisk options it points to.
inline constexpr const char* LocalEntryId = "{7CEE14A4-CCD5-4613-8960-C9EB5193CF2B}";
inline constexpr const char* RamdiskOptionsId = "{E22655E5-A871-42F9-B6FC-5EF3789B4AE9}";
// The loader entry of the generic store in each build folder.
inline constexpr const char* kTemplateEntryId = "{1C047ABA-C8FA-4A4D-9D84-E6933E246AE4}";
// Entries that earlier versions made carry this description (alone, or with a
// blank and the web-site address behind it).
inline constexpr const char* kOldEntryDescription = "启动Veltra本地模式";
inline constexpr const char* kOldEntrySite = "http://www.veltra.example";

// The four names of a PE version.
struct TPEVersionNames {
    const char* Image;       // in FileDir
    const char* BuildFolder; // in TempDir
    const char* InsideName;  // the image inside the build folder
    const char* IsoName;
};
// Versions 1 to 3; nullptr for any other.
const TPEVersionNames* PEVersionNames(std::uint8_t version);

// The BCD side; store "" is the system's own store.
class ILocalBcd {
public:
    virtual ~ILocalBcd() = default;
    virtual bool UsesBcdStore() = 0;
    virtual bool EntryExists(const std::string& store, const std::string& id) = 0;
    virtual bool CreateEntry(const std::string& store, const std::string& id, const std::string& application,
                             const std::string& description) = 0;
    virtual bool SetValue(const std::string& store, const std::string& id, const std::string& name,
                          const std::string& value) = 0;
    virtual bool DeleteValue(const std::string& store, const std::string& id, const std::string& name) = 0;
    virtual bool DeleteEntry(const std::string& store, const std::string& id) = 0;
    virtual bool SetDefault(const std::string& store, const std::string& id) = 0;
    virtual bool AddToDisplayOrder(const std::string& store, const std::string& id) = 0;
    virtual bool SetTimeout(const std::string& store, int seconds) = 0;
    virtual bool DeleteByDescription(const std::string& store, const std::string& description) = 0;
    // The entry's device reduced to a path ("C:\IVLT\10PE64.wim"); false when
    // the store did not open as a hive (the value is then not asked).
    virtual bool GetDevice(const std::string& store, const std::string& id, std::string& device) = 0;
    // The whole listing, normal or with identifiers as GUIDs.
    virtual bool Enumerate(const std::string& store, bool verbose, std::string& text) = 0;
    virtual std::string Error() = 0;
};

// The MBR loader installer and the loader's menu edits.
class ILocalGrub {
public:
    virtual ~ILocalGrub() = default;
    virtual bool InstallMbr(int disk, const std::string& bootFile, const std::string& saveFile,
                            const std::string& hotKey, std::uint8_t timeout) = 0;
    virtual bool RestoreMbr(int disk, const std::string& saveFile) = 0;
    virtual bool IsMbrInstalled(int disk) = 0;
    virtual bool DeleteMenuEntry(const std::string& file, std::uint8_t entry) = 0;
    virtual bool SetMenuPassword(const std::string& file, const std::string& password,
                                 std::uint8_t entry) = 0;
    virtual std::string Output() = 0;
};

// The persistent flags of the task file and the cached boot state.
class ILocalFlags {
public:
    virtual ~ILocalFlags() = default;
    virtual bool IsInstalled() = 0;
    virtual void SetInstalled(bool value) = 0;
    virtual std::string PreviousDefault() = 0;
    virtual void SetPreviousDefault(const std::string& value) = 0;
    // Erases the pending PE task's record.
    virtual void ClearTask() = 0;
    virtual void SetCachedState(TLocalBootState state) = 0;
};

// The partition the firmware starts Windows from.
class ILocalBootPartition {
public:
    virtual ~ILocalBootPartition() = default;
    // out root: "X:\", a temporary letter when it has none.
    virtual bool Mount(std::string& root) = 0;
    virtual void Unmount() = 0;
    virtual bool Exists() = 0;
    virtual int Disk() = 0;
};

// The ISO builder and the loader it ships.
class ILocalIso {
public:
    virtual ~ILocalIso() = default;
    virtual std::string LoaderFile() = 0;
    // grldr: the loader-booting form; else the CD-boot-sector form.
    virtual bool Make(bool grldr, const std::string& folder, const std::string& isoFile) = 0;
    virtual std::string Error() = 0;
};

// The archives: Boot.7z into TempDir, the chosen personalisation images out
// of UD.7z, Driver.7z, and the personalisation consistency check.
class ILocalArchives {
public:
    virtual ~ILocalArchives() = default;
    virtual bool ExtractBoot() = 0;
    virtual bool ExtractSelectedImages() = 0;
    virtual bool ExtractDriver(const std::string& folder) = 0;
    virtual bool PersonalisationIntact() = 0;
    virtual std::string Error() = 0;
};

// wimgapi for the tools image: the library, and mounting an image into a folder
// to add files to it.
class ILocalWim {
public:
    virtual ~ILocalWim() = default;
    // Loads the library by full path (the caller checked the component).
    virtual bool Load(const std::string& libraryPath) = 0;
    virtual bool Loaded() = 0;
    virtual bool IsWimFile(const std::string& path) = 0;
    virtual bool Mount(const std::string& wim, std::uint32_t index, const std::string& folder) = 0;
    virtual bool Unmount(const std::string& wim, std::uint32_t index, bool commit,
                         const std::string& folder) = 0;
    // A number below count, at random (the file the images hide beside).
    virtual std::uint32_t RandomBelow(std::uint32_t count) = 0;
};

// Everything local mode works with; all outlive it.
struct TLocalModeServices {
    TAppConfig& Config;
    IAppEnvironment& Env;
    IVolumeFiles& Volumes;
    ILocalBcd& Bcd;
    ILocalGrub& Grub;
    ILocalFlags& Flags;
    ILocalBootPartition& BootPartition;
    ILocalIso& Iso;
    ILocalArchives& Archives;
    TVersionMarker& Marker;
    // Windows 8 or later (version 6.2 and up).
    std::function<bool()> Windows8OrLater;
    // A Yes/No box from the task thread with the main window's caption; the program fills it.
    std::function<bool(const std::string& text)> AskYesNo;
    // Waits at most ms for the network-driver preparation; empty: none runs.
    std::function<void(std::uint32_t ms)> WaitDriverPreparation;
    // null: the tools image is never mounted.
    ILocalWim* Wim = nullptr;
};

// Kinds 5 and 6, the local boot state and the local folder.
class TLocalMode : public ILocalMode {
public:
    explicit TLocalMode(TLocalModeServices services) : s_(services) {}

    void Install(TTaskThread& task, const TLocalInstallRequest& request) override;
    void Remove(TTaskThread& task, const TLocalRemoveRequest& request) override;
    TLocalBootState BootState() override { return GetLocalBootState(); }
    bool MbrInstalled() override;

    TLocalBootState GetLocalBootState();
    // The folder with a trailing '\', or empty. root: the system boot partition's ("X:\").
    std::string FindLocalFolder(const std::string& root);

    // The removal's steps; task null: silent. false when it failed, with
    // message the text for the user; blocking set when the old folder or MBR
    // stayed (an install cannot go on over them).
    bool RunRemoval(TTaskThread* task, bool fullRemoval, std::string& message, bool* blocking);

private:
    struct TInstallRun;
    bool InstallBody(TTaskThread& task, const TLocalInstallRequest& request, TInstallRun& run);
    bool InstallBcd(TTaskThread& task, const TLocalInstallRequest& request, TInstallRun& run);
    bool InstallBootIni(TTaskThread& task, const TLocalInstallRequest& request, TInstallRun& run);
    bool BuildIso(TInstallRun& run);
    bool PrepareLoader(const std::string& file, const TLocalInstallRequest& request, const TInstallRun& run);
    bool BcdRouteA(TTaskThread& task, const TLocalInstallRequest& request, TInstallRun& run, bool routeB);
    bool BcdRamdisk(TTaskThread& task, const TLocalInstallRequest& request, TInstallRun& run);
    void FinishMenu(const TLocalInstallRequest& request);
    void CheckUefiBootManager(TInstallRun& run);
    void ExternalPrograms(TInstallRun& run);
    bool ImagesIntoToolsImage(const std::string& wim, const std::string& images);
    void HideFiles(TInstallRun& run);
    bool CopyFileTo(const std::string& source, const std::string& target, TInstallRun& run);
    void CopyFolder(const std::string& source, const std::string& target);
    void SetAttributesBelow(const std::string& folder, std::uint32_t attributes);
    bool HasMarker(const std::string& folder);
    void SetMessage(TInstallRun& run, const std::string& text);
    TLocalBootState BootIniState();
    TLocalBootState BcdState();

    TLocalModeServices s_;
};
