#pragma once

#include "platform/DiskIo.h"

// The disk and volume seam on Windows: device I/O controls on
// "\\.\PhysicalDrive%d" and on volumes, the volume and mount-point
// functions, DOS device definitions and the format-and-check library.
// Functions that Windows XP lacks are looked up at run time.
class TWinDiskIo : public IDiskIo {
public:
    bool DeviceDescriptor(std::uint32_t disk, std::vector<std::uint8_t>& descriptor) override;
    bool Geometry(std::uint32_t disk, TDiskGeometry& geometry) override;
    bool OpenExclusive(std::uint32_t disk) override;
    bool DiskPresent(std::uint32_t disk) override;
    bool DriveLayout(std::uint32_t disk, TDriveLayout& layout) override;
    bool ReadDiskStart(std::uint32_t disk, std::uint32_t bytes, std::vector<std::uint8_t>& data) override;

    std::vector<TDiskExtent> VolumeExtents(const std::string& path) override;
    bool LastExtentsNoDevice() override { return lastExtentsNoDevice_; }
    std::vector<std::string> Volumes() override;
    std::vector<std::string> VolumeRoots(const std::string& volume) override;
    bool VolumePartition(const std::string& volume, std::uint32_t fallbackStyle,
                         TLayoutEntry& entry) override;
    bool VolumeInformation(const std::string& root, TVolumeInformation& info) override;
    std::uint32_t BytesPerSector(const std::string& root) override;
    bool ReadVolumeStart(const std::string& letter, std::uint32_t bytes,
                         std::vector<std::uint8_t>& data) override;

    std::string DosDeviceTarget(const std::string& letter) override;
    bool DefineLetter(const std::string& letter, const std::string& target) override;
    bool UndefineLetter(const std::string& letter, const std::string& target) override;
    bool DeleteMountPoint(const std::string& letter) override;
    void NotifyDriveRemoved(const std::string& letter) override;

    TCheckOutcome CheckVolume(const std::string& root, std::string& message) override;

private:
    bool lastExtentsNoDevice_ = false;
};
