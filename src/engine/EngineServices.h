#pragma once

#include "engine/LocalRequests.h"
#include "engine/MakeSettings.h"
#include "net/ComponentUpdater.h"
#include "tools/DiskTools.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class IPower;
class IProcessLauncher;
class IProgramStarter;
class IServiceManager;
class IVirtDisk;
class IVolumeFiles;
class IWimgapi;
class TAppConfig;
class TDiskManager;
class TEvent;
class TLocalPEManagerClass;
class IUiDispatcher;
class TTaskThread;
class TWorkThread;
class TXunleiClass;

// The system's view of the network: its connected state, and the network list
// manager where the system has one.
class INetworkStatus {
public:
    virtual ~INetworkStatus() = default;
    virtual bool SystemConnected() = 0;
    virtual bool HasNetworkList() = 0;
    // false when the manager failed to answer.
    virtual bool NetworkListState(bool& connected, bool& internet) = 0;
};

// Probes the update server in the background and reports the verdict once,
// on its own thread.
class IConnectivityChecker {
public:
    virtual ~IConnectivityChecker() = default;
    virtual bool Idle() = 0;
    virtual void Start(const std::string& url, std::function<void(bool reachable)> done) = 0;
};

// The disk refresh of kind 0: re-enumerate the disks and, when the list
// changed, re-read their partitions; true when the list changed.
class IDiskRefresh {
public:
    virtual ~IDiskRefresh() = default;
    virtual bool Refresh() = 0;
};

// The stick maker: the handler of kinds 3 (make) and 4 (upgrade write), and
// the retry decision after a make.
class IStickMaker {
public:
    virtual ~IStickMaker() = default;
    // On the task's thread; the task reports its completion when this returns.
    virtual void Run(TTaskThread& task) = 0;
    // On the user-interface thread when a make has ended: the settings of the
    // next attempt of the job; false when the job ends here.
    virtual bool NextAttempt(const TTaskThread& ended, TMakeSettings& next) = 0;
    // Kind 10 on the task's thread: asks whether and how to upgrade the stick,
    // and queues the upgrade write when the user agrees (task.ResultFlag).
    virtual void ConfirmUpgrade(TTaskThread& task) = 0;
    // Kind 2 on the task's thread: the whole stick back as one FAT32
    // partition; false when it ended early, with LastError saying why.
    virtual bool RestoreSpace(TTaskThread& task) = 0;
};

// What the imaging adapters need beyond the tools' services. With Launcher,
// Services, VolumeFiles and VirtDisk given (and the tools' services), the
// worker owns wimlib, DISM and the ISO mounter; the image-list reader always.
struct TImagingServices {
    IProcessLauncher* Launcher = nullptr;
    IServiceManager* Services = nullptr;
    IVolumeFiles* VolumeFiles = nullptr;
    IVirtDisk* VirtDisk = nullptr;
    // The bound wimgapi.dll; none: nothing is mounted.
    IWimgapi* Wimgapi = nullptr;
    std::string WimgapiPath;

    bool Complete() const { return Launcher && Services && VolumeFiles && VirtDisk; }
};

// Everything the worker reaches outside itself. Ui is required; a missing
// service leaves the kinds that need it unavailable.
struct TWorkServices {
    IUiDispatcher* Ui = nullptr;
    TAppConfig* Config = nullptr; // the global AppConfig when empty
    IComponentUpdater* Update = nullptr;
    // The download engine's adapter, whose events the worker takes over; none:
    // nothing is ever downloaded.
    TXunleiClass* Downloads = nullptr;
    INetworkStatus* Network = nullptr;
    IConnectivityChecker* Checker = nullptr;
    IDiskRefresh* Disks = nullptr;
    // The disk manager: the disk tasks wait for their disk through it, and
    // when Disks is empty it also serves the refresh.
    TDiskManager* DiskManager = nullptr;
    // What the partitioning tools need; the worker owns the tools themselves
    // when all of it is given.
    TToolServices Tools;
    // The test boot's emulator, with Tools' files and extractor: how it is
    // started and the available physical memory in bytes. Kind 7 needs both.
    IProgramStarter* Programs = nullptr;
    std::function<std::uint64_t()> AvailableMemory;
    // Kinds 2, 3, 4 and 10; none: they are never queued. NewMaker, when Maker is
    // empty, builds one over the worker's own tools; the worker owns it.
    IStickMaker* Maker = nullptr;
    std::function<std::unique_ptr<IStickMaker>(TWorkThread&)> NewMaker;
    // Kinds 5 and 6 and the local boot state of kind 0; none: 5 and 6 are
    // never queued. NewLocalMode, when LocalMode is empty, builds one over the
    // worker's own tools; the worker owns it.
    ILocalMode* LocalMode = nullptr;
    std::function<std::unique_ptr<ILocalMode>(TWorkThread&)> NewLocalMode;
    // The PE task file's flags: the first disk refresh sets its Install flag
    // when local mode is found in the boot configuration. None: left alone.
    TLocalPEManagerClass* LocalPE = nullptr;
    TImagingServices Imaging;
    // Keeps the system awake while a task that writes is queued or running;
    // asked on the worker's own thread only. None: the system may sleep.
    IPower* Power = nullptr;
    // Milliseconds of a free-running clock; a steady clock when empty.
    std::function<std::uint32_t()> Ticks;
};
