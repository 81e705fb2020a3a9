#pragma once

#include "core/Constants.h"
#include "core/HashListEx.h"
#include "platform/DiskIo.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class IDrives;
class IFsRedirection;
class ISystemInfo;
class TProcessRunner;

// One partition of a physical disk joined with what the system knows of its
// volume.
struct TPartitionInfo {
    std::uint32_t Disk = 0;
    std::uint32_t Index = 0;           // position in the disk's list, sorted by offset
    std::uint32_t PartitionNumber = 0; // N of "\Device\HarddiskD\PartitionN"; 0 for MSR and recovery
    std::uint32_t VisibleIndex = 0;    // 1-based among user partitions; 0 for special ones
    std::string Letter;                // "X:" or empty
    std::string VolumeLabel;
    std::string VolumeDevice; // "\Device\HarddiskVolumeN"
    std::uint32_t SerialNumber = 0;
    std::int64_t Offset = 0;
    std::int64_t Length = 0;
    bool IsPartition = false; // counts for PartitionNumber
    bool TempLetter = false;  // Letter was defined by this program and must be removed again
    std::uint64_t Used = 0;
    std::uint64_t Free = 0;
    std::uint64_t Total = 0;
    bool IsSystem = false; // MBR active, or the GPT EFI system partition
    std::uint32_t Style = kStyleMbr;
    std::uint32_t LayoutStyle = kStyleMbr;
    std::string FileSystem;
    TLayoutEntry LayoutEntry;
};

// A partition record stays valid while anyone holds it; when the last holder
// lets go of a record that still has a temporary letter, the letter is removed.
using TPartitionRef = std::shared_ptr<TPartitionInfo>;

// GPT partition types the manager tells apart.
namespace GptTypes {
inline constexpr const char* Msr = "{E3C9E316-0B5C-4DB8-817D-F92DF00215AE}";
inline constexpr const char* Recovery = "{DE94BBA4-06D1-4D40-A16A-BFD50179D6AC}";
inline constexpr const char* EfiSystem = "{C12A7328-F81F-11D2-BA4B-00A0C93EC93B}";
inline constexpr const char* LdmMetadata = "{5808C8AA-7E8F-42E0-85D2-E1E90434CFB3}";
inline constexpr const char* LdmData = "{AF9B60A0-1431-4F62-BC68-3311714A69AD}";
} // namespace GptTypes

// The partitions of every disk read so far, their letters (temporary ones
// included), and formatting and checking of their volumes.
//
// Reads and changes of the list hold one lock, and a whole ReadDisk holds a
// second one, so two reads never interleave and a reader sees either the old
// or the new entries of a disk, never half of them. Records are shared: one
// handed out stays intact after the list has moved on.
class TPartitionManager {
public:
    // redirection may be null (a 64-bit build has none to switch off).
    TPartitionManager(IDiskIo& io, IDrives& drives, TProcessRunner& runner, ISystemInfo& system,
                      IFsRedirection* redirection);
    ~TPartitionManager();
    TPartitionManager(const TPartitionManager&) = delete;
    TPartitionManager& operator=(const TPartitionManager&) = delete;

    // Drops the disk's entries and reads them anew; false when the layout
    // cannot be read (the disk then has no entries).
    bool ReadDisk(std::uint32_t disk);
    std::size_t Count(std::uint32_t disk);
    TPartitionRef Items(std::uint32_t disk, std::uint32_t index);
    // The entries of one disk in Index order.
    std::vector<TPartitionRef> DiskItems(std::uint32_t disk);
    // First entry whose Letter is letter ("X:", case ignored).
    TPartitionRef FindByLetter(const std::string& letter);

    // in/out partition. With assign: the letter of the partition, a temporary
    // one when it has none (TempLetter set). Without: gives a temporary letter
    // back (letter then empty), or names the partition "<disk+1>:<number>".
    // True when letter is not empty.
    bool LetterOf(TPartitionInfo& partition, bool assign, std::string& letter);

    // Disk extents of "X:" or of a device path; empty on failure.
    std::vector<TDiskExtent> VolumeExtents(const std::string& path);
    // The letter ("X:") currently leads to the partition's disk and offset.
    bool LetterIsOn(const std::string& letter, std::uint32_t disk, std::int64_t offset);

    // Quick format with the system's FORMAT. expected: the partition the
    // letter must still lie on. True when FORMAT ended with code 0 and the
    // volume then reports the file system asked for.
    bool FormatVolume(const std::string& letter, TFileSystemType fileSystem, const std::string& label,
                      const TPartitionInfo& expected);
    // Checks and fixes the volume: the library check up to three times, else CHKDSK.
    bool CheckVolume(const std::string& letter);
    // CheckVolume of every letter (A: and B: aside) with a volume on the disk.
    bool CheckDiskVolumes(std::uint32_t disk);

    // out letter: a letter that is neither a logical drive nor a defined
    // device, defined for "\Device\Harddisk<disk>\Partition<number>"; empty on failure.
    bool AssignLetter(std::uint32_t disk, std::uint32_t partitionNumber, std::string& letter);
    // Removes the definition this program made; only when that fails, and the
    // letter still lies on the disk at offset, the letter's mount point.
    bool RemoveLetter(std::uint32_t disk, std::uint32_t partitionNumber, std::int64_t offset,
                      const std::string& letter);

    // The permanent letters the reads since the last ClearLetters met.
    std::vector<std::string> Letters();
    void ClearLetters();

    // Why the last format or check failed.
    std::string LastError;

    // "X:" from "x", "X:" or "X:\..."; empty when text does not start with a letter.
    static std::string DriveOf(const std::string& text);

private:
    TPartitionRef NewRecord();
    bool DynamicDisk(const TDriveLayout& layout) const;
    std::vector<TLayoutEntry> DynamicEntries(std::uint32_t disk, std::uint32_t style);
    void Complete(TPartitionInfo& p, std::uint32_t& numbered, std::uint32_t& visible);
    // The permanent letter whose volume matches the partition, or empty.
    std::string FindVolumeLetter(const TPartitionInfo& p);
    std::string FindVolumeDevice(const TPartitionInfo& p);
    // Runs a system program hidden from the system folder, redirection off.
    bool RunSystemCommand(const std::string& commandLine, std::uint32_t& exitCode);

    IDiskIo& io_;
    IDrives& drives_;
    TProcessRunner& runner_;
    ISystemInfo& system_;
    IFsRedirection* redirection_;
    std::mutex readLock_; // one ReadDisk at a time
    std::mutex listLock_; // guards list_, letters_ and next_
    THashListEx<TPartitionRef> list_;
    std::vector<std::string> letters_;
    std::uint64_t next_ = 0;
};
