#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The disk and volume side of the system: physical disks by number, volumes
// by drive letter or device path. Drive letters are in the "X:" form unless a
// function says otherwise. Nothing here decides anything; the disk layer
// (src/disk) does.

enum : std::uint32_t { kStyleMbr = 0, kStyleGpt = 1, kStyleRaw = 2 };

// Storage bus type of the device descriptor that means USB.
constexpr std::uint32_t kBusTypeUsb = 7;
// Media type of the drive geometry that means a fixed disk.
constexpr std::uint32_t kMediaFixed = 12;

struct TDiskGeometry {
    std::uint32_t MediaType = 0;
    std::uint64_t DiskSize = 0;
};

// One entry of the extended drive layout, the fields the disk layer uses of
// the system's 144-byte record. GUIDs are upper-case, braced text.
struct TLayoutEntry {
    std::uint32_t Style = kStyleMbr;
    std::int64_t Offset = 0;
    std::int64_t Length = 0;
    std::uint32_t Number = 0;
    // MBR
    std::uint8_t MbrType = 0;
    bool Active = false;
    // GPT
    std::string GptType;
    std::string GptId;
    std::uint64_t Attributes = 0;
    std::string Name;
};

struct TDriveLayout {
    std::uint32_t Style = kStyleRaw;
    std::uint32_t Signature = 0; // MBR disk signature
    std::string DiskId;          // GPT disk GUID
    std::vector<TLayoutEntry> Entries;
};

struct TDiskExtent {
    std::uint32_t Disk = 0;
    std::int64_t Offset = 0;
    std::int64_t Length = 0;
};

struct TVolumeInformation {
    std::string Label;
    std::uint32_t Serial = 0;
    std::string FileSystem;
};

// Outcome of the system's format-and-check library check of one volume.
enum class TCheckOutcome {
    Unavailable, // the library or its check routine is missing
    Finished,    // the callback reported a finished check
    Failed,      // the volume could not be opened exclusively, or the check failed
};

class IDiskIo {
public:
    virtual ~IDiskIo() = default;

    // --- physical disks ("\\.\PhysicalDrive%d") ---
    // The raw storage device descriptor (standard property query, at most
    // 10,000 bytes); false when the disk cannot be opened or queried.
    virtual bool DeviceDescriptor(std::uint32_t disk, std::vector<std::uint8_t>& descriptor) = 0;
    // The extended drive geometry; false when the query fails.
    virtual bool Geometry(std::uint32_t disk, TDiskGeometry& geometry) = 0;
    // The disk opens for reading with no sharing at all.
    virtual bool OpenExclusive(std::uint32_t disk) = 0;
    // The disk is attached: its device exists, whether or not another program
    // holds it. False only when there is no such device (a pulled stick).
    virtual bool DiskPresent(std::uint32_t disk) = 0;
    // The extended drive layout, read into a buffer that grows while the
    // system says it is too small; false on any other error.
    virtual bool DriveLayout(std::uint32_t disk, TDriveLayout& layout) = 0;
    // The first bytes of the disk, opened for reading only with read and
    // write sharing; false unless all of them could be read.
    virtual bool ReadDiskStart(std::uint32_t disk, std::uint32_t bytes, std::vector<std::uint8_t>& data) = 0;

    // --- volumes ---
    // "X:" opens "\\.\X:"; any other path opens as given (without a trailing
    // backslash). Empty when the volume cannot be opened or answer.
    virtual std::vector<TDiskExtent> VolumeExtents(const std::string& path) = 0;
    // The error of the last VolumeExtents was the invalid-handle error (no
    // such volume device), which ends a search by volume number.
    virtual bool LastExtentsNoDevice() = 0;
    // Volume GUID paths ("\\?\Volume{...}\") of the system.
    virtual std::vector<std::string> Volumes() = 0;
    // The drive letters ("X:\") a volume is mounted at.
    virtual std::vector<std::string> VolumeRoots(const std::string& volume) = 0;
    // The partition record of a volume (the extended form, or the old form
    // made extended with fallbackStyle).
    virtual bool VolumePartition(const std::string& volume, std::uint32_t fallbackStyle,
                                 TLayoutEntry& entry) = 0;
    // Label, serial and file system of a root ("X:\"), critical-error boxes off.
    virtual bool VolumeInformation(const std::string& root, TVolumeInformation& info) = 0;
    // Bytes per sector of a root ("X:\") as its free-space query reports them;
    // 0 when it does not answer.
    virtual std::uint32_t BytesPerSector(const std::string& root) = 0;
    // The first bytes of the volume "X:" ("\\.\X:" opened for reading with
    // full sharing); false unless all of them could be read.
    virtual bool ReadVolumeStart(const std::string& letter, std::uint32_t bytes,
                                 std::vector<std::uint8_t>& data) = 0;

    // --- drive letters ---
    // The letter's current device definition ("\Device\..."), empty when it
    // has none.
    virtual std::string DosDeviceTarget(const std::string& letter) = 0;
    // Maps letter to target ("\Device\Harddisk%d\Partition%d") without a
    // broadcast.
    virtual bool DefineLetter(const std::string& letter, const std::string& target) = 0;
    // Removes exactly that mapping of letter to target.
    virtual bool UndefineLetter(const std::string& letter, const std::string& target) = 0;
    // Deletes the volume mount point "X:\".
    virtual bool DeleteMountPoint(const std::string& letter) = 0;
    // Tells the shell that the drive went away.
    virtual void NotifyDriveRemoved(const std::string& letter) = 0;

    // --- checking ---
    // One attempt of the library check with the fix option on the root
    // "X:\"; message: the library's or the pre-check's text on failure
    // ("Drive In Use: X:\" and the like).
    virtual TCheckOutcome CheckVolume(const std::string& root, std::string& message) = 0;
};
