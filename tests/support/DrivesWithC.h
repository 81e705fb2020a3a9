/*
 * Only readiness and fixedness are answered for C itself. Free space, writability and the Windows
 * folder for C still come from the wrapped object.
 */
#pragma once

#include "platform/Drives.h"

#include <string>
#include <vector>

// The machine's own system drive C: (the application environment's) listed
// first beside the virtual disks' drives, so no temporary letter takes C:.
class TDrivesWithC : public IDrives {
public:
    // Holds a reference, so the wrapped drives must outlive this object.
    explicit TDrivesWithC(IDrives& disks) : disks_(disks) {}
    std::vector<std::string> LogicalDrives() override
    {
        std::vector<std::string> drives{"C:\\"};
        for (const auto& drive : disks_.LogicalDrives())
            drives.push_back(drive);
        return drives;
    }
    bool DriveReady(const std::string& drive) override { return System(drive) || disks_.DriveReady(drive); }
    bool IsFixed(const std::string& drive) override { return System(drive) || disks_.IsFixed(drive); }
    bool FreeSpace(const std::string& drive, uint64_t& available, uint64_t& total,
                   uint64_t& totalFree) override
    {
        return disks_.FreeSpace(drive, available, total, totalFree);
    }
    bool IsWritable(const std::string& folder) override { return disks_.IsWritable(folder); }
    std::string WindowsDir() override { return disks_.WindowsDir(); }

private:
    // Only the first character is tested, so "C:", "c:\\" and "C:\\x" all count, and an empty
    // string never does.
    static bool System(const std::string& drive)
    {
        return !drive.empty() && (drive[0] == 'C' || drive[0] == 'c');
    }
    IDrives& disks_;
};
