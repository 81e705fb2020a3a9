/*
 * Exercises TComponentManifest's text form. Parse reads name=value lines, lookups ignore case,
 * Sort orders the entries, and Serialize writes a byte order mark followed by CRLF-terminated
 * lines.
 */
#include "core/ComponentManifest.h"

#include <gtest/gtest.h>

namespace {

TEST(ComponentManifest, RoundTripSortsTrimsAndKeepsTheBranchLine)
{
    TComponentManifest manifest;
    // Leading blank lines, a bare LF ending and a value that contains = are all accepted; the
    // value runs from the first = to the end of the line.
    manifest.Parse("\xEF\xBB\xBF\r\n\r\n"
                   "data\\bin\\xldl.dll=AAAA\r\n"
                   "Branch={\"v\":\"1=2\"}\r\n"
                   "Data\\Bin\\7za.dll=bbbb\n"
                   "\r\n");
    EXPECT_EQ(manifest.Value("DATA\\BIN\\7ZA.DLL"), "bbbb");
    EXPECT_EQ(manifest.Value("branch"), "{\"v\":\"1=2\"}");
    manifest.Set("Data\\Bin\\bcdedit.exe", "CCCC");
    manifest.Sort();
    // Blank lines are dropped, names keep the case they were read with, and Branch sorts first.
    EXPECT_EQ(manifest.Serialize(), "\xEF\xBB\xBF"
                                    "Branch={\"v\":\"1=2\"}\r\n"
                                    "Data\\Bin\\7za.dll=bbbb\r\n"
                                    "Data\\Bin\\bcdedit.exe=CCCC\r\n"
                                    "data\\bin\\xldl.dll=AAAA\r\n");

    TComponentManifest again;
    again.Parse(manifest.Serialize());
    EXPECT_EQ(again.Serialize(), manifest.Serialize());
}

TEST(ComponentManifest, SetReplacesWithoutRegardToCaseAndRemoveDeletes)
{
    TComponentManifest manifest;
    manifest.Set("Data\\Bin\\7za.dll", "1");
    manifest.Set("DATA\\BIN\\7ZA.DLL", "2");
    EXPECT_EQ(manifest.Names().size(), 1u);
    EXPECT_EQ(manifest.Value("data\\bin\\7za.dll"), "2");
    manifest.Remove("data\\BIN\\7za.dll");
    EXPECT_FALSE(manifest.Has("Data\\Bin\\7za.dll"));
    EXPECT_TRUE(manifest.Empty());
    EXPECT_EQ(manifest.Serialize(), "\xEF\xBB\xBF");
}

// A stored update manifest spanning lines would be cut at its first line break on the next read.
TEST(ComponentManifest, MultiLineValuesAreStoredOnOneLine)
{
    TComponentManifest manifest;
    // Each CR and each LF becomes one space, so the first CRLF plus two indent spaces yields four
    // spaces.
    manifest.Set("Branch", "{\r\n  \"a\": 1,\n  \"b\": [2]\r\n}");
    TComponentManifest read;
    read.Parse(manifest.Serialize());
    EXPECT_EQ(read.Value("Branch"), "{    \"a\": 1,   \"b\": [2]  }");
    EXPECT_EQ(read.Names().size(), 1u);
}

} // namespace
