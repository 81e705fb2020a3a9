#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// What a storage device says of itself in its device descriptor
// (STORAGE_DEVICE_DESCRIPTOR): bytes from the device's driver, so nothing in
// them is trusted.
struct TDeviceDescriptor {
    std::string Vendor;
    std::string Product;
    std::string Revision;
    std::uint32_t BusType = 0;
};

// The vendor, product and revision texts and the bus type; false when the
// bytes are too short to hold them. Texts whose offset lies outside the bytes
// are empty.
bool ParseDeviceDescriptor(const std::uint8_t* bytes, std::size_t size, TDeviceDescriptor& device);
inline bool ParseDeviceDescriptor(const std::vector<std::uint8_t>& bytes, TDeviceDescriptor& device)
{
    return ParseDeviceDescriptor(bytes.data(), bytes.size(), device);
}

// A descriptor text at offset (0: none): hex pairs of printable characters
// decoded, else the printable characters up to the first other one; trimmed.
std::string DescriptorText(const std::uint8_t* bytes, std::size_t size, std::uint32_t offset);
