#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// The virtual stick: a small model of the machine's physical disks, the stage
// every disk test plays on. The disk fakes read it, the tool stand-ins change
// it, and because stand-ins also run as separate programs the model lives in a
// state folder, not in memory:
//
//   <folder>/state.txt     the model, written by Save and read by Load
//   <folder>/volume<N>/    the files of volume N ("\Device\HarddiskVolume<N>");
//                          the file-system fakes map the volume's letter here
//
// state.txt is line based: "[section]" headers, then "key=value" lines (the
// value runs to the end of the line; numbers are decimal, "1"/"0" for flags).
// Lines starting with '#' and blank lines are ignored. Sections:
//
//   [disk N]        one physical disk number N; keys: vendor, product,
//                   revision, bus (7 = USB), removable, size (bytes),
//                   responds (geometry answers), inuse (another program has it
//                   open, so the exclusive open fails), hextext (descriptor
//                   strings written as hex pairs), style (mbr/gpt/raw),
//                   signature, diskid, head (the disk's first bytes as hex
//                   pairs; zeros follow), prevhead (the head a loader MBR
//                   replaced, kept for its removal), and the boot area: boot (present),
//                   boot.primary and boot.extended (sectors), boot.corrupted,
//                   and one "boot.file=p|e,<bytes>,<name>" per added file
//   [partition]     one layout entry of the disk section above it, in layout
//                   order; keys: offset, length, number (the N of
//                   "\Device\HarddiskD\PartitionN"; 0 for an extended
//                   container), type (MBR type, decimal), active, gpttype,
//                   gptid, name, attributes, and its volume: volume (N above;
//                   0 = none), fs ("" = unformatted), label, serial, free,
//                   letter ("E:" or empty), held (another program holds it
//                   open, so a check cannot lock it), bootsector (text at the
//                   start of the volume's first sector; the rest is zeros)
//   [devices]       "X:=<target>": drive letters defined as device names, e.g.
//                   a CD drive "D:=\Device\CdRom0" or a mapping this program
//                   made "Q:=\Device\Harddisk1\Partition2"
//   [faults]        "<operation>=<count>": the next <count> calls of the named
//                   operation fail (Fail below); operations of the disk fakes
//                   are listed in FakeDiskIo.h, stand-ins name their own
//   [settings]      checklib (the format-and-check library is there; 1)
//
// Change the model with Update (load, change, save) so that a stand-in that
// ran meanwhile is never overwritten by stale memory.

struct TStickFile {
    bool Extended = false;
    std::uint64_t Bytes = 0;
    std::string Name;
};

// The hidden boot area at the start of a stick (sizes in 512-byte sectors).
struct TBootArea {
    bool Present = false;
    std::uint64_t PrimarySectors = 0;
    std::uint64_t ExtendedSectors = 0;
    bool Corrupted = false;
    std::vector<TStickFile> Files;
};

struct TStickPartition {
    std::int64_t Offset = 0;
    std::int64_t Length = 0;
    std::uint32_t Number = 0;
    std::uint8_t MbrType = 0;
    bool Active = false;
    std::string GptType; // braced, upper case
    std::string GptId;
    std::string Name;
    std::uint64_t Attributes = 0;
    // The volume on it; Volume 0 = none.
    std::uint32_t Volume = 0;
    std::string FileSystem;
    std::string Label;
    std::uint32_t Serial = 0;
    std::uint64_t Free = 0;
    std::string Letter;
    bool Held = false;
    std::string BootSector;

    bool IsContainer() const { return MbrType == 0x05 || MbrType == 0x0F; }
};

struct TStickDisk {
    std::uint32_t Number = 0;
    std::string Vendor;
    std::string Product;
    std::string Revision;
    std::uint32_t BusType = 7;
    bool Removable = true;
    std::uint64_t Size = 0;
    bool Responds = true;
    bool InUse = false;
    bool HexText = false;
    std::uint32_t Style = 0; // 0 MBR, 1 GPT, 2 raw
    std::uint32_t Signature = 0;
    std::string DiskId;
    // The disk's first bytes (zeros after them) and, while a loader MBR is
    // installed, the bytes it replaced.
    std::string Head;
    std::string PreviousHead;
    std::vector<TStickPartition> Partitions;
    TBootArea BootArea;
};

