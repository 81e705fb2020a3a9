/*
 * Tests parsing a storage device descriptor and decoding the texts it points to. The header holds
 * 32-bit little-endian offsets of the vendor, product and revision texts, plus a bus type. Each
 * offset is checked against the buffer, so bad ones give empty texts instead of reads outside it.
 */
#include "disk/DeviceDescriptor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

TEST(DescriptorTextTest, DecodesHexPairsAndOtherwiseStopsAtTheFirstUnprintable)
{
    struct {
        const char* Name;
        std::string Bytes;
        const char* Text;
    } const cases[] = {
        {"plain, trimmed", "  Kingston  ", "Kingston"},
        {"hex pairs", "4B696E67", "King"},
        {"hex pairs with zero", "4B6900", "Ki"},
        {"hex of an unprintable", "4B01", "4B01"},
        {"odd length is text", "ABC", "ABC"},
        {"stops at a control", std::string("SanDisk\x01Extra", 13), "SanDisk"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Forty zero bytes come first so every text starts at offset 40, and a terminating zero
        // follows each text.
        std::vector<std::uint8_t> bytes(40, 0);
        bytes.insert(bytes.end(), c.Bytes.begin(), c.Bytes.end());
        bytes.push_back(0);
        // An even-length text made only of hex digits is read as hex pairs up to a zero pair. If a
        // pair decodes to an unprintable byte, the raw text is kept instead. Blanks around plain
        // text are trimmed.
        EXPECT_EQ(DescriptorText(bytes.data(), bytes.size(), 40), c.Text);
    }
    const std::vector<std::uint8_t> letters(40, 'A');
    EXPECT_EQ(DescriptorText(letters.data(), letters.size(), 0), "") << "offset 0 means no text";
    EXPECT_EQ(DescriptorText(letters.data(), letters.size(), 40), "") << "offset past the end";
    // Without a terminator the text runs to the buffer's end, here bytes 30 to 39.
    EXPECT_EQ(DescriptorText(letters.data(), letters.size(), 30), "AAAAAAAAAA")
        << "no terminator: up to the end";
}

// A descriptor of the given size (at least 32) with the four fields at their places.
std::vector<std::uint8_t> Descriptor(std::size_t size, std::uint32_t vendor, std::uint32_t product,
                                     std::uint32_t revision, std::uint32_t busType)
{
    // Each field is written little-endian at offsets 12, 16, 20 and 28. The bus type therefore
    // ends at byte 31, and 32 bytes is the least that holds all four.
    std::vector<std::uint8_t> bytes(size, 0);
    const auto put = [&](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    put(12, vendor);
    put(16, product);
    put(20, revision);
    put(28, busType);
    return bytes;
}

TEST(DeviceDescriptorTest, ReadsTheTextsAtTheirOffsetsAndTheBusType)
{
    // The texts follow the 40-byte header back to back. "Kingston" and its zero take bytes 40 to
    // 48, so "DataTraveler" starts at 49, and its 13 bytes put "1.00" at 62.
    std::vector<std::uint8_t> bytes = Descriptor(40, 40, 49, 62, 7);
    for (const char* text : {"Kingston", "DataTraveler", "1.00"})
        bytes.insert(bytes.end(), text, text + std::char_traits<char>::length(text) + 1);
    TDeviceDescriptor device;
    ASSERT_TRUE(ParseDeviceDescriptor(bytes, device));
    EXPECT_EQ(device.Vendor, "Kingston");
    EXPECT_EQ(device.Product, "DataTraveler");
    EXPECT_EQ(device.Revision, "1.00");
    EXPECT_EQ(device.BusType, 7u);
}

TEST(DeviceDescriptorTest, ShortOrHostileBytesGiveNoTextsAndNoReadsOutside)
{
    TDeviceDescriptor device;
    std::vector<std::uint8_t> tooShort = Descriptor(32, 0, 0, 0, 7);
    // With 31 bytes the bus type cannot be read whole, so parsing fails instead of reading past
    // the end.
    tooShort.pop_back(); // the bus type's last byte is missing
    EXPECT_FALSE(ParseDeviceDescriptor(tooShort.data(), tooShort.size(), device));
    EXPECT_FALSE(ParseDeviceDescriptor(nullptr, 0, device));

    // Offsets at, past and far past the end, and one into the header itself.
    const std::vector<std::uint8_t> bytes = Descriptor(32, 32, 0xFFFFFFFFu, 12, 0xFFFFFFFFu);
    // Parsing still succeeds and keeps the bus type; only the texts at offsets 32, 0xFFFFFFFF and
    // 12 come out empty.
    ASSERT_TRUE(ParseDeviceDescriptor(bytes.data(), bytes.size(), device));
    EXPECT_EQ(device.Vendor, "");
    EXPECT_EQ(device.Product, "");
    EXPECT_EQ(device.Revision, "");
    EXPECT_EQ(device.BusType, 0xFFFFFFFFu);
}

} // namespace
