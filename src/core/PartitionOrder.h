#pragma once

#include "platform/DiskIo.h"

#include <vector>

// The partitions of a layout in the order the program numbers them (the
// 0-based index the partition manager and the partitioning tools share): by
// starting offset, the MBR's extended containers and empty entries left out.
std::vector<TLayoutEntry> PartitionsByPosition(const TDriveLayout& layout);
