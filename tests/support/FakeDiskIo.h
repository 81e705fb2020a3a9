#pragma once

#include "platform/DiskIo.h"
#include "platform/Drives.h"
#include "support/VirtualStick.h"

#include <mutex>
#include <set>
#include <string>
#include <vector>

// The disk and drive seams over the virtual stick. Every call reads the state
// folder afresh (a stand-in may have changed it) and saves it when the call
// changed something, an injected fault included. Natively each drive letter
// of a volume (permanent or defined) is mapped to the volume's folder, so the
// file code reaches "E:\" as that folder.
//
// LastExtentsNoDevice is true after a letter that leads nowhere and after a
// "HarddiskVolumeN" past the highest volume number.
//
// Fault names (see [faults] in VirtualStick.h): "descriptor", "geometry",
// "open" (the exclusive open, a lock), "layout", "extents", "volinfo",
// "define", "undefine", "mountpoint", "check" (one library check attempt),
// "volread" (reading the start of a volume), "diskread" (reading the start of
// a disk).
class TFakeDiskIo : public IDiskIo, public IDrives {
public:
    explicit TFakeDiskIo(const TVirtualStick& stick);
    ~TFakeDiskIo() override;

    // What the fake was asked to change, in order: "define Q: <target>",
    // "undefine Q: <target>", "mountpoint E:", "removed E:", "check E:\".
    std::vector<std::string> Calls();
    // Maps the letters of the saved model to their folders now (every call
    // does this too).
    void Sync();
    std::string Windows = "C:\\Windows";

    // IDiskIo
    bool DeviceDescriptor(std::uint32_t disk, std::vector<std::uint8_t>& descriptor) override;
    bool Geometry(std::uint32_t disk, TDiskGeometry& geometry) override;
    bool OpenExclusive(std::uint32_t disk) override;
    // A disk of the model is attached, held or not; a pulled stick is a disk
    // section removed from the model.
    bool DiskPresent(std::uint32_t disk) override;
    bool DriveLayout(std::uint32_t disk, TDriveLayout& layout) override;
    // The disk's head bytes, then zeros; a disk smaller than bytes gives a
    // short read ("diskread" fails it).
    bool ReadDiskStart(std::uint32_t disk, std::uint32_t bytes, std::vector<std::uint8_t>& data) override;
    std::vector<TDiskExtent> VolumeExtents(const std::string& path) override;
    bool LastExtentsNoDevice() override;
    std::vector<std::string> Volumes() override;
    std::vector<std::string> VolumeRoots(const std::string& volume) override;
    bool VolumePartition(const std::string& volume, std::uint32_t fallbackStyle,
                         TLayoutEntry& entry) override;
    bool VolumeInformation(const std::string& root, TVolumeInformation& info) override;
    // 512 for a formatted volume that answers.
    std::uint32_t BytesPerSector(const std::string& root) override;
    // The partition's bootsector text, then zeros ("volread" fails it).
    bool ReadVolumeStart(const std::string& letter, std::uint32_t bytes,
                         std::vector<std::uint8_t>& data) override;
    std::string DosDeviceTarget(const std::string& letter) override;
    bool DefineLetter(const std::string& letter, const std::string& target) override;
    bool UndefineLetter(const std::string& letter, const std::string& target) override;
    bool DeleteMountPoint(const std::string& letter) override;
    void NotifyDriveRemoved(const std::string& letter) override;
    TCheckOutcome CheckVolume(const std::string& root, std::string& message) override;

    // IDrives
    std::vector<std::string> LogicalDrives() override;
    bool DriveReady(const std::string& drive) override;
    bool IsFixed(const std::string& drive) override;
    bool FreeSpace(const std::string& drive, std::uint64_t& available, std::uint64_t& total,
                   std::uint64_t& totalFree) override;
    bool IsWritable(const std::string& folder) override;
    std::string WindowsDir() override { return Windows; }

    // "\\?\Volume{...}\" of volume n, as Volumes() lists it.
    static std::string VolumeGuidPath(std::uint32_t n);

private:
    // The partition a letter ("X:" or "X:\") reaches, through its permanent
    // letter or a device definition; null when none.
    TStickPartition* Resolve(TStickState& state, const std::string& letter, TStickDisk** disk);
    // The partition a device name or volume path names.
    TStickPartition* ResolveDevice(TStickState& state, const std::string& device, TStickDisk** disk);
    // Fault check that remembers to save the consumed fault.
    bool Fault(TStickState& state, const std::string& operation);
    void Finish(TStickState& state);
    static std::vector<std::string> RootsOf(const TStickState& state);
    void MapLetters(TStickState& state);

    const TVirtualStick& stick_;
    std::mutex lock_;
    bool dirty_ = false;
    bool noDevice_ = false;
    std::vector<std::string> calls_;
    std::set<char> mapped_;
};
