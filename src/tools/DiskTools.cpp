#include "tools/DiskTools.h"

#include "core/StopScope.h"
#include "platform/DiskIo.h"

TLayoutReader TDiskTools::LayoutReader(IDiskIo* io)
{
    if (!io)
        return {};
    return [io](std::uint32_t disk, TDriveLayout& layout) { return io->DriveLayout(disk, layout); };
}

bool TDiskTools::InitialiseDisk(int n)
{
    std::uint64_t areaBytes = 0;
    if (Fbinst.AreaSize(n, areaBytes) && !Fbinst.Wipe(n))
        return false;
    // A stopped info run reads as "no boot area": the task ends here instead.
    if (StopRequested())
        return false;
    return PartAssist.InitDisk(n);
}
