/*
 * Tests for the manifest reader and the URL helpers that turn manifest references into download
 * addresses. They check that ReadUpdateManifest accepts only a single JSON object and treats a key
 * of the wrong JSON type as absent rather than converting it. They also cover how TagMask reads
 * its digits, the sixteen-bit range of branch sizes, and how CombineUrl, ResolveManifestUrl,
 * IsWebUrl and IsHttpsUrl handle relative, absolute and malformed addresses.
 */
#include "net/UpdateManifest.h"
#include "net/UrlCombine.h"

#include <gtest/gtest.h>

// Most keys here carry the wrong JSON type, and each is read as missing rather than converted: "2"
// for DefaultMode, 5 for os, "true" for enabledos, [1] for update, an object for branch, and an
// object for url. Array members that are not objects (1, "x", null, 3) are dropped, so basic keeps
// two entries and the nested file list keeps one.
TEST(UpdateManifestTest, WrongTypedKeysCountAsAbsentAndNonObjectsAreSkipped)
{
    TUpdateManifest m;
    ASSERT_TRUE(ReadUpdateManifest(R"({"DefaultMode":"2","os":5,"enabledos":"true","soft":"s.json",
        "update":[1],
        "basic":[1,"x",null,{"type":"1","tags":15,"name":"a.dll","size":"10","time":"3","delete":"true"},
                 {"type":2,"tags":"2","file":[3,{"name":"in.dll","size":7,"delete":1}],"url":{}}],
        "branch":{"name":"b"}})",
                                   m));
    // There is no enable key at all, so Enable keeps its default of true.
    EXPECT_TRUE(m.Enable);
    EXPECT_FALSE(m.DefaultMode);
    EXPECT_FALSE(m.Os);
    EXPECT_FALSE(m.EnabledOs);
    EXPECT_EQ(m.Soft, "s.json");
    EXPECT_FALSE(m.Program);
    EXPECT_FALSE(m.HasBranches);
    ASSERT_TRUE(m.HasBasic);
    ASSERT_EQ(m.Basic.size(), 2u);
    EXPECT_EQ(m.Basic[0].Type, 0);
    EXPECT_EQ(m.Basic[0].Tags, 0);
    EXPECT_EQ(m.Basic[0].Name, "a.dll");
    EXPECT_FALSE(m.Basic[0].Size);
    EXPECT_EQ(m.Basic[0].Time, 0);
    EXPECT_FALSE(m.Basic[0].Delete);
    EXPECT_EQ(m.Basic[1].Type, 2);
    EXPECT_EQ(m.Basic[1].Url, "");
    ASSERT_EQ(m.Basic[1].Files.size(), 1u);
    EXPECT_EQ(m.Basic[1].Files[0].Size, 7);
    // Neither the string "true" nor the number 1 sets Delete.
    EXPECT_FALSE(m.Basic[1].Files[0].Delete);
}

// Per these cases, Enable is off for the boolean false, the number 0, and text that reads "false"
// or "0" once trimmed and compared without case, as " FALSE " shows. Any other value leaves it on,
// including null, 1.5 and an empty array.
TEST(UpdateManifestTest, EnableIsReadAsText)
{
    const struct {
        const char* value;
        bool enabled;
    } cases[] = {
        {"true", true},   {"false", false}, {"\"false\"", false}, {"\" FALSE \"", false},
        {"\"0\"", false}, {"0", false},     {"\"true\"", true},   {"\"yes\"", true},
        {"null", true},   {"1.5", true},    {"[]", true},
    };
    for (const auto& c : cases) {
        TUpdateManifest m;
        ASSERT_TRUE(ReadUpdateManifest(std::string("{\"enable\":") + c.value + "}", m)) << c.value;
        EXPECT_EQ(m.Enable, c.enabled) << c.value;
    }
}

TEST(UpdateManifestTest, OnlyAJsonObjectIsAManifest)
{
    // Empty text, an array, a bare string, truncated JSON, an HTML page, two objects in a row and
    // null all fail: only exactly one top-level object is a manifest.
    for (const char* text : {"", "[]", "\"x\"", "{", "<html>Moved</html>", "{} {}", "null"}) {
        TUpdateManifest m;
        EXPECT_FALSE(ReadUpdateManifest(text, m)) << text;
    }
}

// The expectations fit one bit per digit 0 to 7. "15" sets bits 1 and 5, giving 0x02|0x20 = 0x22.
// In "0,a7" the comma and the letter are skipped, and bits 0 and 7 give 0x81. The digits 8 and 9
// set nothing.
TEST(UpdateManifestTest, TagDigitsNameGroupsAndOtherCharactersAreIgnored)
{
    EXPECT_EQ(TagMask("15"), 0x22);
    EXPECT_EQ(TagMask("0,a7"), 0x81);
    EXPECT_EQ(TagMask("89"), 0);
    EXPECT_EQ(TagMask(""), 0);
}

