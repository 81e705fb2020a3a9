/*
 * Tests mapping a device-change notice to a slot and, for volume notices, a drive letter. A notice
 * is given as its event code, device type, flags and drive mask. Only arrival and remove-complete
 * events of the volume and device-interface types get a slot. A volume's letter is the highest set
 * bit among A to Z.
 */
#include "disk/DeviceNotice.h"

#include <gtest/gtest.h>

namespace {

constexpr std::uint32_t Bit(char letter)
{
    // Drive A is bit 0 of the mask and Z is bit 25.
    return std::uint32_t{1} << (letter - 'A');
}

TEST(DeviceNotice, DecidesSlotAndLetter)
{
    struct TCase {
        const char* Label;
        std::uint32_t Event, DeviceType, Flags, Mask;
        TDeviceSlot Slot;
        const char* Letter;
    };
    const TCase cases[] = {
        {"volume E and F arrive: the highest letter", kDeviceArrival, kDeviceTypeVolume, 0,
         Bit('E') | Bit('F'), TDeviceSlot::VolumeArrival, "F"},
        {"volume removed", kDeviceRemoveComplete, kDeviceTypeVolume, 0, Bit('G'), TDeviceSlot::VolumeRemoval,
         "G"},
        {"drive A", kDeviceArrival, kDeviceTypeVolume, 0, Bit('A'), TDeviceSlot::VolumeArrival, "A"},
        {"drive Z", kDeviceArrival, kDeviceTypeVolume, 0, Bit('Z') | Bit('C'), TDeviceSlot::VolumeArrival,
         "Z"},
        {"bits above Z name no drive", kDeviceArrival, kDeviceTypeVolume, 0, (1u << 26) | Bit('D'),
         TDeviceSlot::VolumeArrival, "D"},
        {"empty mask", kDeviceArrival, kDeviceTypeVolume, 0, 0, TDeviceSlot::None, ""},
        {"only bits above Z", kDeviceArrival, kDeviceTypeVolume, 0, 0xFC000000u, TDeviceSlot::None, ""},
        {"CD inserted into an existing drive", kDeviceArrival, kDeviceTypeVolume, kVolumeMediaChange,
         Bit('D'), TDeviceSlot::None, ""},
        {"CD taken out", kDeviceRemoveComplete, kDeviceTypeVolume, kVolumeMediaChange | 0x0002, Bit('D'),
         TDeviceSlot::None, ""},
        {"device interface arrives", kDeviceArrival, kDeviceTypeInterface, 0, 0, TDeviceSlot::DeviceArrival,
         ""},
        {"device interface removed", kDeviceRemoveComplete, kDeviceTypeInterface, 0, 0,
         TDeviceSlot::DeviceRemoval, ""},
        {"query remove ignored", 0x8001, kDeviceTypeVolume, 0, Bit('E'), TDeviceSlot::None, ""},
        {"remove pending ignored", 0x8003, kDeviceTypeInterface, 0, 0, TDeviceSlot::None, ""},
        {"node change ignored", 0x0007, kDeviceTypeInterface, 0, 0, TDeviceSlot::None, ""},
        {"port notice ignored", kDeviceArrival, 3, 0, Bit('E'), TDeviceSlot::None, ""},
        {"handle notice ignored", kDeviceRemoveComplete, 6, 0, 0, TDeviceSlot::None, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        // Bits 26 and up are ignored, so a mask holding only those gives no slot. The media-change
        // flag also gives none, and interface notices carry no letter.
        const TDeviceNotice notice = DecideDeviceNotice(c.Event, c.DeviceType, c.Flags, c.Mask);
        EXPECT_EQ(notice.Slot, c.Slot);
        EXPECT_EQ(notice.Letter, c.Letter);
    }
}

} // namespace
