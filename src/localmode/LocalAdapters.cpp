/*
 * Adapts the worker's own tool classes to the interfaces local mode needs. Most methods forward a
 * call, and some copy the tool's last error into the form the interface expects. TWorkerLocalMode
 * builds every adapter from the worker and the caller's TLocalModeParts, then hands them by
 * reference to TLocalMode through TLocalModeServices. That makes member declaration order matter,
 * because each adapter must be built before local_. LocalModeFactory checks the required tools and
 * parts and makes null when one is missing.
 */
#include "localmode/LocalAdapters.h"

#include "base/WindowsVersion.h"
#include "core/AppConfig.h"
#include "disk/DiskManager.h"
#include "engine/WorkThread.h"
#include "imaging/LocalPEManager.h"
#include "net/VersionMarker.h"
#include "platform/Random.h"
#include "platform/SystemInfo.h"
#include "platform/VolumeFiles.h"
#include "tools/BCDEditClass.h"
#include "tools/CustomDiyClass.h"
#include "tools/GrubInstClass.h"
#include "tools/OscdimgClass.h"
#include "tools/SevenZipClass.h"

std::uint32_t TWimgapiLocal::RandomBelow(std::uint32_t count)
{
    std::uint32_t value = 0;
    // Zero is returned when count is 0, avoiding a modulo by zero, and also when no random bytes
    // could be had. Example: value 10 with count 3 gives 1.
    if (count == 0 || !RandomBytes(&value, sizeof value))
        return 0;
    return value % count;
}

bool TBcdEditLocal::UsesBcdStore()
{
    return bcd_.UsesBcdStore();
}

bool TBcdEditLocal::EntryExists(const std::string& store, const std::string& id)
{
    return bcd_.EntryExists(store, id);
}

bool TBcdEditLocal::CreateEntry(const std::string& store, const std::string& id,
                                const std::string& application, const std::string& description)
{
    // The id is passed as a local copy, so whatever CreateEntry does with its argument leaves the
    // caller's string unchanged.
    std::string named = id;
    return bcd_.CreateEntry(store, named, application, description);
}

bool TBcdEditLocal::SetValue(const std::string& store, const std::string& id, const std::string& name,
                             const std::string& value)
{
    return bcd_.SetValue(store, id, value, name);
}

bool TBcdEditLocal::DeleteValue(const std::string& store, const std::string& id, const std::string& name)
{
    return bcd_.DeleteValue(store, id, name);
}

bool TBcdEditLocal::DeleteEntry(const std::string& store, const std::string& id)
{
    return bcd_.DeleteEntry(store, id);
}

bool TBcdEditLocal::SetDefault(const std::string& store, const std::string& id)
{
    return bcd_.SetDefault(store, id);
}

bool TBcdEditLocal::AddToDisplayOrder(const std::string& store, const std::string& id)
{
    return bcd_.AddToDisplayOrder(store, id);
}

bool TBcdEditLocal::SetTimeout(const std::string& store, int seconds)
{
    return bcd_.SetTimeout(store, seconds);
}

bool TBcdEditLocal::DeleteByDescription(const std::string& store, const std::string& description)
{
    return bcd_.DeleteByDescription(store, description);
}

bool TBcdEditLocal::GetDevice(const std::string& store, const std::string& id, std::string& device)
{
    // LastError is cleared first so that a message left by an earlier call cannot turn this result
    // into a failure.
    bcd_.LastError.clear();
    device = bcd_.GetDevice(store, id, true);
    // Fails only when no device came back and the error begins with kBcdNotAHive; an empty device
    // with any other error, or none, still counts as success.
    return !(device.empty() && bcd_.LastError.rfind(kBcdNotAHive, 0) == 0);
}

bool TBcdEditLocal::Enumerate(const std::string& store, bool verbose, std::string& text)
{
    // All entries: the ramdisk options are no boot entry.
    return bcd_.Enumerate(store, true, verbose, text);
}

std::string TBcdEditLocal::Error()
{
    return bcd_.LastError;
}

bool TSevenZipLocal::ExtractBoot()
{
    const bool ok = sevenZip_.ExtractBoot();
    // error_ is overwritten after each extraction, so Error always reports the latest one,
    // including "" after success.
    error_ = sevenZip_.LastError;
    return ok;
}

bool TSevenZipLocal::ExtractSelectedImages()
{
    // Without a selection callback an empty list is passed.
    const bool ok =
        sevenZip_.ExtractSelectedImages(selectedImages_ ? selectedImages_() : std::vector<std::string>{});
    error_ = sevenZip_.LastError;
    return ok;
}

bool TSevenZipLocal::ExtractDriver(const std::string& folder)
{
    // error_ is filled directly by ExtractAll as an out-parameter, instead of being copied from
    // LastError.
    return sevenZip_.ExtractAll(config_.DriverArchive, folder, config_.Services.ArchivePassword, error_);
}

bool TSevenZipLocal::PersonalisationIntact()
{
    return sevenZip_.DefaultsIntact();
}

std::string TOscdimgLocal::LoaderFile()
{
    return oscdimg_.Grldr;
}

bool TOscdimgLocal::Make(bool grldr, const std::string& folder, const std::string& isoFile)
{
    return grldr ? oscdimg_.MakeGrldrIso(folder, isoFile, "") : oscdimg_.MakeUdfIso(folder, isoFile, "");
}

std::string TOscdimgLocal::Error()
{
    return oscdimg_.LastError;
}