// 65535 is kept, while 65536, -1 and the string "300" all read as 0. A branch without a file list
// reports HasFiles false.
TEST(UpdateManifestTest, BranchSizesOutsideSixteenBitsCountAsAbsent)
{
    TUpdateManifest m;
    ASSERT_TRUE(ReadUpdateManifest(
        R"({"branch":[{"type":"Basic","UDSize":65535,"EFISize":65536},{"UDSize":-1,"EFISize":"300"}]})", m));
    ASSERT_EQ(m.Branches.size(), 2u);
    EXPECT_EQ(m.Branches[0].UDSize, 65535);
    EXPECT_EQ(m.Branches[0].EFISize, 0);
    EXPECT_EQ(m.Branches[1].UDSize, 0);
    EXPECT_EQ(m.Branches[1].EFISize, 0);
    EXPECT_FALSE(m.Branches[0].HasFiles);
}

// References resolve against the manifest's folder /v1/, and the manifest's own query is dropped.
// Spaces are trimmed, backslashes become slashes, dot segments collapse, and surplus ".." stops at
// the root. A scheme-relative reference takes https, an absolute one is kept exactly as written
// including its case, and a query-only reference replaces just the query. Each case also checks
// that ResolveManifestUrl with the real combiner gives the same result.
TEST(UrlCombineTest, ReferencesResolveAgainstTheManifestAddress)
{
    const std::string base = "https://up.example:8443/v1/update.json?x=1";
    const struct {
        const char* reference;
        const char* expected;
    } cases[] = {
        {"files/a.7z", "https://up.example:8443/v1/files/a.7z"},
        {" files/a.7z ", "https://up.example:8443/v1/files/a.7z"},
        {"/root.7z", "https://up.example:8443/root.7z"},
        {"../b/c.dll", "https://up.example:8443/b/c.dll"},
        {"../../../c.dll", "https://up.example:8443/c.dll"},
        {"./d/./e.dll", "https://up.example:8443/v1/d/e.dll"},
        {"files\\a.7z", "https://up.example:8443/v1/files/a.7z"},
        {"//cdn.example/x.7z", "https://cdn.example/x.7z"},
        {"http://other.example/x.7z", "http://other.example/x.7z"},
        {"HTTPS://other.example/x", "HTTPS://other.example/x"},
        {"a.7z?v=2#top", "https://up.example:8443/v1/a.7z?v=2#top"},
        {"?v=3", "https://up.example:8443/v1/update.json?v=3"},
    };
    for (const auto& c : cases) {
        std::string out;
        ASSERT_TRUE(CombineUrl(base, c.reference, out)) << c.reference;
        EXPECT_EQ(out, c.expected) << c.reference;
        EXPECT_EQ(ResolveManifestUrl(base, c.reference, CombineUrl), c.expected) << c.reference;
    }
}

TEST(UrlCombineTest, WithoutACombinationTheDocumentNameReplacesTheManifests)
{
    const TUrlCombine fails = [](const std::string&, const std::string&, std::string&) { return false; };
    EXPECT_EQ(ResolveManifestUrl(" http://up.example/v1/update.json ", " x/y/file.7z ", fails),
              "http://up.example/v1/file.7z");
    // A base that is no URL cannot be combined either.
    std::string out;
    EXPECT_FALSE(CombineUrl("update.json", "a.7z", out));
    // A base that is not a URL has no folder to use, so the reference comes back unchanged.
    EXPECT_EQ(ResolveManifestUrl("update.json", "a.7z", CombineUrl), "a.7z");
    // An empty value names nothing, not the manifest itself.
    EXPECT_EQ(ResolveManifestUrl("http://up.example/v1/update.json", "  ", CombineUrl), "");
}

// Only http and https followed by "//" count, with the scheme compared without case and leading
// spaces allowed. "https:a" lacks the slashes and is refused.
TEST(UrlCombineTest, OnlyWebAddressesAreDownloads)
{
    EXPECT_TRUE(IsWebUrl("http://a/b"));
    EXPECT_TRUE(IsWebUrl(" HTTPS://a/b"));
    EXPECT_FALSE(IsWebUrl("ftp://a/b"));
    EXPECT_FALSE(IsWebUrl("file:///c:/x"));
    EXPECT_FALSE(IsWebUrl("https:a"));
    EXPECT_FALSE(IsWebUrl("a/b"));
    EXPECT_TRUE(IsHttpsUrl("https://a"));
    EXPECT_FALSE(IsHttpsUrl("http://a"));
}
