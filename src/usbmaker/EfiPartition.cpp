/*
 * Decides whether a stick's second partition is the stick's own EFI partition. The partition must
 * have the right GPT or MBR type and a FAT file system, or no file system at all. It must then
 * carry the label "EFI" or hold the marker file, which is looked up through its drive letter.
 */
#include "usbmaker/EfiPartition.h"

#include "base/Text.h"
#include "platform/FileSystem.h"

bool IsStickEfiPartition(const TPartitionInfo& partition, bool holdsMarker)
{
    const TLayoutEntry& entry = partition.LayoutEntry;
    if (entry.Style == kStyleGpt) {
        if (!SameText(entry.GptType, GptTypes::EfiSystem))
            return false;
    } else if (entry.Style != kStyleMbr) {
        return false;
    } else {
        switch (entry.MbrType) {
        case 0x0B:
        case 0x0C:
        case 0x1B:
        case 0x1C:
        case 0xEF:
            break;
        default:
            return false;
        }
    }
    // A hidden partition has no mounted volume to name its file system.
    const std::string& fs = partition.FileSystem;
    // An empty file system name passes; any other must begin with "FAT" in any case, so FAT16 and
    // FAT32 pass and NTFS is refused.
    if (!fs.empty() && !SameText(std::string_view(fs).substr(0, 3), "FAT"))
        return false;
    return holdsMarker || SameText(TrimView(partition.VolumeLabel), "EFI");
}

TPartitionRef StickEfiPartition(TPartitionManager& partitions, IFileSystem* files, std::uint32_t disk)
{
    // Index 1 is the second partition, so a disk with fewer than two partitions has none to judge.
    const TPartitionRef second = partitions.Count(disk) >= 2 ? partitions.Items(disk, 1) : nullptr;
    if (!second)
        return nullptr;
    // With no file view or no letter the marker counts as absent, and the label alone decides.
    const bool marker =
        files && !second->Letter.empty() && files->FileExists(second->Letter + "\\" + kEfiMarkerPath);
    return IsStickEfiPartition(*second, marker) ? second : nullptr;
}
