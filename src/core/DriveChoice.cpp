/*
 * Picks a data drive in two passes over the listed drives: the first leaves out the Windows drive
 * and the second allows it.
 */
#include "core/DriveChoice.h"

#include "base/PathText.h"
#include "platform/Drives.h"

#include <cstdint>
#include <vector>

std::string BestDataDrive(IDrives& drives)
{
    const std::vector<std::string> roots = drives.LogicalDrives();
    const int windowsDrive = DriveIndex(drives.WindowsDir());
    for (bool withWindowsDrive : {false, true}) {
        std::string best;
        uint64_t bestAvailable = 0;
        for (const std::string& root : roots) {
            // When the Windows folder yields no drive index (negative), the first pass excludes
            // nothing.
            if (!withWindowsDrive && windowsDrive >= 0 && DriveIndex(root) == windowsDrive)
                continue;
            uint64_t available = 0, total = 0, totalFree = 0;
            if (!drives.DriveReady(root) || !drives.IsFixed(root) ||
                !drives.FreeSpace(root, available, total, totalFree) || !drives.IsWritable(root))
                continue;
            // Ties keep the earlier drive: D: and E: with equal space give D:.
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
