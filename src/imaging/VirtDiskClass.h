#pragma once

#include "imaging/VirtDisk.h"

#include <cstdint>
#include <string>

// Error codes of the system that the mounter tells apart.
inline constexpr std::uint32_t kErrorInvalidParameter = 87;
inline constexpr std::uint32_t kErrorNotReady = 21;

// Attaches an image file read-only through the system's virtual-disk
// functions and finds the drive it gets. One file at a time: its handle stays
// open between calls and is reused for the same file.
class TVirtDiskClass {
public:
    explicit TVirtDiskClass(IVirtDisk& api) : api_(api) {}
    // Closes the handle; an attached disk stays (permanent lifetime).
    ~TVirtDiskClass();
    TVirtDiskClass(const TVirtDiskClass&) = delete;
    TVirtDiskClass& operator=(const TVirtDiskClass&) = delete;

    // out drive: "E:". False with LastErrorCode set when any step fails; a
    // failed attach keeps the open handle for the next try on the same file.
    bool Attach(const std::string& path, std::string& drive);
    // Detaches when attached and closes the handle.
    bool Detach();

    std::uint32_t LastErrorCode() const { return lastError_; }
    bool Attached() const { return attached_; }
    const std::string& Path() const { return path_; }

    // How long a new disk's volume may take to appear.
    std::uint32_t VolumeWaitMs = 5000;

private:
    void Close();
    bool Fail(std::uint32_t code);

    IVirtDisk& api_;
    IVirtDisk::THandle handle_ = nullptr;
    bool attached_ = false;
    std::string path_;
    std::uint32_t lastError_ = 0;
};
