#pragma once

#include "disk/PartitionManager.h"

#include <cstdint>

class IFileSystem;

// Whether a stick's second partition is its EFI partition: a FAT partition of
// type 0x0B, 0x0C, 0x1B, 0x1C or 0xEF (or GPT's EFI system partition type),
// labelled "EFI" or holding the EFI
// marker (holdsMarker). A user's own second partition is none of these and is
// never cleared, deleted or written to.
bool IsStickEfiPartition(const TPartitionInfo& partition, bool holdsMarker);

// Where the marker lies on the EFI partition, below its root.
inline constexpr const char* kEfiMarkerPath = "EFI\\IEFI.EFI";

// A stick's partition 1 when it is the stick's EFI partition; none when there
// is no partition 1 or it is a user's own. files: where the marker is looked
// for (through the partition's letter); none: by the label alone.
TPartitionRef StickEfiPartition(TPartitionManager& partitions, IFileSystem* files, std::uint32_t disk);
