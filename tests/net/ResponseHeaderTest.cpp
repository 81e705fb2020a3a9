#include "net/ResponseHeader.h"

#include <gtest/gtest.h>

namespace {

constexpr int64_t kRfcExample = 784111777; // 1994-11-06 08:49:37 UTC

TEST(CookieDate, ReadsTheThreeFormsAndTheZoneNames)
{
    const struct {
        const char* text;
        int64_t utc;
    } cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", kRfcExample},
        {"Sunday, 06-Nov-94 08:49:37 GMT", kRfcExample},
        {"Sun Nov  6 08:49:37 1994", kRfcExample},
        {"Wed, 09-Jun-2021 10:18:14 GMT", 1623233894},
        {"Thu, 01-Jan-70 00:00:00 GMT", 0},
        {"Thu, 01-Jan-69 00:00:00 GMT", 3124224000},
        {"Sun, 06 Nov 1994 08:49:37 UTC", kRfcExample},
        {"Sun, 06 Nov 1994 08:49:37 UT", kRfcExample},
        {"Sun, 06 Nov 1994 03:49:37 EST", kRfcExample},
        {"Sun, 06 Nov 1994 04:49:37 EDT", kRfcExample},
        {"Sun, 06 Nov 1994 02:49:37 CST", kRfcExample},
        {"Sun, 06 Nov 1994 03:49:37 CDT", kRfcExample},
        {"Sun, 06 Nov 1994 01:49:37 MST", kRfcExample},
        {"Sun, 06 Nov 1994 02:49:37 MDT", kRfcExample},
        {"Sun, 06 Nov 1994 00:49:37 PST", kRfcExample},
        {"Sun, 06 Nov 1994 01:49:37 pdt", kRfcExample},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        int64_t utc = -1;
        ASSERT_TRUE(ParseCookieDate(c.text, utc));
        EXPECT_EQ(utc, c.utc);
    }
    for (const char* bad : {"", "Sun, 06 Nov 1994 08:49:37 CET", "06 Nov 1994", "Sun, 32 Nov 1994 08:49:37 GMT",
                            "Sun, 06 Foo 1994 08:49:37 GMT", "Sun, 06 Nov 1994 25:00:00 GMT",
                            "Sun Nov  6 08:49 1994"}) {
        SCOPED_TRACE(bad);
        int64_t utc = 0;
        EXPECT_FALSE(ParseCookieDate(bad, utc));
    }
}

