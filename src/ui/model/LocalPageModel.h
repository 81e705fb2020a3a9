#pragma once

#include "ui/logic/LocalPresenter.h"

class TAppConfig;
class TDiskManager;
class TLocalPEManagerClass;
class TPartitionManager;
class TWorkThread;

// The local page's model over the running worker, the disk list, the
// configuration and the local-mode flags of the task file. Portable, so a
// native test can drive the page's presenter against a real worker.
class TLocalPageModel : public ILocalPageModel {
public:
    TLocalPageModel(TWorkThread& worker, TDiskManager& disks, TPartitionManager& partitions,
                    TAppConfig& config, TLocalPEManagerClass& flags);

    std::vector<TLocalVolume> Volumes() override;
    bool WindowsDriveHasSpace(std::uint64_t bytes) override;
    bool IsUefi() override;
    std::uint8_t WinPEVer() override;
    bool Installed() override;
    void SetInstalled(bool installed) override;
    bool TaskPending() override;
    void QueueInstall(const TLocalInstallRequest& request) override;
    void QueueRemove(const TLocalRemoveRequest& request) override;
    void QueueCustomise() override;

private:
    TWorkThread& worker_;
    TDiskManager& disks_;
    TPartitionManager& partitions_;
    TAppConfig& config_;
    TLocalPEManagerClass& flags_;
};
