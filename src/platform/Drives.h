#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Drive roots are in the "C:\" form.
class IDrives {
public:
    virtual ~IDrives() = default;

    virtual std::vector<std::string> LogicalDrives() = 0;
    virtual bool DriveReady(const std::string& drive) = 0;
    virtual bool IsFixed(const std::string& drive) = 0;
    // out: bytes available to the caller, total and free; all 0 on failure.
    virtual bool FreeSpace(const std::string& drive, uint64_t& available, uint64_t& total,
                           uint64_t& totalFree) = 0;
    virtual bool IsWritable(const std::string& folder) = 0;
    virtual std::string WindowsDir() = 0;
};
