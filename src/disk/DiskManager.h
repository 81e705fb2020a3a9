#pragma once

#include "core/Constants.h"
#include "core/HashListEx.h"
#include "disk/DeviceDescriptor.h"
#include "disk/PartitionManager.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class IDiskIo;
class IDrives;
class IShellFiles;
class ISystemInfo;

// One physical disk.
struct TDiskInfo {
    std::uint32_t Number = 0;  // N of "\\.\PhysicalDriveN"
    std::string Name;          // vendor and product
    std::uint8_t DiskType = 1; // 1 fixed, 2 removable or USB
    std::uint64_t Size = 0;
    bool SystemDisk = false;             // the boot manager's partition lies here
    std::uint32_t BootStyle = kStyleRaw; // style of that partition; raw = none found
};

// What one probe of a disk found: its descriptor's texts and bus type, and its geometry.
struct TProbedDisk : TDeviceDescriptor {
    std::uint32_t Number = 0;
    std::string Media = "Unknown"; // "fixed", "removable" or "Unknown"
    bool Removable = false;
    std::uint64_t Size = 0;
};

// The operations served by the tool adapters; the worker fills them.
struct TDiskOperations {
    std::function<bool(std::uint32_t disk)> InitialiseDisk;
    std::function<bool(std::uint32_t disk, bool zip, bool force, bool chs, std::uint32_t extendedMiB)>
        CreateBootArea;
    std::function<bool(std::uint32_t disk, std::uint64_t& bytes)> BootAreaSize;
    std::function<bool(std::uint32_t disk, const std::string& file, bool extended, const std::string& name)>
        AddFile;
    std::function<bool(std::uint32_t disk, const std::string& menu)> AddMenu;
    std::function<bool(std::uint32_t disk)> ClearBootArea;
    std::function<bool(std::uint32_t disk)> CreateEfiPartition;
    // side: "left" or "right"; mib: the change in MiB (negative shrinks, 0 fills the free space).
    std::function<bool(std::uint32_t disk, std::uint32_t index, const std::string& side, std::int64_t mib)>
        ResizePartition;
    std::function<bool(std::uint32_t disk, std::uint32_t index)> DeletePartition;
    // The partition tool's own ways, used when the letter route fails.
    std::function<bool(std::uint32_t disk, std::int32_t index)> ClearPartition;
    std::function<bool(std::uint32_t disk, std::int32_t index, int kind, const std::string& fileName,
                       const std::string& source)>
        CopyToPartition;
    std::function<bool(std::uint32_t disk, std::uint32_t index, TFileSystemType fileSystem,
                       const std::string& label)>
        FormatPartition;
};

// The machine's physical disks and the questions asked about them.
//
// A refresh builds the new list aside and swaps it in under the list lock;
// refreshes themselves are serialised, so a second one waits for the first.
// Readers get copies of records, so what they hold never changes under them.
class TDiskManager {
public:
    TDiskManager(IDiskIo& io, TPartitionManager& partitions, IDrives& drives, ISystemInfo& system,
                 IShellFiles& files);

    // Rebuilds the list; true when a disk was found. Sets Changed.
    bool Refresh();
    // Refresh, then, when the list changed, ReadDisk of every disk; true when
    // the list changed. The disk refresh task runs this.
    bool RefreshAll();
    bool Changed();

    std::size_t Count();
    std::optional<TDiskInfo> ItemAt(std::size_t position);
    std::optional<TDiskInfo> Items(std::uint32_t number);
    bool Known(std::uint32_t number);
    std::vector<TDiskInfo> Snapshot();
    // Marks the disk that holds the boot manager's partition (the BCD side does
    // this once and caches its answer). The mark is remembered with the disk's
    // name and laid again on every refresh that still finds that disk under
    // that number, since a refresh rebuilds the records unmarked.
    void SetBootDisk(std::uint32_t number, std::uint32_t style);
    // The partitions read for the disk, in position order.
    std::vector<TPartitionRef> Partitions(std::uint32_t number);

