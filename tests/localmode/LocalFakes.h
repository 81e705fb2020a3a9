#pragma once

// The machine local mode runs on in tests: a system store kept in memory and
// listed like bcdedit lists it, the MBR loader's installer, the task file's
// flags, the system boot partition as drive S:, an ISO builder that writes a
// listing of what it was given, and files whose attributes keep them from
// being deleted as on Windows.
#include "localmode/LocalMode.h"
#include "platform/VolumeFiles.h"
#include "support/FakeAppEnvironment.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

inline constexpr const char* kBootManagerGuid = "{9dea862c-5cdd-4e70-acc1-f32b344d4795}";
inline constexpr const char* kCurrentGuid = "{b2721d73-1db4-11e0-a0f6-e7b1e6f6b1a3}";

class TFakeBcd : public ILocalBcd {
public:
    struct TEntry {
        std::string Id; // upper-case GUID
        std::string Application;
        std::vector<std::pair<std::string, std::string>> Values;
    };
    TFakeBcd();

    bool UsesBcdStore() override { return Uses; }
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
    std::string Error() override { return "The system cannot find the file specified."; }

    TEntry* Find(const std::string& id);
    std::string Value(const std::string& id, const std::string& name);
    // Everything but the order of the calls: entries, default, timeout, display order.
    std::string Snapshot() const;
    std::string Listing(bool verbose) const;

    bool Uses = true;
    std::vector<TEntry> Entries;
    std::string Default;
    int Timeout = 30;
    std::vector<std::string> DisplayOrder;
    // Stores other than the system's: the device of the local entry in each
    // store file that opens as a hive.
    std::map<std::string, std::string> HiveDevices;
    // Calls whose kind ("create", "set:<name>", "default") fails.
    std::set<std::string> Failing;
    // Edits made to stores other than the system's, as "<store> <what>".
    std::vector<std::string> StoreEdits;
    std::optional<std::string> NormalText, GuidText;
};

class TFakeGrub : public ILocalGrub {
public:
    explicit TFakeGrub(TFakeAppEnvironment& env) : env_(env) {}
    bool InstallMbr(int disk, const std::string& bootFile, const std::string& saveFile,
                    const std::string& hotKey, std::uint8_t timeout) override;
    bool RestoreMbr(int disk, const std::string& saveFile) override;
    bool IsMbrInstalled(int disk) override { return disk == 0 && Mbr; }
    bool DeleteMenuEntry(const std::string& file, std::uint8_t entry) override;
    bool SetMenuPassword(const std::string& file, const std::string& password, std::uint8_t entry) override;
    std::string Output() override { return "grubinst: disk busy"; }

    bool Mbr = false;
    bool InstallFails = false;
    bool RestoreFails = false;
    bool EditFails = false;
    std::vector<std::string> Installs;

private:
    TFakeAppEnvironment& env_;
};

class TFakeFlags : public ILocalFlags {
public:
    bool IsInstalled() override { return Installed; }
    void SetInstalled(bool value) override { Installed = value; }
    std::string PreviousDefault() override { return Default; }
    void SetPreviousDefault(const std::string& value) override
    {
        Default = value;
        ++DefaultWrites;
    }
    void ClearTask() override { TaskCleared = true; }
    void SetCachedState(TLocalBootState state) override { Cached = state; }

    bool Installed = false;
    std::string Default;
    int DefaultWrites = 0;
    bool TaskCleared = false;
    std::optional<TLocalBootState> Cached;
};

class TFakeBootPartition : public ILocalBootPartition {
public:
    bool Mount(std::string& root) override
    {
        if (MountFails)
            return false;
        root = "S:\\";
        ++Mounted;
        return true;
    }
    void Unmount() override { --Mounted; }
    bool Exists() override { return Present; }
    int Disk() override { return 0; }

    bool Present = true;
    bool MountFails = false;
    int Mounted = 0;
};

class TFakeIso : public ILocalIso {
public:
    explicit TFakeIso(TFakeAppEnvironment& env) : env_(env) {}
    std::string LoaderFile() override { return Loader; }
    bool Make(bool grldr, const std::string& folder, const std::string& isoFile) override;
    std::string Error() override { return "oscdimg: out of space"; }

    std::string Loader = "C:\\Tools\\Data\\Bin\\Oscdimg\\grldr";
    bool Fails = false;

private:
    TFakeAppEnvironment& env_;
};

// Attributes kept beside the host's files; a file or folder holding a
// read-only, hidden or system attribute is not deleted, as on Windows.
class TMachineEnv : public TFakeAppEnvironment, public IVolumeFiles {
public:
    bool SetAttributes(const std::string& path, std::uint32_t attributes) override;
    bool MoveFileOver(const std::string&, const std::string&) override { return false; }
    bool RemoveEmptyFolder(const std::string& folder) override;
    bool SetLabel(const std::string&, const std::string&) override { return false; }

    bool RemoveFile(const std::string& file) override;
    void DeleteTree(const std::string& folder) override;

    std::uint32_t Attribute(const std::string& path) const;
    bool IsHeld(const std::string& path) const;
    std::map<std::string, std::uint32_t> Attributes;
    // Files another program holds open: nothing deletes them or their folders.
    std::set<std::string> Held;
};
