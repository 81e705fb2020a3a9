#pragma once

#include "tools/BooticeClass.h"
#include "tools/FbinstClass.h"
#include "tools/GDiskClass.h"
#include "tools/PartAssistClass.h"

class IAppEnvironment;
class IArchiveExtractor;
class ISystemInfo;
class TAppConfig;
class TProcessRunner;

// What the partitioning tools need of the system, handed to them explicitly.
struct TToolServices {
    TProcessRunner* Runner = nullptr;
    IAppEnvironment* Files = nullptr;
    ISystemInfo* System = nullptr;
    // May be empty: PartAssist then cannot run.
    IArchiveExtractor* Archive = nullptr;

    bool Complete() const { return Runner && Files && System; }
};

// The four partitioning adapters, one instance each, owned by the worker.
struct TDiskTools {
    TDiskTools(TAppConfig& config, const TToolServices& services)
        : Fbinst(*services.Runner, config), GDisk(*services.Runner, config),
          Bootice(*services.Runner, config),
          PartAssist(*services.Runner, config, *services.Files, *services.System, services.Archive)
    {
    }

    // Gives a stick back as a plain disk: wipes the boot area when the disk
    // has one (a disk without one counts as wiped), then lets PartAssist
    // initialise the disk.
    bool InitialiseDisk(int n);

    TFbinstClass Fbinst;
    TGDiskClass GDisk;
    TBooticeClass Bootice;
    TPartAssistClass PartAssist;
};