    TPartitionRef FirstPartition(std::uint32_t number);
    TPartitionRef EfiPartition(std::uint32_t number);
    void DataPartitionSpace(std::uint32_t number, std::uint64_t& used, std::uint64_t& total,
                            std::uint64_t& free);
    bool EfiPartitionSize(std::uint32_t number, std::uint64_t& size);
    bool ReleaseEfiLetter(std::uint32_t number);
    bool Responds(std::uint32_t number);
    bool InUse(std::uint32_t number);
    // The disk is still attached, asked of the system and not of the list,
    // which keeps a pulled stick while refreshes wait for a task.
    bool Present(std::uint32_t number);

    TPartitionRef SystemPartition();
    std::uint32_t SystemPartitionDisk();
    bool SystemPartitionLetter(bool assign, std::string& letter);
    // Gives back the temporary letter a partition got for a while; true when
    // it has none left.
    bool GiveBackLetter(TPartitionInfo& partition);

    // Size test of the stick maker. udMiB, efiMiB: the boot-area and EFI
    // partition sizes the current branch asks for.
    std::uint8_t CheckCapacity(std::uint32_t number, int mode, std::uint64_t udMiB, std::uint64_t efiMiB);
    bool WindowsDriveHasSpace(std::uint64_t bytes);
    // The volume that holds the Windows folder; empty when none is known.
    TPartitionRef WindowsPartition();

    bool ClearEfiPartition(std::uint32_t number);
    // index -1: the EFI partition.
    bool CopyToPartition(std::uint32_t number, std::int32_t index, int kind, const std::string& fileName,
                         const std::string& source);
    bool CopyToEfi(std::uint32_t number, const std::string& source, int kind, const std::string& fileName);
    bool FormatDataPartition(std::uint32_t number, TFileSystemType fileSystem, const std::string& label);

    // Delegated operations: false for an unknown disk or an empty slot.
    TDiskOperations Operations;
    bool InitialiseDisk(std::uint32_t number);
    bool CreateBootArea(std::uint32_t number, bool zip, bool force, bool chs, std::uint32_t extendedMiB);
    bool BootAreaSize(std::uint32_t number, std::uint64_t& bytes);
    bool AddFile(std::uint32_t number, const std::string& file, bool extended, const std::string& name);
    // Adds each listed file under destPrefix + its path below sourceRoot; stops at the first failure.
    bool AddFiles(std::uint32_t number, const std::vector<std::string>& files, const std::string& destPrefix,
                  const std::string& sourceRoot);
    bool AddMenu(std::uint32_t number, const std::string& menu);
    bool ClearBootArea(std::uint32_t number);
    bool CreateEfiPartition(std::uint32_t number);
    bool ResizePartition(std::uint32_t number, std::uint32_t index, const std::string& side,
                         std::int64_t mib);
    bool DeletePartition(std::uint32_t number, std::uint32_t index);

    // The probe of disks 0..15.
    std::vector<TProbedDisk> Probe();

private:
    TPartitionRef PartitionAt(std::uint32_t number, std::int32_t index);
    // Runs work with the partition's letter (a temporary one when it has
    // none), confirmed to lie on the partition; the letter is given back after.
    bool WithLetter(TPartitionInfo& partition, const std::function<bool(const std::string& letter)>& work);

    IDiskIo& io_;
    TPartitionManager& partitions_;
    IDrives& drives_;
    ISystemInfo& system_;
    IShellFiles& files_;
    std::mutex refreshLock_; // one refresh at a time
    std::mutex listLock_;    // guards list_ and changed_
    THashListEx<TDiskInfo> list_;
    bool changed_ = false;
    struct TBootMark {
        std::uint32_t Number = 0;
        std::string Name;
        std::uint32_t Style = kStyleRaw;
    };
    std::optional<TBootMark> bootMark_; // guarded by listLock_
};
