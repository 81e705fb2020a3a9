/*
 * Keeps the PE task file, which holds the local-mode flags under section Veltra and a single
 * pending task under section Task. Each call rebuilds the path from the current backup folder and
 * goes through the settings helpers. The task writers first erase the old section and look up the
 * serial numbers of the Windows volume and of the image file's volume. They then write the keys in
 * order, and erase the whole section again if any write fails. The boot state lives in public
 * fields and is filled once from a computation the caller supplies.
 */
#include "imaging/LocalPEManager.h"

#include "base/Text.h"
#include "core/AppConfig.h"
#include "core/Ini.h"
#include "disk/DiskManager.h"

TPartitionRef TDiskTaskVolumes::WindowsVolume()
{
    return disks_.WindowsPartition();
}

TPartitionRef TDiskTaskVolumes::DriveVolume(const std::string& drive)
{
    return partitions_.FindByLetter(drive);
}

TLocalPEManagerClass::TLocalPEManagerClass(TAppConfig& config, std::function<bool()> winPE,
                                           ITaskVolumes* volumes)
    : config_(config), winPE_(std::move(winPE)), volumes_(volumes)
{
}

std::string TLocalPEManagerClass::TaskFile() const
{
    return config_.BackupDir + "System\\Config.ini";
}

void TLocalPEManagerClass::WriteChanged(const char* key, const std::string& value)
{
    // The PE side and the data root finder read this file too: an unchanged
    // value leaves it (and its time stamp) alone.
    if (ReadSetting(TaskFile(), kVeltraSection, key, std::string()) != value)
        WriteSetting(TaskFile(), kVeltraSection, key, value);
}

bool TLocalPEManagerClass::IsInstalled()
{
    return ReadSetting(TaskFile(), kVeltraSection, "Install", false);
}

void TLocalPEManagerClass::SetInstalled(bool value)
{
    // Works like WriteChanged but for a flag: a stored value that already matches leaves the file
    // untouched.
    if (IsInstalled() != value)
        WriteSetting(TaskFile(), kVeltraSection, "Install", value);
}

std::string TLocalPEManagerClass::PreviousDefault()
{
    return ReadSetting(TaskFile(), kVeltraSection, "Default", std::string());
}

void TLocalPEManagerClass::SetPreviousDefault(const std::string& value)
{
    WriteChanged("Default", value);
}

int TLocalPEManagerClass::BranchIndex()
{
    return ReadSetting(TaskFile(), kVeltraSection, "Branch", 0);
}

bool TLocalPEManagerClass::FindVolumes(const std::string& file, std::uint32_t& windows, std::uint32_t& image)
{
    if (!volumes_)
        return false;
    // When the file has no drive part, DriveOf gives an empty drive; holder then stays null and
    // the lookup fails like an unknown volume.
    const std::string drive = TPartitionManager::DriveOf(file);
    const TPartitionRef system = volumes_->WindowsVolume();
    const TPartitionRef holder = drive.empty() ? nullptr : volumes_->DriveVolume(drive);
    if (!system || !holder)
        return false;
    windows = system->SerialNumber;
    image = holder->SerialNumber;
    return true;
}

bool TLocalPEManagerClass::WriteTask(const std::vector<std::pair<const char*, std::string>>& keys)
{
    for (const auto& [key, value] : keys) {
        // A line break would end the value and start keys of its own.
        const bool oneLine = value.find_first_of("\r\n") == std::string::npos;
        if (!oneLine || !WriteSetting(TaskFile(), kTaskSection, key, value)) {
            // The PE side would act on whatever it finds: half a task is worse than none.
            EraseSection(TaskFile(), kTaskSection);
            return false;
        }
    }
    return true;
}

bool TLocalPEManagerClass::WriteBackupTask(TTaskImageKind kind, const std::string& file, bool autoRun,
                                           TCompressLevel compression, const std::string& description)
{
    // The section is erased and then checked. If it survives the erase, the new task is refused
    // rather than written into what is left of the old one.
    EraseSection(TaskFile(), kTaskSection);
    std::uint32_t windows = 0, image = 0;
    if (SectionExists(TaskFile(), kTaskSection) || !FindVolumes(file, windows, image))
        return false;
    // For a backup, Src is the Windows volume and Dest is the image file's volume;
    // WriteRestoreTask swaps the two.
    return WriteTask({{"Task", "0"},
                      {"Type", std::to_string(kind)},
                      {"Auto", autoRun ? "1" : "0"},
                      {"File", file},
                      {"Description", description},
                      {"Compression", std::to_string(compression)},
                      {"Src", std::to_string(windows)},
                      {"Dest", std::to_string(image)}});
}

bool TLocalPEManagerClass::WriteRestoreTask(TTaskImageKind kind, const std::string& file, bool downloaded,
                                            bool autoRun, std::int32_t index)
{
    EraseSection(TaskFile(), kTaskSection);
    std::uint32_t windows = 0, image = 0;
    if (SectionExists(TaskFile(), kTaskSection) || !FindVolumes(file, windows, image))
        return false;
    return WriteTask({{"Task", "1"},
                      {"Type", std::to_string(kind)},
                      {"Auto", autoRun ? "1" : "0"},
                      {"File", file},
                      {"Index", std::to_string(index)},
                      {"Src", std::to_string(image)},
                      {"Dest", std::to_string(windows)},
                      {"Down", downloaded ? "1" : "0"}});
}

bool TLocalPEManagerClass::ClearTask()
{
    return EraseSection(TaskFile(), kTaskSection);
}

int TLocalPEManagerClass::PendingTaskKind()
{
    return ReadSetting(TaskFile(), kTaskSection, "Task", 0);
}

bool TLocalPEManagerClass::IsTaskPending()
{
    // Inside PE the boot state does not matter. winPE_ is asked again on each call, and a null
    // function counts as not running in PE.
    if (winPE_ && winPE_())
        return SectionExists(TaskFile(), kTaskSection);
    return LocalBootState == lbsDefault && SectionExists(TaskFile(), kTaskSection);
}

bool TLocalPEManagerClass::IsTaskFile(const std::string& file)
{
    // KeyExists is checked first, so a task with no File key cannot match an empty file argument
    // through ReadSetting's empty default.
    return LocalBootState == lbsDefault && KeyExists(TaskFile(), kTaskSection, "File") &&
           SameText(ReadSetting(TaskFile(), kTaskSection, "File", std::string()), file);
}

TLocalBootState TLocalPEManagerClass::GetLocalBootState(const std::function<TLocalBootState()>& compute)
{
    // A null compute leaves the cache unfilled, so a later call that passes a compute still asks
    // it. Until then the call returns lbsAbsent or the last value set.
    if (!StateCached && compute) {
        LocalBootState = compute();
        StateCached = true;
    }
    return LocalBootState;
}

void TLocalPEManagerClass::SetLocalBootState(TLocalBootState state)
{
    LocalBootState = state;
    StateCached = true;
}
