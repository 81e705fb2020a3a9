/*
 * Turns the raw bytes of a storage device descriptor into trimmed vendor, product and revision
 * texts and a bus type. Every read stays within size: the fixed fields need 32 bytes, offsets are
 * checked against size, and texts stop at a zero byte or at the end.
 */
#include "disk/DeviceDescriptor.h"

#include "base/Text.h"

namespace {

// Reads a little-endian 32-bit value. The caller must ensure that at + 3 lies inside the bytes.
std::uint32_t Read32(const std::uint8_t* bytes, std::size_t at)
{
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

bool Printable(unsigned char c)
{
    return c >= 0x20 && c < 0x7F;
}

} // namespace

std::string DescriptorText(const std::uint8_t* bytes, std::size_t size, std::uint32_t offset)
{
    if (offset == 0 || offset >= size)
        return "";
    std::string raw;
    for (std::size_t i = offset; i < size && bytes[i] != 0; ++i)
        raw += static_cast<char>(bytes[i]);

    // Some bridges report their texts as hexadecimal pairs ("4B696E67..." for "King...").
    std::string decoded;
    // Hex decoding is tried only for a non-empty text of even length, since an odd length cannot
    // be made of whole pairs.
    bool hex = !raw.empty() && raw.size() % 2 == 0;
    for (std::size_t i = 0; hex && i < raw.size(); i += 2) {
        const int high = HexDigitValue(raw[i]);
        const int low = HexDigitValue(raw[i + 1]);
        const int value = high < 0 || low < 0 ? -1 : high * 16 + low;
        // One bad digit, or a pair that decodes to a non-printable byte, sends the text down the
        // raw route. A "00" pair is accepted and skipped.
        if (value < 0 || (value != 0 && !Printable(static_cast<unsigned char>(value))))
            hex = false;
        else if (value != 0)
            decoded += static_cast<char>(value);
    }
    if (hex)
        return Trim(decoded);
    // On the raw route the text is cut at the first byte outside 0x20..0x7E, so only what comes
    // before a stray control byte is kept.
    std::string text;
    for (const char c : raw) {
        if (!Printable(static_cast<unsigned char>(c)))
            break;
        text += c;
    }
    return Trim(text);
}

bool ParseDeviceDescriptor(const std::uint8_t* bytes, std::size_t size, TDeviceDescriptor& device)
{
    // Text offsets at 12, 16 and 20, bus type at 28.
    if (size < 32)
        return false;
    device.Vendor = DescriptorText(bytes, size, Read32(bytes, 12));
    device.Product = DescriptorText(bytes, size, Read32(bytes, 16));
    device.Revision = DescriptorText(bytes, size, Read32(bytes, 20));
    device.BusType = Read32(bytes, 28);
    return true;
}
