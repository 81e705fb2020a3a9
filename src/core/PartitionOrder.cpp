/*
 * Keeps the layout's real partitions and orders them by starting offset.
 */
#include "core/PartitionOrder.h"

#include <algorithm>

std::vector<TLayoutEntry> PartitionsByPosition(const TDriveLayout& layout)
{
    std::vector<TLayoutEntry> entries;
    for (const auto& e : layout.Entries) {
        const bool container = e.Style != kStyleGpt && (e.MbrType == 0x05 || e.MbrType == 0x0F);
        if (!container && e.Length != 0)
            entries.push_back(e);
    }
    // Stable sorting keeps layout order for entries with the same offset.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TLayoutEntry& a, const TLayoutEntry& b) { return a.Offset < b.Offset; });
    return entries;
}
