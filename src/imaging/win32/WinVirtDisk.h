#pragma once

#include "imaging/VirtDisk.h"
#include "platform/win32/DynamicLibrary.h"

// The virtual-disk functions of the system's VirtDisk.dll, looked up at run
// time (the library exists from Windows 7 on; this program also runs on XP).
class TWinVirtDisk : public IVirtDisk {
public:
    // systemDir: the system folder the library is loaded from.
    explicit TWinVirtDisk(std::string systemDir) : systemDir_(std::move(systemDir)) {}

    bool Load() override;
    std::uint32_t Open(const std::string& path, THandle& handle) override;
    std::uint32_t Attach(THandle handle) override;
    std::uint32_t PhysicalPath(THandle handle, std::string& path) override;
    std::uint32_t Detach(THandle handle) override;
    void Close(THandle handle) override;
    std::string VolumeName(const std::string& devicePath) override;
    std::string FirstMountPath(const std::string& volumeName) override;

private:
    std::string systemDir_;
    TDynamicLibrary library_;
    bool tried_ = false;
};
