#pragma once

#include "imaging/OSFMountClass.h"
#include "imaging/VirtDiskClass.h"

#include <cstdint>
#include <mutex>
#include <string>

class ISystemInfo;

// How images are mounted: the system's virtual disks or the OSFMount tool.
enum class TIsoMountMethod : std::uint8_t { OSFMount = 0, VirtualDisk = 2 };

// Recognises ISO images and mounts one at a time read-only to a drive. Shared
// by the tasks; each call holds the object for its whole run.
class TISOClass {
public:
    // The method is chosen here: virtual disks from Windows 8 (6.2) on when
    // the system's library loads, else OSFMount.
    TISOClass(IVirtDisk& virtDisk, TProcessRunner& runner, TAppConfig& config, ISystemInfo& system);
    // Release.
    ~TISOClass();
    TISOClass(const TISOClass&) = delete;
    TISOClass& operator=(const TISOClass&) = delete;

    // At least 36,870 bytes and "CD001" (ISO 9660) or "BEA01" (UDF) in the
    // identifier of the volume descriptor in sector 16, 17 or 18.
    static bool IsIsoFile(const std::string& path);

    // Mounts the image (a mounted one is unmounted first); Drive() is then set.
    bool Mount(const std::string& isoPath);
    // Nothing to do when no drive is mounted.
    bool Unmount();
    // For the engine's shut-down: unmounts and removes the tool copies.
    void Release();

    TIsoMountMethod Method() const;
    std::string Drive() const;
    std::string IsoPath() const;
    std::string LastError() const;

    // How long the virtual disk's volume may take to appear.
    void SetVolumeWaitMs(std::uint32_t ms) { virtDisk_.VolumeWaitMs = ms; }

private:
    bool UnmountLocked();

    mutable std::mutex mutex_;
    TVirtDiskClass virtDisk_;
    TOSFMountClass osfMount_;
    TIsoMountMethod method_ = TIsoMountMethod::OSFMount;
    TIsoMountMethod mountedBy_ = TIsoMountMethod::OSFMount;
    std::string drive_;
    std::string isoPath_;
    std::string lastError_;
};

// Texts of the mounter's own failures.
inline constexpr const char* kNotAnIsoImage = "Not an ISO image";
// "Virtual disk error %u" with the system's error code.
inline constexpr const char* kVirtualDiskError = "Virtual disk error %u";
