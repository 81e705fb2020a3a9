#include "tools/DiskTools.h"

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
    return PartAssist.InitDisk(n);
}
