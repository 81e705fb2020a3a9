#pragma once

#include "disk/DiskManager.h"
#include "ui/logic/UsbPagePresenter.h"

#include <deque>
#include <mutex>
#include <vector>

class TAppConfig;
class TPartitionManager;
class TWorkThread;

// The USB page's model over the running worker, the disk list and the
// configuration. Portable, so a native test can drive the page's presenter
// against a real worker.
class TUsbPageModel : public IUsbPageModel {
public:
    TUsbPageModel(TWorkThread& worker, TDiskManager& disks, TPartitionManager& partitions,
                  TAppConfig& config);

    std::vector<TUsbDisk> Disks() override;
    bool WindowsDriveHasSpace(std::uint64_t bytes) override;
    bool InUse(std::uint32_t disk) override;
    std::vector<std::string> DiskLetters(std::uint32_t disk) override;
    std::string ProgramDrive() override;
    std::uint8_t CheckCapacity(std::uint32_t disk) override;
    bool ExFatSupported(std::string& message) override;
    std::string NewJobCode() override;
    std::uint8_t DefaultScheme() override;
    void QueueMake(std::uint32_t disk, const TMakeSettings& settings, const std::string& jobCode,
                   std::uint8_t fileSystem) override;
    void QueueUpgrade(std::uint32_t disk, const std::string& caption) override;
    void QueueRestoreSpace(std::uint32_t disk) override;
    void QueueTestBoot(std::uint32_t disk, std::uint8_t firmware) override;
    void QueueCustomise() override;

private:
    // A record of the disk that lives as long as the model: a queued task
    // holds on to it after the list has moved on. Null for a disk gone from the list.
    const TDiskInfo* Record(std::uint32_t disk);

    TWorkThread& worker_;
    TDiskManager& disks_;
    TPartitionManager& partitions_;
    TAppConfig& config_;
    std::deque<TDiskInfo> records_; // a deque keeps its elements in place as it grows
};
