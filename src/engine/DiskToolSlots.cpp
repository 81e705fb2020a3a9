#include "engine/DiskToolSlots.h"

#include "disk/DiskManager.h"
#include "disk/PartitionManager.h"
#include "platform/Event.h"
#include "tools/DiskTools.h"

#include <cstdint>

namespace {

// The stick layout puts the EFI partition second.
constexpr int kEfiPartitionIndex = 1;

bool SideOf(const std::string& text, TResizeSide& side)
{
    if (text == "left")
        side = rsLeft;
    else if (text == "right")
        side = rsRight;
    else if (text == "auto")
        side = rsAuto;
    else
        return false;
    return true;
}

} // namespace

void ConnectDiskTools(TDiskManager& disks, TPartitionManager& partitions, TDiskTools& tools)
{
    TDiskOperations& slots = disks.Operations;
    const auto n = [](std::uint32_t disk) { return static_cast<int>(disk); };
    // Every slot reaches the tools through their link: the disk manager
    // outlives the worker that owns them, and once they are gone each slot
    // answers false.
    const TDiskTools::TLink link = tools.Link();

    slots.InitialiseDisk = [link, n](std::uint32_t disk) {
        TDiskTools* live = link->load();
        return live && live->InitialiseDisk(n(disk));
    };
    slots.CreateBootArea = [link, n](std::uint32_t disk, bool zip, bool force, bool chs,
                                     std::uint32_t extendedMiB) {
        TDiskTools* live = link->load();
        return live && live->Fbinst.Format(n(disk), zip, force, chs, extendedMiB);
    };
    slots.BootAreaSize = [link, n](std::uint32_t disk, std::uint64_t& bytes) {
        TDiskTools* live = link->load();
        return live && live->Fbinst.AreaSize(n(disk), bytes);
    };
    slots.AddFile = [link, n](std::uint32_t disk, const std::string& file, bool extended,
                              const std::string& name) {
        TDiskTools* live = link->load();
        return live && live->Fbinst.AddFile(n(disk), file, extended, name);
    };
    slots.AddMenu = [link, n](std::uint32_t disk, const std::string& menu) {
        TDiskTools* live = link->load();
        return live && live->Fbinst.AddMenu(n(disk), menu);
    };
    slots.ClearBootArea = [link, n](std::uint32_t disk) {
        TDiskTools* live = link->load();
        return live && live->Fbinst.Clear(n(disk));
    };
    slots.CreateEfiPartition = [link, n](std::uint32_t disk) {
        TDiskTools* live = link->load();
        return live && live->PartAssist.CreateEfi(n(disk));
    };
    slots.ResizePartition = [link, n](std::uint32_t disk, std::uint32_t index, const std::string& side,
                                      std::int64_t mib) {
        TDiskTools* live = link->load();
        TResizeSide resizeSide = rsRight;
        if (!live || !SideOf(side, resizeSide) || mib < INT32_MIN || mib > INT32_MAX)
            return false;
        return live->PartAssist.Resize(n(disk), static_cast<int>(index), resizeSide, static_cast<int>(mib));
    };
    slots.DeletePartition = [link, n](std::uint32_t disk, std::uint32_t index) {
        TDiskTools* live = link->load();
        return live && live->PartAssist.DeletePartition(n(disk), static_cast<int>(index));
    };
    slots.ClearPartition = [link, n](std::uint32_t disk, std::int32_t index) {
        TDiskTools* live = link->load();
        return live && live->PartAssist.ClearFiles(n(disk), index < 0 ? kEfiPartitionIndex : index);
    };
    // kind: the time-out of the copy in milliseconds, as the callers give it.
    slots.CopyToPartition = [link, n](std::uint32_t disk, std::int32_t index, int kind,
                                      const std::string& fileName, const std::string& source) {
        TDiskTools* live = link->load();
        const std::uint32_t timeoutMs = kind > 0 ? static_cast<std::uint32_t>(kind) : kWaitInfinite;
        return live && live->PartAssist.CopyToPartition(n(disk), index < 0 ? kEfiPartitionIndex : index,
                                                        timeoutMs, fileName, source);
    };
    // PartAssist formats a volume by its drive letter, which may have gone to
    // another volume since the partitions were read: the same check as the
    // FORMAT path, so a letter that moved is never formatted.
    slots.FormatPartition = [link, &partitions](std::uint32_t disk, std::uint32_t index, TFileSystemType fs,
                                                const std::string& label) {
        TDiskTools* live = link->load();
        const TPartitionRef partition = partitions.Items(disk, index);
        if (!live || !partition || partition->Letter.empty() ||
            !partitions.LetterIsOn(partition->Letter, partition->Disk, partition->Offset))
            return false;
        return live->PartAssist.FormatVolume(partition->Letter, fs, label);
    };
}
