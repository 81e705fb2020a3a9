/*
 * Answers the USB page's presenter from the disk and partition managers, the configuration and the
 * running worker, and turns its requests into worker tasks. Disks builds one entry per disk, with
 * the letters that DiskLetters finds for it. Each Queue method hands the worker a pointer from
 * Record, a copy of the disk's record that stays valid after the disk list is rebuilt, or null for
 * a disk that has gone.
 */
#include "ui/model/UsbPageModel.h"

#include "base/PathText.h"
#include "core/AppConfig.h"
#include "core/WindowsFacts.h"
#include "disk/PartitionManager.h"
#include "engine/WorkThread.h"
#include "net/UsageCode.h"
#include "platform/AppEnvironment.h"

TUsbPageModel::TUsbPageModel(TWorkThread& worker, TDiskManager& disks, TPartitionManager& partitions,
                             TAppConfig& config)
    : worker_(worker), disks_(disks), partitions_(partitions), config_(config)
{
}

std::vector<TUsbDisk> TUsbPageModel::Disks()
{
    std::vector<TUsbDisk> result;
    for (const TDiskInfo& disk : disks_.Snapshot())
        result.push_back({disk.Number, disk.Name, disk.DiskType, disk.Size, DiskLetters(disk.Number)});
    return result;
}

bool TUsbPageModel::WindowsDriveHasSpace(std::uint64_t bytes)
{
    return disks_.WindowsDriveHasSpace(bytes);
}

bool TUsbPageModel::InUse(std::uint32_t disk)
{
    return disks_.InUse(disk);
}

std::vector<std::string> TUsbPageModel::DiskLetters(std::uint32_t disk)
{
    std::vector<std::string> letters;
    // Partitions without a letter are skipped, so a disk with only hidden partitions yields an
    // empty list.
    for (const TPartitionRef& partition : partitions_.DiskItems(disk)) {
        // A letter this program lent for a while is not the disk's own.
        if (!partition->Letter.empty() && !partition->TempLetter)
            letters.push_back(partition->Letter);
    }
    return letters;
}

std::string TUsbPageModel::ProgramDrive()
{
    // The drive part of the executable's path, for example "C:" for a program in C:\Tools.
    return ExtractFileDrive(config_.Environment().ExePath());
}

std::uint8_t TUsbPageModel::CheckCapacity(std::uint32_t disk)
{
    // Without an updater there is no branch to size for.
    IComponentUpdater* update = worker_.Update();
    // Without an updater both branch sizes go in as 0.
    return disks_.CheckCapacity(disk, 3, update ? update->BranchUdSize() : 0,
                                update ? update->BranchEfiSize() : 0);
}

bool TUsbPageModel::ExFatSupported(std::string& message)
{
    ISystemInfo* system = worker_.ToolServices().System;
    // Nothing to ask the system: let the format itself decide.
    if (!system)
        return true;
    return ::ExFatSupported(*system, config_.Environment().Files(), message);
}

std::string TUsbPageModel::NewJobCode()
{
    return ::NewCode();
}

std::uint8_t TUsbPageModel::DefaultScheme()
{
    return config_.DefaultLayoutScheme;
}

const TDiskInfo* TUsbPageModel::Record(std::uint32_t disk)
{
    // Each call appends a fresh copy, so copies made for earlier tasks accumulate for the model's
    // lifetime; a deque's push_back leaves the elements already stored in place, so their
    // addresses stay valid.
    const std::optional<TDiskInfo> info = disks_.Items(disk);
    if (!info)
        return nullptr;
    records_.push_back(*info);
    return &records_.back();
}

void TUsbPageModel::QueueMake(std::uint32_t disk, const TMakeSettings& settings, const std::string& jobCode,
                              std::uint8_t fileSystem)
{
    // When the disk has left the list, the worker receives null.
    worker_.QueueMakeBootDisk(Record(disk), settings, jobCode, fileSystem);
}

void TUsbPageModel::QueueUpgrade(std::uint32_t disk, const std::string& caption)
{
    worker_.QueueUpgrade(Record(disk), caption);
}

void TUsbPageModel::QueueRestoreSpace(std::uint32_t disk)
{
    worker_.QueueRestoreSpace(Record(disk));
}

void TUsbPageModel::QueueTestBoot(std::uint32_t disk, std::uint8_t firmware)
{
    worker_.QueueTestBoot(Record(disk), firmware);
}

void TUsbPageModel::QueueCustomise()
{
    worker_.QueueCustomise();
}
