#pragma once

#include "platform/Drives.h"

class TWinDrives : public IDrives {
public:
    std::vector<std::string> LogicalDrives() override;
    bool DriveReady(const std::string& drive) override;
    bool IsFixed(const std::string& drive) override;
    bool FreeSpace(const std::string& drive, uint64_t& available, uint64_t& total, uint64_t& totalFree) override;
    bool IsWritable(const std::string& folder) override;
    std::string WindowsDir() override;
};

// The drive roots ("C:\") in the system's order.
std::vector<std::string> LogicalDrives();
// The drive's size can be read; no "insert a disk" dialog appears meanwhile.
bool DriveReady(const std::string& drive);
bool FreeSpace(const std::string& drive, uint64_t& available, uint64_t& total, uint64_t& totalFree);
