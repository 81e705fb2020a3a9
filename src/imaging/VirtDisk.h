#pragma once

#include <cstdint>
#include <string>

// The system's virtual-disk functions (VirtDisk.dll; ISO files from Windows 8
// on). The calls answer the system's error code, 0 on success.
class IVirtDisk {
public:
    using THandle = void*;

    virtual ~IVirtDisk() = default;

    // Loads the library once; false when it cannot be loaded.
    virtual bool Load() = 0;
    // OpenVirtualDisk with device and vendor unknown (the system picks the
    // type from the file), read access and open parameters version 1.
    virtual std::uint32_t Open(const std::string& path, THandle& handle) = 0;
    // AttachVirtualDisk read-only with permanent lifetime (the disk stays when
    // the handle closes), parameters version 1.
    virtual std::uint32_t Attach(THandle handle) = 0;
    // GetVirtualDiskPhysicalPath: the attached disk's device ("\\.\CDROM1").
    virtual std::uint32_t PhysicalPath(THandle handle, std::string& path) = 0;
    virtual std::uint32_t Detach(THandle handle) = 0;
    virtual void Close(THandle handle) = 0;

    // The volume name ("\\?\Volume{...}\") of the volume on a device; "" when
    // there is none (yet).
    virtual std::string VolumeName(const std::string& devicePath) = 0;
    // The first mount path of a volume ("E:\"); "" when it has none.
    virtual std::string FirstMountPath(const std::string& volumeName) = 0;
};
