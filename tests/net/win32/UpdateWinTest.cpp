/*
 * Checks the Windows side of the updater. The system URL combiner must give the same result as the
 * portable CombineUrl for every kind of reference. TWinUpdateHost is then driven through one
 * file's life: a nested folder, a header check, the size and write time, a move that must not
 * overwrite, removal of a read-only file, and a refused start.
 */
#include "net/UrlCombine.h"
#include "net/win32/WinUpdateHost.h"
#include "net/win32/WinUrlCombine.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

// Returns a copy with every '/' turned into '\\', so that paths built by TTempFolder::Path reach
// the host in backslash form; for example "C:/t/a/b" becomes "C:\\t\\a\\b".
std::string Slashed(std::string path)
{
    for (auto& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

} // namespace

// The portable combination must answer as the system's does, since natively
// it stands in for it.
TEST(UpdateWinTest, SystemAndPortableUrlCombinationAgree)
{
    const std::string base = "https://up.example:8443/v1/update.json";
    // The references are relative, root-relative, dotted, scheme-relative, absolute, with a query
    // and fragment, and with a backslash, so the two combiners are compared on each kind.
    for (const char* reference : {"files/a.7z", "/root.7z", "../b/c.dll", "./d/./e.dll", "//cdn.example/x.7z",
                                  "http://other.example/x.7z", "a.7z?v=2#top", "files\\a.7z"}) {
        std::string system, portable;
        ASSERT_TRUE(WinCombineUrl(base, reference, system)) << reference;
        ASSERT_TRUE(CombineUrl(base, reference, portable)) << reference;
        EXPECT_EQ(system, portable) << reference;
    }
    // ResolveManifestUrl takes the combiner as a parameter; with the system one, "Data/x.7z"
    // replaces the base's last segment "update.json".
    EXPECT_EQ(ResolveManifestUrl("http://127.0.0.1:88/v1/update.json", "Data/x.7z", WinCombineUrl),
              "http://127.0.0.1:88/v1/Data/x.7z");
}

TEST(UpdateWinTest, HostMovesTimesAndStartsFiles)
{
    TTempFolder temp;
    TWinUpdateHost host({});
    const std::string folder = Slashed(temp.Path("a/b/c"));
    ASSERT_TRUE(host.ForceFolder(folder + "\\"));
    const std::string file = folder + "\\x.bin";
    temp.Write("a/b/c/x.bin", std::string("7z\xBC\xAF\x27\x1C", 6) + "rest");
    EXPECT_TRUE(host.IsSevenZip(file));
    std::int64_t size = 0;
    ASSERT_TRUE(host.FileSize(file, size));
    // Six header bytes plus the four of "rest" give 10.
    EXPECT_EQ(size, 10);

    // 45000.5 is 2023-03-15 12:00 local time.
    ASSERT_TRUE(host.SetLastWriteTime(file, 45000.5));
    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExA(file.c_str(), GetFileExInfoStandard, &data));
    FILETIME local{};
    SYSTEMTIME written{};
    // The time was set as local time, so the stored write time is converted to local time before
    // its fields are compared.
    FileTimeToLocalFileTime(&data.ftLastWriteTime, &local);
    FileTimeToSystemTime(&local, &written);
    EXPECT_EQ(written.wYear, 2023);
    EXPECT_EQ(written.wMonth, 3);
    EXPECT_EQ(written.wDay, 15);
    EXPECT_EQ(written.wHour, 12);

    const std::string moved = Slashed(temp.Path("moved.bin"));
    ASSERT_TRUE(host.MoveTo(file, moved));
    EXPECT_FALSE(host.FileExists(file));
    temp.Write("a/b/c/x.bin", "again");
    // The source exists again and the target is still there, so MoveTo has to fail rather than
    // overwrite.
    EXPECT_FALSE(host.MoveTo(file, moved)) << "a move never replaces";

    // The target is made read-only so that RemoveFile is checked on a file with that attribute.
    SetFileAttributesA(moved.c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(host.RemoveFile(moved));
    EXPECT_FALSE(host.FileExists(moved));

    // A file that is no program does not start.
    EXPECT_FALSE(host.StartProgram(file, {"x"}));
}
