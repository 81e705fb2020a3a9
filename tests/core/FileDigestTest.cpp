/*
 * Checks FileSHA1, which reads a file in 4 MiB chunks, reports progress after each chunk and
 * returns upper-case hex. It returns an empty string for a missing path, a folder or a cancel.
 */
#include "core/FileDigest.h"

#include "platform/Digest.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr uint64_t kMiB = 1024 * 1024;

TEST(FileDigest, PublishedVectorAndEmptyFile)
{
    TTempFolder temp;
    EXPECT_EQ(FileSHA1(temp.Write("a.bin", std::string(1000000, 'a'))), "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F");
    EXPECT_EQ(FileSHA1(temp.Write("empty", "")), "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
    EXPECT_EQ(FileSHA1(temp.Path("missing")), "");
    EXPECT_EQ(FileSHA1(temp.Path()), ""); // a folder is no file
}

TEST(FileDigest, ChunksOfFourMiBWithProgressMatchTheWholeDigest)
{
    TTempFolder temp;
    std::string content(9 * kMiB + 123, '\0');
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>((i * 2654435761u) >> 13);
    const std::string path = temp.Write("中文 名.img", content);

    std::vector<uint64_t> done;
    const std::string digest = FileSHA1(path, [&](bool& cancel, uint64_t bytes, uint64_t total) {
        EXPECT_FALSE(cancel);
        EXPECT_EQ(total, content.size());
        done.push_back(bytes);
    });
    EXPECT_EQ(digest, DigestHex(TDigestKind::Sha1, content));
    // For 9 MiB plus 123 bytes, the reports fall at 4 MiB, 8 MiB and the full size.
    EXPECT_EQ(done, (std::vector<uint64_t>{4 * kMiB, 8 * kMiB, content.size()}));
}

TEST(FileDigest, CancelFromProgressGivesEmpty)
{
    TTempFolder temp;
    const std::string path = temp.Write("big", std::string(9 * kMiB, 'x'));
    int calls = 0;
    EXPECT_EQ(FileSHA1(path,
                       [&](bool& cancel, uint64_t, uint64_t) {
                           ++calls;
                           cancel = true;
                       }),
              "");
    // Setting cancel in the first report stops the read at once.
    EXPECT_EQ(calls, 1);
}

TEST(FileDigest, TextSHA1)
{
    EXPECT_EQ(TextSHA1("abc"), "A9993E364706816ABA3E25717850C26C9CD0D89D");
}

} // namespace
