/*
 * Maps one device-change message to a notifier slot. Interface notices become device arrival or
 * removal, volume notices without the media-change flag become volume arrival or removal with a
 * letter, and anything else gives None.
 */
#include "disk/DeviceNotice.h"

TDeviceNotice DecideDeviceNotice(std::uint32_t event, std::uint32_t deviceType, std::uint32_t volumeFlags,
                                 std::uint32_t unitMask)
{
    TDeviceNotice notice;
    const bool arrival = event == kDeviceArrival;
    if (!arrival && event != kDeviceRemoveComplete)
        return notice;

    if (deviceType == kDeviceTypeInterface) {
        notice.Slot = arrival ? TDeviceSlot::DeviceArrival : TDeviceSlot::DeviceRemoval;
        return notice;
    }
    if (deviceType != kDeviceTypeVolume || (volumeFlags & kVolumeMediaChange))
        return notice;

    // Only bits 0..25 name drives; a mask without one names no volume.
    for (int bit = 25; bit >= 0; --bit) {
        // Scanning runs from Z downward, so a mask naming several drives reports the highest
        // letter. For example, mask 0x14 (C and E) gives "E".
        if (unitMask & (std::uint32_t{1} << bit)) {
            notice.Slot = arrival ? TDeviceSlot::VolumeArrival : TDeviceSlot::VolumeRemoval;
            notice.Letter = std::string(1, static_cast<char>('A' + bit));
            break;
        }
    }
    return notice;
}