struct TStickState {
    std::vector<TStickDisk> Disks;
    std::map<std::string, std::string> Devices; // "X:" -> device name
    std::map<std::string, int> Faults;
    bool CheckLibrary = true;

    TStickDisk* Disk(std::uint32_t number);
    // The partition holding volume n (and its disk), or null.
    TStickPartition* Volume(std::uint32_t n, TStickDisk** disk = nullptr);
    // The partition whose volume has the permanent letter ("E:"), or null.
    TStickPartition* ByLetter(const std::string& letter, TStickDisk** disk = nullptr);
    // The partition a device name leads to: "\Device\HarddiskVolumeN",
    // "\\.\HarddiskVolumeN", "\Device\HarddiskD\PartitionN" or a volume GUID
    // path as TFakeDiskIo::Volumes lists it; null when none.
    TStickPartition* AtDevice(const std::string& device, TStickDisk** disk = nullptr);
    // The partition a drive letter ("X:", "X:\...") leads to, through a
    // volume's permanent letter or a device definition; null when none.
    TStickPartition* AtLetter(const std::string& letter, TStickDisk** disk = nullptr);
    // A volume number no partition uses yet.
    std::uint32_t NewVolumeNumber() const;
    // Numbers the entries of a disk 1, 2, ... in layout order, containers 0.
    static void Renumber(TStickDisk& disk);
    // Consumes one injected failure of the operation; true when it must fail.
    bool Fail(const std::string& operation);
};

class TVirtualStick {
public:
    // folder: the state folder (UTF-8), created when missing.
    explicit TVirtualStick(std::string folder);

    const std::string& Folder() const { return folder_; }
    // The model as last saved; an empty model when nothing is saved yet.
    TStickState Load() const;
    // Writes the model and creates the folder of every volume; folders of
    // volumes that no longer exist are removed with their files.
    bool Save(const TStickState& state) const;
    // Load, change, Save; returns what change returned.
    bool Update(const std::function<bool(TStickState&)>& change) const;
    // Host folder of volume n (UTF-8, no trailing separator).
    std::string VolumeFolder(std::uint32_t n) const;
    // Removes every file of the volume's folder (a format does this).
    void ClearVolume(std::uint32_t n) const;

    // Helpers for building a scene; all return the disk for chaining.
    // A USB stick of size bytes with the given partition table style.
    static TStickDisk Stick(std::uint32_t number, std::uint64_t size, std::uint32_t style = 0,
                            const std::string& vendor = "Veltra", const std::string& product = "Flash Disk");
    // A fixed SATA disk.
    static TStickDisk FixedDisk(std::uint32_t number, std::uint64_t size, std::uint32_t style = 0);
    // Appends an MBR partition with a volume (fs "" = none) and renumbers.
    static TStickPartition& AddMbr(TStickState& state, TStickDisk& disk, std::int64_t offset,
                                   std::int64_t length, std::uint8_t type, const std::string& fs,
                                   const std::string& letter);
    // Appends a GPT partition with a volume (fs "" = none) and renumbers.
    static TStickPartition& AddGpt(TStickState& state, TStickDisk& disk, std::int64_t offset,
                                   std::int64_t length, const std::string& type, const std::string& fs,
                                   const std::string& letter);

private:
    std::string folder_;
};

// "\\?\Volume{...}\" of volume n.
std::string StickVolumeGuidPath(std::uint32_t n);

// GPT partition types used in scenes.
inline constexpr const char* kGptEsp = "{C12A7328-F81F-11D2-BA4B-00A0C93EC93B}";
inline constexpr const char* kGptMsr = "{E3C9E316-0B5C-4DB8-817D-F92DF00215AE}";
inline constexpr const char* kGptData = "{EBD0A0A2-B9E5-4433-87C0-68B6B72699C7}";
inline constexpr const char* kGptRecovery = "{DE94BBA4-06D1-4D40-A16A-BFD50179D6AC}";