// Each field out of range, in each of the three forms; the extremes of int once
// overflowed the seconds arithmetic. (In the forms with a comma a minus sign
// separates, so negative fields reach the parser only in asctime dates.)
TEST(CookieDate, RefusesFieldsOutOfRange)
{
    const struct {
        const char* text;
        bool valid;
        int64_t utc;
    } cases[] = {
        {"Sun Nov 6 -2147483648:0:0 1994", false, 0},
        {"Sun Nov 6 08:-2147483648:0 1994", false, 0},
        {"Sun Nov 6 08:49:-2147483648 1994", false, 0},
        {"Sun Nov 6 2147483647:0:0 1994", false, 0},
        {"Sun Nov -6 08:49:37 1994", false, 0},
        {"Sun Nov 6 08:49:37 -1994", false, 0},
        {"Sun Nov 6 08:49:37 2147483647", false, 0},
        {"Sun Nov 6 08:49:37 -2147483648", false, 0},
        {"Sun Nov 0 08:49:37 1994", false, 0},
        {"Sun, 06 Nov 1994 24:00:00 GMT", false, 0},
        {"Sun, 06 Nov 1994 08:60:00 GMT", false, 0},
        {"Sun, 06 Nov 1994 08:49:61 GMT", false, 0},
        {"Sun, -2147483648 Nov 1994 08:49:37 GMT", false, 0},
        {"Sun, 00 Nov 1994 08:49:37 GMT", false, 0},
        {"Sun, 06 Nov -2147483648 08:49:37 GMT", false, 0},
        {"Sun, 06 Nov 2147483647 08:49:37 GMT", false, 0},
        {"Sun, 06 Nov 1600 08:49:37 GMT", false, 0},
        {"Sun, 06 Nov 10000 08:49:37 GMT", false, 0},
        {"Sunday, 06-Nov-94 -2147483648:49:37 GMT", false, 0},
        {"Sunday, 06-Nov-94 08:49:2147483647 GMT", false, 0},
        // The limits themselves are dates.
        {"Sun Nov 6 00:00:00 1994", true, kRfcExample - (8 * 3600 + 49 * 60 + 37)},
        {"Sat, 31 Dec 2016 23:59:60 GMT", true, 1483228800},
        {"Mon, 01 Jan 1601 00:00:00 GMT", true, -11644473600},
        {"Fri, 31 Dec 9999 23:59:59 GMT", true, 253402300799},
        {"Sunday, 06-Nov-00 00:00:00 GMT", true, 973468800},
        {"Sunday, 06-Nov-99 00:00:00 GMT", true, 941846400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        int64_t utc = -1;
        EXPECT_EQ(ParseCookieDate(c.text, utc), c.valid);
        if (c.valid) {
            EXPECT_EQ(utc, c.utc);
        }
    }
}

TEST(ResponseHeader, KeepsEveryHeaderAndReadsSizesAndCookies)
{
    TResponseHeader header;
    ASSERT_TRUE(header.Parse("HTTP/1.1 206 Partial Content\r\n"
                             "Content-Type: application/octet-stream\r\n"
                             "Content-Length: 100\r\n"
                             "Content-Range: bytes 0-99/5000000000\r\n"
                             "X-Mirror: east\r\n"
                             "Set-Cookie: SID=abc; Path=/; Expires=Sun, 06 Nov 1994 08:49:37 GMT; "
                             "Domain=.example.com; Secure\r\n"
                             "set-cookie: theme = dark\r\n"
                             "\r\n"));
    EXPECT_EQ(header.StatusCode, 206u);
    EXPECT_EQ(header.StatusText, "Partial Content");
    EXPECT_EQ(header.ContentLength, 100);
    EXPECT_EQ(header.TotalSize, 5000000000);
    EXPECT_EQ(header.Value("x-mirror"), "east");
    EXPECT_EQ(header.Value("Content-type"), "application/octet-stream");
    EXPECT_FALSE(header.Has("ETag"));
    EXPECT_EQ(header.Headers.size(), 6u);
    ASSERT_EQ(header.Cookies.size(), 2u);
    const TCookie& sid = header.Cookies[0];
    EXPECT_EQ(sid.Name, "SID");
    EXPECT_EQ(sid.Value, "abc");
    EXPECT_EQ(sid.Path, "/");
    EXPECT_EQ(sid.Domain, ".example.com");
    EXPECT_TRUE(sid.Secure);
    EXPECT_TRUE(sid.HasExpiry);
    EXPECT_EQ(sid.ExpiresUtc, kRfcExample);
    EXPECT_EQ(header.Cookies[1].Name, "theme");
    EXPECT_EQ(header.Cookies[1].Value, "dark");
    EXPECT_FALSE(header.Cookies[1].HasExpiry);
    EXPECT_FALSE(header.Cookies[1].Secure);
}

TEST(ResponseHeader, SizesOnlyWhenTheServerGivesThem)
{
    TResponseHeader header;
    ASSERT_TRUE(header.Parse("HTTP/1.0 200 OK\nContent-Range: bytes 0-99/500\n\n"));
    EXPECT_EQ(header.ContentLength, -1) << "no Content-Length";
    EXPECT_EQ(header.TotalSize, -1) << "a total is read only for 206";
    ASSERT_TRUE(header.Parse("HTTP/1.1 206 Partial\r\nContent-Range: bytes 0-99/*\r\nContent-Length: x\r\n\r\n"));
    EXPECT_EQ(header.TotalSize, -1);
    EXPECT_EQ(header.ContentLength, -1);
    EXPECT_FALSE(header.Parse("Content-Type: text/html\r\n\r\n"));
}

} // namespace
