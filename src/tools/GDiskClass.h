#pragma once

#include "core/Constants.h"

#include <cstdint>
#include <string>

class TAppConfig;
class TProcessRunner;

// GDisk: wipes a stick and creates or deletes its partitions. It counts disks
// from 1 and partitions from 1; the operations take the physical disk number
// and the 0-based partition index and convert. Success is told by a marker
// word in the output; the exit code means nothing.
class TGDiskClass {
public:
    TGDiskClass(TProcessRunner& runner, TAppConfig& config);

    bool WipeDisk(int n);
    bool CreateEfi(int n, int sizeMiB);
    // sizeMiB 0: the whole free space.
    bool CreatePrimary(int n, int sizeMiB, TFileSystemType fs);
    // Succeeds whenever the tool is available: its outcome is read from the
    // partition table afterwards.
    bool DeletePartition(int n, int index);

    std::string ExePath;
    std::string LastError;

private:
    bool Available();
    bool RunJudged(const std::string& commandLine, const char* marker, const char* errorPrefix);

    TProcessRunner& runner_;
    TAppConfig& config_;
};
