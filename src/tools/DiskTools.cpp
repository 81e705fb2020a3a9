#include "tools/DiskTools.h"

bool TDiskTools::InitialiseDisk(int n)
{
    std::uint64_t areaBytes = 0;
    if (Fbinst.AreaSize(n, areaBytes) && !Fbinst.Wipe(n))
        return false;
    return PartAssist.InitDisk(n);
}
