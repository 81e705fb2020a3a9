#pragma once

#include "net/VersionMarker.h"
#include "usbmaker/BootContentWriter.h"
#include "usbmaker/UsbMaker.h"

#include <functional>
#include <memory>
#include <string>

class IVolumeFiles;
class TWorkThread;

// What the program gives the stick maker beside the worker's own tools.
struct TStickMakingServices {
    TPartitionManager* Partitions = nullptr;
    IVolumeFiles* Volumes = nullptr;
    // The program's four-part file version, for the version mark on a stick.
    std::string Version;
    // The jobs' questions and notices (see TMakerServices).
    std::function<TStickAnswer(const TStickQuestion& question)> Ask;
    // Test seams: the retry pause, and the sizes when not the updater's branch.
    std::function<void(std::uint32_t ms)> Pause;
    std::function<TStickSizes()> Sizes;
};

// Kinds 3 and 4 as the program runs them: the pipeline with the boot-content
// write over the worker's tools, sized by the updater's current branch.
class TStickMaking : public IStickMaker {
public:
    TStickMaking(TWorkThread& worker, const TStickMakingServices& services);

    void Run(TTaskThread& task) override { maker_->Run(task); }
    bool NextAttempt(const TTaskThread& ended, TMakeSettings& next) override
    {
        return maker_->NextAttempt(ended, next);
    }
    void ConfirmUpgrade(TTaskThread& task) override { maker_->ConfirmUpgrade(task); }
    bool RestoreSpace(TTaskThread& task) override { return maker_->RestoreSpace(task); }
    TUsbMaker& Maker() { return *maker_; }

private:
    std::function<TStickSizes()> sizes_;
    TVersionMarker marker_;
    std::unique_ptr<TBootContentWriter> writer_;
    std::unique_ptr<TUsbMaker> maker_;
};

// The worker's factory for it; null (kinds 3 and 4 never queued) when the
// worker has no tools.
std::function<std::unique_ptr<IStickMaker>(TWorkThread&)> StickMakingFactory(TStickMakingServices services);
