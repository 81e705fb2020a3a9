/*
 * Table-driven tests of two URL splitters. ParseCnURL splits a URL into what a request needs,
 * filling in a default port and path, and rejects anything it cannot request. TURLResolve splits a
 * URL into all of its parts and leaves a part empty when the URL does not give it.
 */
#include "net/CnURLInfo.h"
#include "net/URLResolve.h"

#include <gtest/gtest.h>

namespace {

struct TSplitCase {
    const char* label;
    const char* url;
    TCnURLInfo expected;
};

// The fields are listed as scheme, host, port, path, user and password, the order the assertions
// read them in. The cases show ports 80, 443 and 21 for http, https and ftp when none is given,
// and "/" for an empty path even when a query follows it directly. They also show the query kept
// in the path, the bookmark dropped, brackets stripped from IPv6 hosts, the scheme lower-cased,
// and only the first colon splitting the user from the password.
const TSplitCase kSplitCases[] = {
    {"bare host gets the default path and port", "http://example.com", {"http", "example.com", "80", "/", "", ""}},
    {"user, password with a colon, port, query; bookmark dropped",
     "https://user:pa:ss@example.com:8443/a/b?x=1#top",
     {"https", "example.com", "8443", "/a/b?x=1", "user", "pa:ss"}},
    {"IPv6 literal with port, scheme lowered", "HTTP://[::1]:8080/x", {"http", "::1", "8080", "/x", "", ""}},
    {"IPv6 literal, default https port", "https://[fe80::1]/", {"https", "fe80::1", "443", "/", "", ""}},
    {"ftp with a user only", "ftp://anon@files.example.com/pub/f.iso",
     {"ftp", "files.example.com", "21", "/pub/f.iso", "anon", ""}},
    {"query straight after the host", "http://host?q=1", {"http", "host", "80", "/?q=1", "", ""}},
};

TEST(CnURLInfo, SplitsUrlsForARequest)
{
    for (const auto& c : kSplitCases) {
        SCOPED_TRACE(c.label);
        TCnURLInfo info;
        ASSERT_TRUE(ParseCnURL(c.url, info));
        EXPECT_EQ(info.Scheme, c.expected.Scheme);
        EXPECT_EQ(info.Host, c.expected.Host);
        EXPECT_EQ(info.Port, c.expected.Port);
        EXPECT_EQ(info.Path, c.expected.Path);
        EXPECT_EQ(info.User, c.expected.User);
        EXPECT_EQ(info.Password, c.expected.Password);
    }
}

TEST(CnURLInfo, RejectsUrlsThatCannotBeRequested)
{
    // The rejected cases are: no scheme, an empty scheme, an empty host, port 0 or above 65535, a
    // non-numeric port, an unclosed bracket, text after ']' other than a port, and an unknown
    // scheme such as gopher.
    for (const char* url : {"example.com/a", "://host/", "http:///a", "http://host:0/", "http://host:65536/",
                            "http://host:8x/", "http://[::1/", "http://[::1]x/", "gopher://host/"}) {
        SCOPED_TRACE(url);
        TCnURLInfo info;
        EXPECT_FALSE(ParseCnURL(url, info));
    }
}

struct TResolveCase {
    const char* label;
    const char* url;
    const char* protocol;
    const char* user;
    const char* password;
    const char* host;
    const char* port;
    const char* path;
    const char* document;
    const char* parameters;
    const char* bookmark;
};

// Unlike ParseCnURL, TURLResolve leaves Port and Path empty when they are absent and keeps
// Parameters apart from Path. Document is the last path segment and is empty for a folder path.
// Backslashes count as slashes, and the first '#' starts Bookmark, so a '?' after it belongs to
// the bookmark.
const TResolveCase kResolveCases[] = {
    {"every piece", "http://user:pw@[2001:db8::1]:8080/dir/sub/file.zip?a=1&b=/2#part", "http", "user", "pw",
     "2001:db8::1", "8080", "/dir/sub/file.zip", "file.zip", "a=1&b=/2", "part"},
    {"backslashes count as slashes", "http:\\\\server\\share\\setup.exe", "http", "", "", "server", "",
     "/share/setup.exe", "setup.exe", "", ""},
    {"no path", "https://example.com", "https", "", "", "example.com", "", "", "", "", ""},
    {"folder path has no document", "https://example.com:81/dir/", "https", "", "", "example.com", "81",
     "/dir/", "", "", ""},
    {"bookmark before any parameters", "http://h/a.htm#x?y", "http", "", "", "h", "", "/a.htm", "a.htm", "",
     "x?y"},
};

TEST(URLResolve, SplitsEveryPiece)
{
    for (const auto& c : kResolveCases) {
        SCOPED_TRACE(c.label);
        const TURLResolve r(c.url);
        EXPECT_EQ(r.Protocol, c.protocol);
        EXPECT_EQ(r.User, c.user);
        EXPECT_EQ(r.Password, c.password);
        EXPECT_EQ(r.Host, c.host);
        EXPECT_EQ(r.Port, c.port);
        EXPECT_EQ(r.Path, c.path);
        EXPECT_EQ(r.Document, c.document);
        EXPECT_EQ(r.Parameters, c.parameters);
        EXPECT_EQ(r.Bookmark, c.bookmark);
    }
}

} // namespace
