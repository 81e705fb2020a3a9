#include "imaging/ISOClass.h"

#include "base/Format.h"
#include "base/WindowsVersion.h"
#include "imaging/FileHead.h"
#include "platform/SystemInfo.h"

namespace {

// The identifier field of the volume descriptors in sectors 16, 17 and 18
// (2048 bytes each), tried in this order.
constexpr std::uint64_t kIdentifierOffsets[] = {32769, 34817, 36865};
constexpr std::size_t kIdentifierSize = 5;
constexpr std::uint64_t kIsoMinSize = 36870;

} // namespace

TISOClass::TISOClass(IVirtDisk& virtDisk, TProcessRunner& runner, TAppConfig& config, ISystemInfo& system)
    : virtDisk_(virtDisk),
      // A 64-bit build of this program only runs on 64-bit Windows.
      osfMount_(runner, config, sizeof(void*) == 8 || system.IsWow64())
{
    if (WindowsAtLeast(system.WindowsVersion(), 6, 2) && virtDisk.Load())
        method_ = TIsoMountMethod::VirtualDisk;
}

TISOClass::~TISOClass()
{
    Release();
}

bool TISOClass::IsIsoFile(const std::string& path)
{
    const std::uint64_t first = kIdentifierOffsets[0];
    std::string bytes;
    std::uint64_t size = 0;
    if (!ReadFileAt(path, first, kIsoMinSize - first, bytes, size))
        return false;
    for (const std::uint64_t offset : kIdentifierOffsets) {
        const std::string_view id = std::string_view(bytes).substr(offset - first, kIdentifierSize);
        if (id == "CD001" || id == "BEA01")
            return true;
    }
    return false;
}

bool TISOClass::Mount(const std::string& isoPath)
{
    std::lock_guard lock(mutex_);
    isoPath_.clear();
    lastError_.clear();
    if (!IsIsoFile(isoPath)) {
        lastError_ = kNotAnIsoImage;
        return false;
    }
    // A drive we cannot let go of must not be forgotten behind a new one.
    if (!drive_.empty() && !UnmountLocked())
        return false;
    if (method_ == TIsoMountMethod::VirtualDisk) {
        std::string drive;
        if (virtDisk_.Attach(isoPath, drive)) {
            drive_ = drive;
            mountedBy_ = method_;
            isoPath_ = isoPath;
            return true;
        }
        const std::uint32_t code = virtDisk_.LastErrorCode();
        if (code != kErrorInvalidParameter) {
            lastError_ = ::Format(kVirtualDiskError, static_cast<unsigned>(code));
            return false;
        }
        // The virtual-disk service of this system does not take ISO files:
        // the tool mounts them from now on.
        virtDisk_.Detach();
        method_ = TIsoMountMethod::OSFMount;
    }
    if (!osfMount_.Mount(isoPath)) {
        lastError_ = osfMount_.LastError;
        return false;
    }
    drive_ = osfMount_.Drive;
    mountedBy_ = TIsoMountMethod::OSFMount;
    isoPath_ = isoPath;
    return true;
}

bool TISOClass::UnmountLocked()
{
    if (drive_.empty())
        return true;
    if (mountedBy_ == TIsoMountMethod::VirtualDisk) {
        if (!virtDisk_.Detach()) {
            lastError_ = ::Format(kVirtualDiskError, static_cast<unsigned>(virtDisk_.LastErrorCode()));
            return false;
        }
    } else if (!osfMount_.Unmount()) {
        lastError_ = osfMount_.LastError;
        return false;
    }
    drive_.clear();
    return true;
}

bool TISOClass::Unmount()
{
    std::lock_guard lock(mutex_);
    lastError_.clear();
    return UnmountLocked();
}

void TISOClass::Release()
{
    std::lock_guard lock(mutex_);
    UnmountLocked();
    // A handle kept open after a refused attach goes too.
    virtDisk_.Detach();
    osfMount_.Release();
}

TIsoMountMethod TISOClass::Method() const
{
    std::lock_guard lock(mutex_);
    return method_;
}

std::string TISOClass::Drive() const
{
    std::lock_guard lock(mutex_);
    return drive_;
}

std::string TISOClass::IsoPath() const
{
    std::lock_guard lock(mutex_);
    return isoPath_;
}

std::string TISOClass::LastError() const
{
    std::lock_guard lock(mutex_);
    return lastError_;
}
