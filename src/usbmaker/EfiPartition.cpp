#include "usbmaker/EfiPartition.h"

#include "base/Text.h"

bool IsStickEfiPartition(const TPartitionInfo& partition, bool holdsMarker)
{
    if (partition.LayoutEntry.Style != kStyleMbr)
        return false;
    switch (partition.LayoutEntry.MbrType) {
    case 0x0B:
    case 0x0C:
    case 0x1B:
    case 0x1C:
    case 0xEF:
        break;
    default:
        return false;
    }
    // A hidden partition has no mounted volume to name its file system.
    const std::string& fs = partition.FileSystem;
    if (!fs.empty() && !SameText(std::string_view(fs).substr(0, 3), "FAT"))
        return false;
    return holdsMarker || SameText(TrimView(partition.VolumeLabel), "EFI");
}
