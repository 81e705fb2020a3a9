/*
 * Attaches one image file at a time through IVirtDisk, keeping the open handle, its path and an
 * attached flag between calls. Attach reuses the handle for the same file (compared without case),
 * and detaches and closes a different one first. It then opens, attaches, asks for the device,
 * waits for the device's volume and takes the drive from the volume's first mount path. A failure
 * after the attach detaches again, while Close only forgets the handle.
 */
#include "imaging/VirtDiskClass.h"

#include "base/PathText.h"
#include "base/Text.h"
#include "core/StopScope.h"

namespace {

constexpr std::uint32_t kVolumePollMs = 100;

} // namespace

TVirtDiskClass::~TVirtDiskClass()
{
    Close();
}

void TVirtDiskClass::Close()
{
    if (handle_)
        api_.Close(handle_);
    handle_ = nullptr;
    attached_ = false;
    path_.clear();
}

bool TVirtDiskClass::Fail(std::uint32_t code)
{
    lastError_ = code;
    return false;
}

bool TVirtDiskClass::Attach(const std::string& path, std::string& drive)
{
    drive.clear();
    lastError_ = 0;
    if (handle_ && !SameText(path_, path)) {
        if (attached_)
            api_.Detach(handle_);
        Close();
    }
    if (!handle_) {
        IVirtDisk::THandle handle = nullptr;
        if (const std::uint32_t code = api_.Open(path, handle))
            return Fail(code);
        handle_ = handle;
        path_ = path;
    }
    if (!attached_) {
        if (const std::uint32_t code = api_.Attach(handle_))
            return Fail(code);
        attached_ = true;
    }
    std::string device;
    if (const std::uint32_t code = api_.PhysicalPath(handle_, device)) {
        Detach();
        return Fail(code);
    }
    // The volume on the new device arrives a moment after the attach.
    std::string volume;
    // Polls every 100 ms until a volume name shows, VolumeWaitMs has passed or PauseUnlessStopped
    // answers true. With the default 5000 the name is read at 0, 100, … 5000 ms, at most 51 times.
    for (std::uint32_t waited = 0;; waited += kVolumePollMs) {
        volume = api_.VolumeName(device);
        if (!volume.empty() || waited >= VolumeWaitMs || PauseUnlessStopped(kVolumePollMs))
            break;
    }
    const std::string mountPath = volume.empty() ? std::string() : api_.FirstMountPath(volume);
    if (mountPath.empty()) {
        Detach();
        return Fail(kErrorNotReady);
    }
    drive = ExcludeTrailingDelimiter(mountPath);
    return true;
}

bool TVirtDiskClass::Detach()
{
    std::uint32_t code = 0;
    if (handle_ && attached_)
        code = api_.Detach(handle_);
    Close();
    lastError_ = code;
    return code == 0;
}
