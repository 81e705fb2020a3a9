#pragma once

#include "core/BuiltinManifest.h"
#include "core/ComponentManifest.h"
#include "core/ServiceSettings.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class IAppEnvironment;

// The one process-wide configuration: folder layout, settings file, component
// manifest, and the preparation of the program folder at start. Created before
// any window and destroyed after the last; reached through the global AppConfig.
// Paths are Windows paths in UTF-8; folder fields end with '\'.
class TAppConfig {
public:
    // programEntries: built-in entries of the files built after this library (the
    // download engine links it, so the engine's fingerprint is compiled into the
    // program itself), merged like BuiltinManifestEntries().
    explicit TAppConfig(IAppEnvironment& environment, const std::vector<TBuiltinEntry>& programEntries = {});
    IAppEnvironment& Environment() { return env_; }
    ~TAppConfig();
    TAppConfig(const TAppConfig&) = delete;
    TAppConfig& operator=(const TAppConfig&) = delete;

    std::string ConfigFile;
    std::string HashFile;
    std::string TempDir;
    TComponentManifest Manifest;
    std::string DataRoot;
    std::string AppDataDir;
    std::string BinDir;
    std::string FileDir;
    std::string PEToolsDir;
    std::string LoaderName;
    std::string ExToolsWim;
    std::string OtherDir;
    std::string CustomDir;
    std::string Root;
    std::string IsoDir;
    std::string BackupDir;
    bool OnlineEdition = false;
    std::string Branch;
    std::uint8_t MaxPEVersion = 3;
    std::uint8_t WinPEVer = 3;
    bool ManifestStored = false;
    bool VersionChanged = false;
    bool ShortcutsOK = true;
    std::string SoftDir;
    std::string DriverArchive;
    std::string RestoreConfigPath;
    bool ComponentsDamaged = false;
    std::string DesktopShortcut;
    std::string ProgramsShortcut;
    std::string UninstallKey;
    std::uint8_t DefaultLayoutScheme = 0;
    std::string Channel;
    bool InstallRun = false;
    // Server addresses and archive passwords from the settings file.
    TServiceSettings Services;

    // Extracts the named items of a 7z archive into a folder with a password;
    // false on failure. The program sets it (the archive code builds on this
    // library); unset, damaged carried components cannot be restored.
    using TComponentExtractor =
        std::function<bool(const std::string& archive, const std::string& folder,
                           const std::vector<std::string>& names, const std::string& password)>;
    TComponentExtractor ExtractComponents;
    // The files of BinDir carried in the "XLDL" resource, checked in this order at
    // every start. The engine's helper processes and the BCD editor do not ship.
    static const std::vector<std::string> kEngineResourceFiles;

    // The component check before a tool runs: the manifest's entry for the
    // file equals its fingerprint (case ignored); a file without an entry fails.
    bool VerifyFile(const std::string& fileName);
    std::string FileHash(const std::string& fileName);
    void RecordFileHash(const std::string& fileName);
    void SetFileHash(const std::string& fileName, const std::string& digest);
    void SetBranch(const std::string& text);
    void SetManifestStored(bool value);
    bool CheckComponents();
    bool ChooseRoot();
    void SetRoot(const std::string& folder);
    void SetDataRoot(const std::string& folder);
    bool PrepareProgramFolder(bool quiet);
    bool HasInstalledCopy();
    bool IsUninstallRun();
    void CheckShortcuts();
    void ClearTempDir();
    bool HideDownloadInfo();
    void SetHideDownloadInfo(bool value);
    void SetWinPEVer(std::uint8_t value);
    void SetVersionChanged(bool value);

    // The folder of the running executable, which is not always Root.
    std::string ProgramFolder() const { return programFolder_; }

    static constexpr const char* kProductName = "Veltra";
    static constexpr const char* kShortcutName = "Veltra U盘启动工具";

private:
    std::string ManifestKey(const std::string& fileName) const;
    void SaveManifest(bool createFolder);
    bool RestoreComponents(bool quiet, bool uninstallRun);
    void RestoreEngineFiles();
    void StoreChannel();

    IAppEnvironment& env_;
    std::string exePath_;
    std::string programFolder_;
};

// The configuration of this process; set while its owner lives.
extern TAppConfig* AppConfig;
