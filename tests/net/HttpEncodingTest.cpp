#include "net/Connectivity.h"
#include "net/HttpEncoding.h"

#include <gtest/gtest.h>

namespace {

struct TCase {
    const char* label;
    std::string in;
    std::string out;
};

TEST(HttpEncoding, PostFieldsKeepOnlyTheSafeCharacters)
{
    const TCase cases[] = {
        {"letters and digits", "abcXYZ019", "abcXYZ019"},
        {"the punctuation that stays", "!$'()*-.@_", "!$'()*-.@_"},
        {"space becomes plus", "a b", "a+b"},
        {"reserved characters", "~&=+/%#", "%7E%26%3D%2B%2F%25%23"},
        {"control characters", "\x01\x7F", "%01%7F"},
        {"UTF-8 bytes", "值", "%E5%80%BC"},
        {"code page 936 bytes", "\xD6\xB5", "%D6%B5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(EncodePostField(c.in), c.out);
    }
}

TEST(HttpEncoding, PathEscapesByCharacterCode)
{
    const TCase cases[] = {
        {"space and an escaped space", "/a b/c%20d", "/a%20b/c%2520d"},
        {"query separators stay", "/x?q=1&r=2;s=@!", "/x?q=1&r=2;s=@!"},
        {"every listed character", "/\"#*+<>[\\]^`{|}", "/%22%23%2A%2B%3C%3E%5B%5C%5D%5E%60%7B%7C%7D"},
        {"control characters", "/\t\x7F", "/%09%7F"},
        {"latin-1 character, two digits", "/é", "/%E9"},
        {"three digits", "/\u0101", "/%101"},
        {"four digits", "/值", "/%503C"},
        {"outside the BMP, per surrogate", "/\U0001F600", "/%D83D%DE00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(EncodeRequestPath(c.in), c.out);
    }
}

TEST(HttpEncoding, RangeHeaderOnlyWhenLastIsBeyondFirst)
{
    EXPECT_EQ(RangeHeaderValue(0, 0), "");
    EXPECT_EQ(RangeHeaderValue(5, 5), "");
    EXPECT_EQ(RangeHeaderValue(200, 100), "");
    EXPECT_EQ(RangeHeaderValue(100, 199), "bytes=100-199");
    EXPECT_EQ(RangeHeaderValue(0, 5000000000), "bytes=0-5000000000");
}

TEST(HttpEncoding, PercentDecodeLeavesBrokenEscapes)
{
    const struct {
        const char* label;
        const char* in;
        const char* out;
    } cases[] = {
        {"space", "a%20b", "a b"},
        {"lower-case digits, UTF-8 bytes", "%e5%80%BC", "值"},
        {"percent at the end", "100%", "100%"},
        {"one digit only", "%4", "%4"},
        {"not hexadecimal", "%zz%2", "%zz%2"},
        {"encoded percent stays one", "%2520", "%20"},
        {"line break", "a%0D%0Ab", "a\r\nb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(PercentDecode(c.in), c.out);
    }
}

TEST(Connectivity, ProbeUrlAndReachableAnswers)
{
    EXPECT_EQ(ConnectivityProbeUrl("update.example.net"), "http://update.example.net:88/v1/ncsi.txt");
    EXPECT_EQ(ConnectivityProbeUrl("127.0.0.1", 8080), "http://127.0.0.1:8080/v1/ncsi.txt");
    EXPECT_EQ(ConnectivityProbeUrl("::1", 88), "http://[::1]:88/v1/ncsi.txt");
    EXPECT_TRUE(IsReachableStatus(200));
    EXPECT_TRUE(IsReachableStatus(302));
    for (uint32_t status : {0u, 204u, 301u, 304u, 404u, 500u})
        EXPECT_FALSE(IsReachableStatus(status)) << status;
}

} // namespace
