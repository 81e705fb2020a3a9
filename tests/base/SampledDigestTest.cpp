#include "base/SampledDigest.h"

#include "base/Md5.h"
#include "platform/Digest.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Bytes that differ in every block, so a block read from the wrong place shows.
std::string Pattern(size_t size)
{
    std::string bytes(size, '\0');
    std::uint32_t state = 2463534242u;
    for (auto& b : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        b = static_cast<char>(state);
    }
    return bytes;
}

// The sampled scheme written out independently: block count by size, even gaps, MD5 of the blocks.
std::string Expected(const std::string& bytes)
{
    const size_t size = bytes.size(), block = 65536;
    size_t n = size >= 524288 ? 8 : size <= 65536 ? 1 : size / 65536;
    const size_t gap = n > 1 ? (size - n * block) / (n - 1) : 0;
    std::string sampled;
    for (size_t k = 0; k < n; ++k) {
        const size_t at = k * (gap + block);
        if (at < size)
            sampled += bytes.substr(at, block);
    }
    return DigestHex(TDigestKind::Md5, sampled);
}

TEST(SampledDigest, MatchesTheSchemeAtTheBoundarySizes)
{
    struct {
        size_t size;
        std::uint64_t blocks, gap;
    } cases[] = {
        {0, 1, 0},           {1, 1, 0},           {65536, 1, 0},        {65537, 1, 0},
        {131072, 2, 0},      {131073, 2, 1},      {524287, 7, 10922},   {524288, 8, 0},
        {1048576 + 7, 8, 74899},
    };
    TTempFolder temp;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        const TSampleLayout layout = SampleLayout(c.size);
        EXPECT_EQ(layout.blocks, c.blocks);
        EXPECT_EQ(layout.gap, c.gap);
        const std::string bytes = Pattern(c.size);
        temp.Write("f", bytes);
        EXPECT_EQ(SampledFileDigest(temp.Path("f")), Expected(bytes));
    }
}

TEST(SampledDigest, SmallFilesAreTheirPlainMd5)
{
    TTempFolder temp;
    temp.Write("abc", "abc");
    EXPECT_EQ(SampledFileDigest(temp.Path("abc")), "900150983CD24FB0D6963F7D28E17F72");
    temp.Write("empty", "");
    EXPECT_EQ(SampledFileDigest(temp.Path("empty")), "D41D8CD98F00B204E9800998ECF8427E");
}

// The fingerprint's own MD5 against the platform's, at every length around the
// 64-byte block and its padding, whole and fed in uneven pieces.
TEST(SampledDigest, OwnMd5MatchesThePlatformDigest)
{
    const std::string bytes = Pattern(300);
    TMd5 md5;
    for (size_t size = 0; size <= bytes.size(); ++size) {
        SCOPED_TRACE(size);
        const std::string_view input(bytes.data(), size);
        const std::string expected = DigestHex(TDigestKind::Md5, input);
        md5.Update(input.data(), input.size());
        EXPECT_EQ(md5.HexUpper(), expected);
        for (size_t at = 0; at < size; at += 7 + at % 61)
            md5.Update(input.data() + at, std::min<size_t>(7 + at % 61, size - at));
        EXPECT_EQ(md5.HexUpper(), expected);
    }
}

TEST(SampledDigest, UnreadableFileGivesNothing)
{
    TTempFolder temp;
    EXPECT_EQ(SampledFileDigest(temp.Path("missing")), "");
    EXPECT_EQ(SampledFileDigest(temp.Path()), ""); // a folder
}

} // namespace
