#include "core/DriveChoice.h"

#include "base/PathText.h"
#include "platform/Drives.h"

#include <algorithm>
#include <cstdint>
#include <vector>

std::string FirstFreeDriveLetter(IDrives& drives)
{
    const std::vector<std::string> present = drives.LogicalDrives();
    for (char letter = 'C'; letter <= 'Z'; ++letter) {
        const auto it = std::find_if(present.begin(), present.end(),
                                     [&](const std::string& root) { return DriveIndex(root) == letter - 'A'; });
        if (it == present.end() || !drives.DriveReady(*it))
            return std::string(1, letter) + ":";
    }
    return {};
}

std::string BestDataDrive(IDrives& drives)
{
    const std::vector<std::string> roots = drives.LogicalDrives();
    const int windowsDrive = DriveIndex(drives.WindowsDir());
    for (bool withWindowsDrive : {false, true}) {
        std::string best;
        uint64_t bestAvailable = 0;
        for (const std::string& root : roots) {
            if (!withWindowsDrive && windowsDrive >= 0 && DriveIndex(root) == windowsDrive)
                continue;
            uint64_t available = 0, total = 0, totalFree = 0;
            if (!drives.DriveReady(root) || !drives.IsFixed(root) ||
                !drives.FreeSpace(root, available, total, totalFree) || !drives.IsWritable(root))
                continue;
            if (best.empty() || available > bestAvailable) {
                best = root;
                bestAvailable = available;
            }
        }
        if (!best.empty())
            return best;
    }
    return {};
}
