#pragma once

#include <cstdint>
#include <string>

// What one device-change notice means to the disk layer: which of the
// notifier's slots fires, and for a volume with which drive letter.

// The system's values of the device-change message that matter here.
constexpr std::uint32_t kDeviceArrival = 0x8000;
constexpr std::uint32_t kDeviceRemoveComplete = 0x8004;
constexpr std::uint32_t kDeviceTypeVolume = 2;
constexpr std::uint32_t kDeviceTypeInterface = 5;
// Volume flag: the media of an existing drive changed (a disc was inserted).
constexpr std::uint32_t kVolumeMediaChange = 0x0001;

enum class TDeviceSlot { None, VolumeArrival, VolumeRemoval, DeviceArrival, DeviceRemoval };

struct TDeviceNotice {
    TDeviceSlot Slot = TDeviceSlot::None;
    std::string Letter; // "A".."Z" for a volume slot, else empty
};

// in: event (arrival or removal-complete, others ignored), the notice's
// device type, and for a volume its flags and unit mask (bit 0 = A).
TDeviceNotice DecideDeviceNotice(std::uint32_t event, std::uint32_t deviceType, std::uint32_t volumeFlags,
                                 std::uint32_t unitMask);
