/*
 * Turns the system's device-change broadcasts into callbacks. The constructor creates a hidden
 * message window owned by this object and registers it for USB device-interface notifications as
 * well as the volume broadcasts. WindowProc finds the owning notifier for each WM_DEVICECHANGE and
 * calls DeviceChange, which reads a volume's flags and unit mask when present and lets
 * DecideDeviceNotice choose which callback to fire. Exceptions from a callback are caught in
 * WindowProc and passed to OnException through Report.
 */
#include "disk/win32/DiskNotifier.h"

#include "disk/DeviceNotice.h"
#include "platform/win32/MessageWindow.h"

#include <dbt.h>

#include <cstddef>
#include <exception>

// The portable constants in DeviceNotice must equal the Windows values, since DeviceChange passes
// raw message values to DecideDeviceNotice.
static_assert(kDeviceArrival == DBT_DEVICEARRIVAL && kDeviceRemoveComplete == DBT_DEVICEREMOVECOMPLETE);
static_assert(kDeviceTypeVolume == DBT_DEVTYP_VOLUME && kDeviceTypeInterface == DBT_DEVTYP_DEVICEINTERFACE);
static_assert(kVolumeMediaChange == DBTF_MEDIA);

namespace {

constexpr wchar_t kClassName[] = L"VeltraDiskNotifier";
// The USB device interface class.
constexpr GUID kUsbDeviceInterface = {
    0xA5DCBF10, 0x6530, 0x11D2, {0x90, 0x1F, 0x00, 0xC0, 0x4F, 0xB9, 0x51, 0xED}};

} // namespace

TDiskNotifier::TDiskNotifier()
{
    window_ = CreateHiddenWindow(kClassName, WindowProc, this);
    if (!window_)
        return;
    DEV_BROADCAST_DEVICEINTERFACE_W filter{};
    filter.dbcc_size = sizeof filter;
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = kUsbDeviceInterface;
    // Without it only the volume broadcasts arrive; that is no reason to fail.
    registration_ = RegisterDeviceNotificationW(window_, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
}

TDiskNotifier::~TDiskNotifier()
{
    if (registration_)
        UnregisterDeviceNotification(registration_);
    if (window_) {
        // The user data is zeroed before DestroyWindow, so nothing sent during destruction is tied
        // to this object through it.
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }
}

void TDiskNotifier::DeviceChange(WPARAM event, LPARAM data)
{
    const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(data);
    if (!header || (event != DBT_DEVICEARRIVAL && event != DBT_DEVICEREMOVECOMPLETE))
        return;
    DWORD flags = 0, mask = 0;
    // Flags and mask are read only when the broadcast is long enough to contain dbcv_flags;
    // otherwise both stay 0.
    if (header->dbch_devicetype == DBT_DEVTYP_VOLUME &&
        header->dbch_size >= offsetof(DEV_BROADCAST_VOLUME, dbcv_flags) + sizeof(WORD)) {
        const auto* volume = reinterpret_cast<const DEV_BROADCAST_VOLUME*>(header);
        flags = volume->dbcv_flags;
        mask = volume->dbcv_unitmask;
    }
    const TDeviceNotice notice =
        DecideDeviceNotice(static_cast<std::uint32_t>(event), header->dbch_devicetype, flags, mask);
    switch (notice.Slot) {
    case TDeviceSlot::VolumeArrival:
        if (OnVolumeArrival)
            OnVolumeArrival(notice.Letter);
        break;
    case TDeviceSlot::VolumeRemoval:
        if (OnVolumeRemoval)
            OnVolumeRemoval(notice.Letter);
        break;
    case TDeviceSlot::DeviceArrival:
        if (OnDeviceArrival)
            OnDeviceArrival(*this);
        break;
    case TDeviceSlot::DeviceRemoval:
        if (OnDeviceRemoval)
            OnDeviceRemoval(*this);
        break;
    case TDeviceSlot::None:
        break;
    }
}

void TDiskNotifier::Report(const char* what)
{
    // Report swallows anything OnException throws, since it is itself called from a catch block
    // inside WindowProc.
    try {
        if (OnException)
            OnException(what);
    } catch (...) {
    }
}

LRESULT CALLBACK TDiskNotifier::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DEVICECHANGE) {
        if (auto* notifier = MessageWindowOwner<TDiskNotifier>(window)) {
            // An exception must not unwind through the system's frames.
            try {
                notifier->DeviceChange(wParam, lParam);
            } catch (const std::exception& error) {
                notifier->Report(error.what());
            } catch (...) {
                notifier->Report("unknown exception");
            }
        }
        // TRUE is returned for every WM_DEVICECHANGE, with or without an owner.
        return TRUE;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
