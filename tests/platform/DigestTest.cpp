/*
 * Checks the digest helpers against known MD5 and SHA-1 vectors. Each vector is hashed in one call
 * through DigestHex and also fed to a TDigest in 4099-byte slices. A second test checks that
 * reading a result starts the digest afresh. Results are upper-case hex.
 */
#include "platform/Digest.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct TVector {
    const char* label;
    TDigestKind kind;
    std::string input;
    const char* hex;
};

// Published test vectors (RFC 1321, FIPS 180).
const TVector kVectors[] = {
    {"md5 empty", TDigestKind::Md5, "", "D41D8CD98F00B204E9800998ECF8427E"},
    {"md5 abc", TDigestKind::Md5, "abc", "900150983CD24FB0D6963F7D28E17F72"},
    {"md5 alphabet", TDigestKind::Md5, "abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
    {"sha1 empty", TDigestKind::Sha1, "", "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"},
    {"sha1 abc", TDigestKind::Sha1, "abc", "A9993E364706816ABA3E25717850C26C9CD0D89D"},
    {"sha1 million a", TDigestKind::Sha1, std::string(1000000, 'a'), "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F"},
};

TEST(Digest, MatchesPublishedVectorsWholeAndInPieces)
{
    for (const auto& v : kVectors) {
        SCOPED_TRACE(v.label);
        EXPECT_EQ(DigestHex(v.kind, v.input), v.hex);

        TDigest pieces(v.kind);
        // 4099 is not a multiple of the 64-byte block, so slices end mid-block; empty input makes
        // no Update call at all.
        for (size_t at = 0; at < v.input.size(); at += 4099)
            pieces.Update(std::string_view(v.input).substr(at, 4099));
        EXPECT_EQ(pieces.HexUpper(), v.hex);
    }
}

TEST(Digest, StartsAfreshAfterEachResult)
{
    TDigest digest(TDigestKind::Md5);
    digest.Update("something else");
    (void)digest.HexUpper();
    digest.Update("abc");
    EXPECT_EQ(digest.HexUpper(), "900150983CD24FB0D6963F7D28E17F72");
}

} // namespace
