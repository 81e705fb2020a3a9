#pragma once

#include "disk/PartitionManager.h"

// Whether a stick's second partition is its EFI partition: a FAT partition of
// type 0x0B, 0x0C, 0x1B, 0x1C or 0xEF, labelled "EFI" or holding the EFI
// marker (holdsMarker). A user's own second partition is none of these and is
// never cleared, deleted or written to.
bool IsStickEfiPartition(const TPartitionInfo& partition, bool holdsMarker);

// Where the marker lies on the EFI partition, below its root.
inline constexpr const char* kEfiMarkerPath = "EFI\\IEFI.EFI";
