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

    slots.InitialiseDisk = [&tools, n](std::uint32_t disk) { return tools.InitialiseDisk(n(disk)); };
    slots.CreateBootArea = [&tools, n](std::uint32_t disk, bool zip, bool force, bool chs,
                                       std::uint32_t extendedMiB) {
        return tools.Fbinst.Format(n(disk), zip, force, chs, extendedMiB);
    };
    slots.BootAreaSize = [&tools, n](std::uint32_t disk, std::uint64_t& bytes) {
        return tools.Fbinst.AreaSize(n(disk), bytes);
    };
    slots.AddFile = [&tools, n](std::uint32_t disk, const std::string& file, bool extended,
                                const std::string& name) {
        return tools.Fbinst.AddFile(n(disk), file, extended, name);
    };
    slots.AddMenu = [&tools, n](std::uint32_t disk, const std::string& menu) {
        return tools.Fbinst.AddMenu(n(disk), menu);
    };
    slots.ClearBootArea = [&tools, n](std::uint32_t disk) { return tools.Fbinst.Clear(n(disk)); };
    slots.CreateEfiPartition = [&tools, n](std::uint32_t disk) {
        return tools.PartAssist.CreateEfi(n(disk));
    };
    slots.ResizePartition = [&tools, n](std::uint32_t disk, std::uint32_t index, const std::string& side,
                                        std::int64_t mib) {
        TResizeSide resizeSide = rsRight;
        if (!SideOf(side, resizeSide) || mib < INT32_MIN || mib > INT32_MAX)
            return false;
        return tools.PartAssist.Resize(n(disk), static_cast<int>(index), resizeSide, static_cast<int>(mib));
    };
    slots.DeletePartition = [&tools, n](std::uint32_t disk, std::uint32_t index) {
        return tools.PartAssist.DeletePartition(n(disk), static_cast<int>(index));
    };
    slots.ClearPartition = [&tools, n](std::uint32_t disk, std::int32_t index) {
        return tools.PartAssist.ClearFiles(n(disk), index < 0 ? kEfiPartitionIndex : index);
    };
    // kind: the time-out of the copy in milliseconds, as the callers give it.
    slots.CopyToPartition = [&tools, n](std::uint32_t disk, std::int32_t index, int kind,
                                        const std::string& fileName, const std::string& source) {
        const std::uint32_t timeoutMs = kind > 0 ? static_cast<std::uint32_t>(kind) : kWaitInfinite;
        return tools.PartAssist.CopyToPartition(n(disk), index < 0 ? kEfiPartitionIndex : index, timeoutMs,
                                                fileName, source);
    };
    // PartAssist formats a volume by its drive letter, which may have gone to
    // another volume since the partitions were read: the same check as the
    // FORMAT path, so a letter that moved is never formatted.
    slots.FormatPartition = [&tools, &partitions](std::uint32_t disk, std::uint32_t index, TFileSystemType fs,
                                                  const std::string& label) {
        const TPartitionRef partition = partitions.Items(disk, index);
        if (!partition || partition->Letter.empty() ||
            !partitions.LetterIsOn(partition->Letter, partition->Disk, partition->Offset))
            return false;
        return tools.PartAssist.FormatVolume(partition->Letter, fs, label);
    };
}
