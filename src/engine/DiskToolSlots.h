#pragma once

class TDiskManager;
class TPartitionManager;
struct TDiskTools;

// Fills the disk manager's delegated operations with the partitioning tool
// adapters; the one place where the disk layer meets the tools. Once the
// tools are gone the slots answer false; the partition manager must outlive
// the disk manager's use of the slots.
void ConnectDiskTools(TDiskManager& disks, TPartitionManager& partitions, TDiskTools& tools);
