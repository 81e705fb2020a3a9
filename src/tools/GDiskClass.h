#pragma once

#include "core/Constants.h"

#include <cstdint>
#include <functional>
#include <string>

class TAppConfig;
class TProcessRunner;
struct TDriveLayout;

// Reads the partition table of a physical disk; false when it cannot be read.
using TLayoutReader = std::function<bool(std::uint32_t disk, TDriveLayout& layout)>;

// GDisk: wipes a stick and creates or deletes its partitions. It counts disks
// from 1 and partitions from 1 by their position on the disk; the operations
// take the physical disk number and the 0-based partition index and convert.
// Success is told by a marker word in the output; the exit code means nothing.
class TGDiskClass {
public:
    // readLayout may be empty: deletes then cannot be confirmed and fail.
    TGDiskClass(TProcessRunner& runner, TAppConfig& config, TLayoutReader readLayout);

    bool WipeDisk(int n);
    bool CreateEfi(int n, int sizeMiB);
    // sizeMiB 0: the whole free space.
    bool CreatePrimary(int n, int sizeMiB, TFileSystemType fs);
    // index: as the partition manager counts (PartitionsByPosition). The
    // tool says nothing defined about a delete, so the partition table read
    // afterwards decides: the partition that started where this one did
    // must be gone.
    bool DeletePartition(int n, int index);

    std::string ExePath;
    std::string LastError;

private:
    bool Available();
    bool RunJudged(const std::string& commandLine, const char* marker, const char* errorPrefix);

    TProcessRunner& runner_;
    TAppConfig& config_;
    TLayoutReader readLayout_;
};
