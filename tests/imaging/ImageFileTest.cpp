/*
 * Tests how TGhostClass and TISOClass tell image files by their bytes. Each case writes a
 * zero-filled file with marks at chosen offsets into a temporary folder and checks the detector's
 * answer. A missing path and a folder are refused as well.
 */
#include "imaging/GhostClass.h"
#include "imaging/ISOClass.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

// size zero bytes with marks written at offsets.
std::string Bytes(std::size_t size, std::vector<std::pair<std::size_t, std::string>> marks = {})
{
    // replace at an offset past the string's end throws std::out_of_range, so each mark must start
    // within size; a mark running over the end lengthens the string.
    std::string bytes(size, '\0');
    for (const auto& [offset, text] : marks)
        bytes.replace(offset, text.size(), text);
    return bytes;
}

// A Ghost file needs FE EF as its first two bytes and at least 512 bytes in all; 511 bytes with
// the signature is refused.
TEST(ImageFiles, GhostFilesByTheirFirstTwoBytesAndSize)
{
    TTempFolder temp;
    const struct {
        const char* label;
        std::string bytes;
        bool ghost;
    } cases[] = {
        {"512 bytes starting FE EF", Bytes(512, {{0, "\xFE\xEF"}}), true},
        {"511 bytes starting FE EF", Bytes(511, {{0, "\xFE\xEF"}}), false},
        {"reversed signature", Bytes(4096, {{0, "\xEF\xFE"}}), false},
        {"signature one byte in", Bytes(4096, {{1, "\xFE\xEF"}}), false},
        {"empty", "", false},
    };
    TGhostClass ghost;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string file = temp.Path("image.gho");
        temp.Write("image.gho", c.bytes);
        EXPECT_EQ(ghost.IsGhostFile(file), c.ghost);
    }
    EXPECT_FALSE(ghost.IsGhostFile(temp.Path("missing.gho")));
    // The temporary folder itself is a directory, not a file, and must be refused.
    EXPECT_FALSE(ghost.IsGhostFile(temp.Path())); // a folder
}

// With 2048-byte sectors, sector 16 starts at 32768 and its identifier at 32769; sector 17 gives
// 34817, and sector 18 gives 36865. An identifier at 36865 ends at 36870, which is the least
// length accepted: 36869 bytes are refused even with CD001 in sector 16. Only CD001 and BEA01
// count, in upper case.
TEST(ImageFiles, IsoFilesByTheVolumeDescriptorOfSector16To18)
{
    TTempFolder temp;
    const struct {
        const char* label;
        std::string bytes;
        bool iso;
    } cases[] = {
        {"ISO 9660 in sector 16", Bytes(40000, {{32769, "CD001"}}), true},
        {"CD001 at 34817 of 40,000 bytes", Bytes(40000, {{34817, "CD001"}}), true},
        {"UDF in sector 18, file just long enough", Bytes(36870, {{36865, "BEA01"}}), true},
        {"one byte too short for sector 18", Bytes(36869, {{32769, "CD001"}}), false},
        {"30,000 bytes never", Bytes(30000, {{1, "CD001"}}), false},
        {"identifier one byte off", Bytes(40000, {{32768, "CD001"}}), false},
        {"other identifier", Bytes(40000, {{32769, "NSR02"}}), false},
        {"lower case", Bytes(40000, {{32769, "cd001"}}), false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        temp.Write("image.iso", c.bytes);
        EXPECT_EQ(TISOClass::IsIsoFile(temp.Path("image.iso")), c.iso);
    }
    EXPECT_FALSE(TISOClass::IsIsoFile(temp.Path("missing.iso")));
    EXPECT_FALSE(TISOClass::IsIsoFile(temp.Path()));
}

} // namespace
