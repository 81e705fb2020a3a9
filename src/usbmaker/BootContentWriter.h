#pragma once

#include "usbmaker/BootContent.h"

#include <cstdint>
#include <functional>
#include <string>

class IAppEnvironment;
class IVolumeFiles;
class TAppConfig;
class TBCDEditClass;
class TCustomDiyClass;
class TDiskManager;
class TOscdimgClass;
class TPartitionManager;
class TSevenZipClass;
class TVersionMarker;
struct TPartitionInfo;

// What the boot-content write works with; all outlive the writer.
struct TBootContentServices {
    TAppConfig& Config;
    IAppEnvironment& Env;
    TDiskManager& Disks;
    TPartitionManager& Partitions;
    TSevenZipClass& SevenZip;
    TCustomDiyClass& CustomDiy;
    TOscdimgClass& Oscdimg;
    TBCDEditClass& BcdEdit;
    IVolumeFiles& Volumes;
    TVersionMarker& Marker;
    // The EFI partition size of the current branch, in MiB.
    std::function<std::uint64_t()> EfiMiB;
};

// Writes what a finished stick carries once its partitions exist: the UD area
// (menu, staged boot files, one ISO per PE image, the extra tools image, the
// version mark), the EFI partition (UEFI files, stores, PE images, marker) and
// the data partition's folders.
class TBootContentWriter : public IBootContentWriter {
public:
    explicit TBootContentWriter(TBootContentServices services) : s_(services) {}

    bool Write(TTaskThread& task) override;

    bool WriteUd(TTaskThread& task);
    // The size of the stick's EFI partition; 0 when partition 1 is not one.
    std::uint64_t EfiPartitionBytes(std::uint32_t disk);
    bool WriteEfi(TTaskThread& task);
    // false: the step failed with task.LastError set (and Failed).
    bool FinishDataPartition(TTaskThread& task);

private:
    enum class TExtracted { Yes, Absent, Broken };
    // Absent: the archive is missing, which leaves its steps out. Broken: it
    // is there but failed its check or its extraction; task.LastError says so.
    TExtracted Extract(TTaskThread& task, const char* archive, bool (TSevenZipClass::*extract)());
    // Fails the EFI write with message; error: the thread's last error right
    // after the failed copy (258: the tool ran out of time).
    bool FailEfi(TTaskThread& task, const char* message, std::uint32_t error);
    bool BuildGenericUefiStore(const std::string& store, bool bits64);
    // Moves everything in from into to (files replace files, folders merge)
    // and removes the folders it emptied.
    void MergeFolder(const std::string& from, const std::string& to);
    // The icon and readme of one folder of the data partition.
    void DressFolder(const std::string& folder, const std::string& icon, const std::string& readme);
    void LayOutDataFolders(const std::string& root);

    TBootContentServices s_;
};

// The thirteen category folders of "我的工具".
extern const char* const kToolCategories[13];
