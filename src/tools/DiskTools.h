#pragma once

#include "tools/BooticeClass.h"
#include "tools/FbinstClass.h"
#include "tools/GDiskClass.h"
#include "tools/PartAssistClass.h"

#include <atomic>
#include <memory>

class IAppEnvironment;
class IArchiveExtractor;
class IDiskIo;
class IFsRedirection;
class IRegistry;
class ISystemInfo;
class TDiskManager;
class TAppConfig;
class TProcessRunner;

// What the partitioning tools need of the system, handed to them explicitly.
struct TToolServices {
    TProcessRunner* Runner = nullptr;
    IAppEnvironment* Files = nullptr;
    ISystemInfo* System = nullptr;
    // May be empty: PartAssist then cannot run.
    IArchiveExtractor* Archive = nullptr;
    // The partition tables, read to confirm GDisk's deletes; may be empty:
    // those deletes then fail.
    IDiskIo* DiskIo = nullptr;
    // For the BCD adapter: the registry (a loaded store, Windows PE), the
    // redirection switch around the system's bcdedit (may be empty on a
    // 64-bit build), and the disk manager whose boot disk it marks (may be
    // empty: no disk is marked then).
    IRegistry* Registry = nullptr;
    IFsRedirection* Redirection = nullptr;
    TDiskManager* DiskManager = nullptr;

    bool Complete() const { return Runner && Files && System; }
};

// The four partitioning adapters, one instance each, owned by the worker.
struct TDiskTools {
    // Reaches the tools while they exist and holds null once they are gone,
    // for callers that may outlive them (the disk manager's slots outlive the
    // worker that owns the tools).
    using TLink = std::shared_ptr<const std::atomic<TDiskTools*>>;

    TDiskTools(TAppConfig& config, const TToolServices& services)
        : Fbinst(*services.Runner, config), GDisk(*services.Runner, config, LayoutReader(services.DiskIo)),
          Bootice(*services.Runner, config),
          PartAssist(*services.Runner, config, *services.Files, *services.System, services.Archive)
    {
    }
    ~TDiskTools() { link_->store(nullptr); }
    TDiskTools(const TDiskTools&) = delete;
    TDiskTools& operator=(const TDiskTools&) = delete;

    TLink Link() const { return link_; }

    // The partition tables through io; empty without one.
    static TLayoutReader LayoutReader(IDiskIo* io);

    // Gives a stick back as a plain disk: wipes the boot area when the disk
    // has one (a disk without one counts as wiped), then lets PartAssist
    // initialise the disk.
    bool InitialiseDisk(int n);

    TFbinstClass Fbinst;
    TGDiskClass GDisk;
    TBooticeClass Bootice;
    TPartAssistClass PartAssist;

private:
    std::shared_ptr<std::atomic<TDiskTools*>> link_ = std::make_shared<std::atomic<TDiskTools*>>(this);
};