bool TSystemBootPartition::Mount(std::string& root)
{
    std::string letter;
    if (!disks_.SystemPartitionLetter(true, letter))
        return false;
    // The root gets a trailing backslash: a letter "S:" becomes "S:\".
    root = letter + "\\";
    return true;
}

void TSystemBootPartition::Unmount()
{
    std::string letter;
    // Passes false and discards both the letter and the result, so Unmount cannot report failure.
    disks_.SystemPartitionLetter(false, letter);
}

bool TSystemBootPartition::Exists()
{
    // The partition exists exactly when the disk manager returns a non-null record for it.
    return disks_.SystemPartition() != nullptr;
}

int TSystemBootPartition::Disk()
{
    return static_cast<int>(disks_.SystemPartitionDisk());
}

bool TGrubInstLocal::InstallMbr(int disk, const std::string& bootFile, const std::string& saveFile,
                                const std::string& hotKey, std::uint8_t timeout)
{
    return grub_.InstallMbr(disk, bootFile, saveFile, hotKey, timeout);
}

bool TGrubInstLocal::RestoreMbr(int disk, const std::string& saveFile)
{
    return grub_.RestoreMbr(disk, saveFile);
}

bool TGrubInstLocal::IsMbrInstalled(int disk)
{
    return grub_.IsMbrInstalled(disk);
}

bool TGrubInstLocal::DeleteMenuEntry(const std::string& file, std::uint8_t entry)
{
    return grub_.DeleteMenuEntry(file, entry);
}

bool TGrubInstLocal::SetMenuPassword(const std::string& file, const std::string& password, std::uint8_t entry)
{
    return grub_.SetMenuPassword(file, entry, password);
}

std::string TGrubInstLocal::Output()
{
    return grub_.LastError;
}

bool TTaskFileFlags::IsInstalled()
{
    return manager_.IsInstalled();
}

void TTaskFileFlags::SetInstalled(bool value)
{
    manager_.SetInstalled(value);
}

std::string TTaskFileFlags::PreviousDefault()
{
    return manager_.PreviousDefault();
}

void TTaskFileFlags::SetPreviousDefault(const std::string& value)
{
    manager_.SetPreviousDefault(value);
}

void TTaskFileFlags::ClearTask()
{
    manager_.ClearTask();
}

void TTaskFileFlags::SetCachedState(TLocalBootState state)
{
    manager_.SetLocalBootState(state);
}

namespace {

// The adapters and local mode itself in one piece the worker owns.
class TWorkerLocalMode : public ILocalMode {
public:
    // Dereferences the worker's tool pointers without checking them, relying on LocalModeFactory
    // having done so. Members initialise in declaration order, which matches this list.
    TWorkerLocalMode(TWorkThread& worker, const TLocalModeParts& parts)
        : bcd_(*worker.BcdEdit()), archives_(*worker.SevenZip(), worker.Config(),
                                             [diy = worker.CustomDiy()] {
                                                 std::vector<std::string> images;
                                                 if (diy)
                                                     diy->CollectImages(true, images);
                                                 return images;
                                             }),
          iso_(*worker.Oscdimg()), boot_(*worker.DiskManager()), grub_(*worker.GrubInst()),
          flags_(*parts.Flags), wim_(parts.LoadWimgapi, parts.WimgapiLoaded, parts.Wimgapi),
          marker_(worker.Config().Environment(), parts.Version, worker.Config().Channel),
          local_(TLocalModeServices{worker.Config(), worker.Config().Environment(), *parts.Volumes, bcd_,
                                    grub_, flags_, boot_, iso_, archives_, marker_,
                                    [system = worker.ToolServices().System] {
                                        // The version is queried through the captured System
                                        // pointer each time the check runs, not once at
                                        // construction.
                                        return WindowsAtLeast(system->WindowsVersion(), 6, 2);
                                    },
                                    parts.AskYesNo, parts.WaitDriverPreparation, &wim_})
    {
    }
    void Install(TTaskThread& task, const TLocalInstallRequest& request) override
    {
        local_.Install(task, request);
    }
    void Remove(TTaskThread& task, const TLocalRemoveRequest& request) override
    {
        local_.Remove(task, request);
    }
    TLocalBootState BootState() override { return local_.BootState(); }
    bool MbrInstalled() override { return local_.MbrInstalled(); }

private:
    TBcdEditLocal bcd_;
    TSevenZipLocal archives_;
    TOscdimgLocal iso_;
    TSystemBootPartition boot_;
    TGrubInstLocal grub_;
    TTaskFileFlags flags_;
    TWimgapiLocal wim_;
    TVersionMarker marker_;
    // Must stay the last member: it holds references to every adapter above, which therefore have
    // to exist first and outlive it.
    TLocalMode local_;
};

} // namespace

std::function<std::unique_ptr<ILocalMode>(TWorkThread&)> LocalModeFactory(TLocalModeParts parts)
{
    // parts is captured by copy, so each call builds a fresh TWorkerLocalMode from the same parts.
    return [parts](TWorkThread& worker) -> std::unique_ptr<ILocalMode> {
        // Any missing tool, Flags or Volumes makes the factory return null instead of an object
        // whose constructor would dereference null.
        if (!worker.BcdEdit() || !worker.SevenZip() || !worker.Oscdimg() || !worker.GrubInst() ||
            !worker.DiskManager() || !parts.Flags || !parts.Volumes)
            return nullptr;
        return std::make_unique<TWorkerLocalMode>(worker, parts);
    };
}
