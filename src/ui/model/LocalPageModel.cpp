/*
 * Adapts the worker, the disk and partition managers, the configuration and the task-file flags to
 * the local page's presenter interface. Volumes flattens every disk's partitions into one list,
 * marking the Windows and the system partition; the other methods pass one query or one queued
 * request straight to the object that owns it.
 */
#include "ui/model/LocalPageModel.h"

#include "core/AppConfig.h"
#include "disk/DiskManager.h"
#include "disk/PartitionManager.h"
#include "engine/WorkThread.h"
#include "imaging/LocalPEManager.h"
#include "platform/AppEnvironment.h"

namespace {

// Two references name the same partition when disk number and offset match; a null reference
// matches nothing, so when no Windows or system partition was found, no volume gets that mark.
bool SamePartition(const TPartitionRef& a, const TPartitionInfo& b)
{
    return a && a->Disk == b.Disk && a->Offset == b.Offset;
}

} // namespace

TLocalPageModel::TLocalPageModel(TWorkThread& worker, TDiskManager& disks, TPartitionManager& partitions,
                                 TAppConfig& config, TLocalPEManagerClass& flags)
    : worker_(worker), disks_(disks), partitions_(partitions), config_(config), flags_(flags)
{
}

std::vector<TLocalVolume> TLocalPageModel::Volumes()
{
    // Looked up once before the loops rather than once per partition.
    const TPartitionRef windows = disks_.WindowsPartition();
    const TPartitionRef system = disks_.SystemPartition();
    std::vector<TLocalVolume> result;
    // Disks in snapshot order, then partitions in DiskItems order; a disk without partitions adds
    // no volume, so it never reaches the page.
    for (const TDiskInfo& disk : disks_.Snapshot()) {
        for (const TPartitionRef& partition : partitions_.DiskItems(disk.Number)) {
            TLocalVolume volume;
            volume.Disk = disk.Number;
            volume.DiskType = disk.DiskType;
            volume.DiskSize = disk.Size;
            // A letter this program lent for a read goes again: it names no volume of the user's.
            if (!partition->TempLetter)
                volume.Letter = partition->Letter;
            volume.VolumeLabel = partition->VolumeLabel;
            volume.FileSystem = partition->FileSystem;
            volume.Free = partition->Free;
            volume.Windows = SamePartition(windows, *partition);
            volume.System = SamePartition(system, *partition);
            // The reference travels with the volume, so the presenter can hand the same partition
            // record back in its install and remove requests.
            volume.Partition = partition;
            result.push_back(std::move(volume));
        }
    }
    return result;
}

bool TLocalPageModel::WindowsDriveHasSpace(std::uint64_t bytes)
{
    return disks_.WindowsDriveHasSpace(bytes);
}

bool TLocalPageModel::IsUefi()
{
    return config_.Environment().IsUefiFirmware();
}

std::uint8_t TLocalPageModel::WinPEVer()
{
    return config_.WinPEVer;
}

bool TLocalPageModel::Installed()
{
    return flags_.IsInstalled();
}

void TLocalPageModel::SetInstalled(bool installed)
{
    flags_.SetInstalled(installed);
}

bool TLocalPageModel::TaskPending()
{
    return flags_.IsTaskPending();
}

void TLocalPageModel::QueueInstall(const TLocalInstallRequest& request)
{
    worker_.QueueLocalInstall(request);
}

void TLocalPageModel::QueueRemove(const TLocalRemoveRequest& request)
{
    worker_.QueueLocalRemove(request);
}

void TLocalPageModel::QueueCustomise()
{
    worker_.QueueCustomise();
}
