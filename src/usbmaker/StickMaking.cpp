/*
 * Assembles a stick maker for one work thread: a sizes source, a version marker, the boot-content
 * writer and the TUsbMaker pipeline that the interface calls forward to. The writer and the maker
 * both read sizes through lambdas over sizes_. Each call therefore asks the source afresh rather
 * than fixing the sizes at construction.
 */
#include "usbmaker/StickMaking.h"

#include "core/AppConfig.h"
#include "engine/WorkThread.h"
#include "platform/AppEnvironment.h"

namespace {

// The sizes of the branch the updater read last; none before it has read one.
TStickSizes BranchSizes(TWorkThread& worker)
{
    // Without an updater the sizes are value-initialised.
    IComponentUpdater* update = worker.Update();
    if (!update)
        return {};
    return {update->BranchUdSize(), update->BranchEfiSize()};
}

} // namespace

// sizes_ is declared before writer_ and maker_, so it exists before the lambdas capturing this can
// call it. A Sizes given in services replaces the updater's branch, and the default lambda keeps a
// reference to worker, which must outlive this object.
TStickMaking::TStickMaking(TWorkThread& worker, const TStickMakingServices& services)
    : sizes_(services.Sizes ? services.Sizes : [&worker] { return BranchSizes(worker); }),
      marker_(worker.Config().Environment(), services.Version, worker.Config().Channel)
{
    TAppConfig& config = worker.Config();
    // marker_ and sizes_ are reached through this, so the writer must not outlive the TStickMaking
    // that owns it.
    writer_ = std::make_unique<TBootContentWriter>(TBootContentServices{
        .Config = config,
        .Env = config.Environment(),
        .Disks = *worker.DiskManager(),
        .Partitions = *services.Partitions,
        .SevenZip = *worker.SevenZip(),
        .CustomDiy = *worker.CustomDiy(),
        .Oscdimg = *worker.Oscdimg(),
        .BcdEdit = *worker.BcdEdit(),
        .Volumes = *services.Volumes,
        .Marker = marker_,
        .EfiMiB = [this] { return static_cast<std::uint64_t>(sizes_().EfiMiB); }});
    TMakerServices maker;
    maker.Partitions = services.Partitions;
    maker.Writer = writer_.get();
    maker.System = worker.ToolServices().System;
    maker.Files = &config.Environment().Files();
    maker.Sizes = [this] { return sizes_(); };
    maker.Ask = services.Ask;
    maker.Pause = services.Pause;
    maker_ = std::make_unique<TUsbMaker>(maker);
}

std::function<std::unique_ptr<IStickMaker>(TWorkThread&)> StickMakingFactory(TStickMakingServices services)
{
    return [services](TWorkThread& worker) -> std::unique_ptr<IStickMaker> {
        // A missing tool set, disk manager, partition manager or volume view yields no maker.
        if (!worker.Tools() || !worker.DiskManager() || !services.Partitions || !services.Volumes)
            return nullptr;
        return std::make_unique<TStickMaking>(worker, services);
    };
}
