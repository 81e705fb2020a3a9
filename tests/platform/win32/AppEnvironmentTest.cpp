/*
 * Exercises the Windows environment object against the real system. It covers folder creation,
 * writing over a read-only file, reading, copying, removing, hashing and file versions. Command
 * line splitting is compared with CommandLineToArgvW, and shell folders with
 * SHGetSpecialFolderPathW. Temporary folders must be unique, and the collision test swaps TempBase
 * and TempSeed to force taken names and a base folder that cannot be used.
 */
#include "platform/win32/WinAppEnvironment.h"

#include "base/CommandLine.h"
#include "platform/win32/WinFileSystem.h"
#include "platform/win32/WinText.h"

#include "Version.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

namespace {

TEST(WinAppEnvironment, FilesFoldersAndVersions)
{
    TTempFolder temp;
    TWinAppEnvironment env;
    const std::string nested = temp.Path("a\\b\\c");
    // ForceFolder makes every missing level of a\b\c and accepts a trailing backslash;
    // CreateFolder then reports false for the existing folder.
    EXPECT_TRUE(env.ForceFolder(nested + "\\"));
    EXPECT_TRUE(env.Files().DirectoryExists(nested));
    EXPECT_FALSE(env.CreateFolder(nested)); // exists already

    const std::string file = nested + "\\f.txt";
    ASSERT_TRUE(env.WriteFile(file, "one"));
    // On Windows, removing owner_write sets the file's read-only attribute.
    std::filesystem::permissions(std::filesystem::path(TTempFolder::ToU8(file)), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    EXPECT_TRUE(env.WriteFile(file, "two")); // read-only is no obstacle
    std::string bytes;
    ASSERT_TRUE(env.ReadFile(file, bytes));
    EXPECT_EQ(bytes, "two");
    EXPECT_TRUE(env.CopyFileOver(file, temp.Path("copy.txt")));
    EXPECT_TRUE(env.RemoveFile(file));
    EXPECT_FALSE(env.Files().FileExists(file));
    EXPECT_EQ(env.FileHash(temp.Path("copy.txt")), "B8A9F715DBB64FD5C56E7783C6820A61"); // small: the MD5 of "two"

    const std::string self = env.ExePath();
    EXPECT_EQ(env.FileVersion(self), ""); // test programs carry no version resource
    // The probe is looked up beside the test executable: everything in ExePath up to and including
    // its last backslash.
    const std::string probe = self.substr(0, self.find_last_of('\\') + 1) + "VeltraProbe.exe";
    // Its version text must equal the build's version macro.
    EXPECT_EQ(env.FileVersion(probe), VELTRA_VERSION_TEXT);
}

// The program splits its own command line; the system's splitter is the judge.
TEST(WinAppEnvironment, CommandLinesSplitAsTheSystemSplitsThem)
{
    // The lines cover quoted spaces, escaped quotes, runs of backslashes before quotes, doubled
    // quotes, tabs and runs of blanks, non-ASCII text, a trailing backslash and an unclosed quote.
    const wchar_t* lines[] = {
        L"Veltra.exe",
        L"\"C:\\Program Files\\Veltra\\Veltra.exe\" inst",
        L"\"C:\\a b\\\" x",
        L"prog  -RUNONCE\t 5000  ",
        L"prog \"D:\\用户 文件\\旧版.exe\"",
        L"prog a\\\\b c\\",
        L"prog \"a\\\\\" b",
        L"prog a\\\"b a\\\\\\\"b",
        L"prog \"\" \"a\"\"b\" a\"\"b \"a\"\"\"b\" \"\"\"a\"\"\" b",
        L"prog \"\"\"\" \"\"\"\"\" x\"\"\"\"\"\"y",
        L"prog \"unclosed quote",
    };
    // The system splits each line first; its pieces, narrowed, are the expected result.
    for (const wchar_t* line : lines) {
        SCOPED_TRACE(Narrow(line));
        int count = 0;
        wchar_t** system = CommandLineToArgvW(line, &count);
        ASSERT_NE(system, nullptr);
        std::vector<std::string> expected;
        for (int i = 0; i < count; ++i)
            expected.push_back(Narrow(system[i]));
        // LocalFree releases the array CommandLineToArgvW allocated.
        LocalFree(system);
        EXPECT_EQ(SplitCommandLine(Narrow(line)), expected);
    }
}

TEST(WinAppEnvironment, FoldersAreTheShellsOwn)
{
    TWinAppEnvironment env;
    const struct {
        int csidl;
        std::string folder;
    } cases[] = {
        {CSIDL_APPDATA, env.AppDataFolder()},
        {CSIDL_COMMON_DESKTOPDIRECTORY, env.CommonDesktopFolder()},
        {CSIDL_COMMON_PROGRAMS, env.CommonProgramsFolder()},
    };
    for (const auto& c : cases) {
        wchar_t shell[MAX_PATH + 1] = {};
        // FALSE: the shell is not asked to create the folder.
        ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, shell, c.csidl, FALSE));
        EXPECT_EQ(c.folder, Narrow(shell));
    }
}

TEST(WinAppEnvironment, EveryTemporaryFolderIsNewAndEmpty)
{
    TWinAppEnvironment env;
    const std::string first = env.CreateTempFolder();
    const std::string second = env.CreateTempFolder();
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first, second);
    // The folder comes back with a trailing backslash, ready for names to be appended.
    EXPECT_EQ(first.back(), '\\');
    // rfind at position 0 tests that the path starts with TempDir().
    EXPECT_EQ(first.rfind(TempDir(), 0), 0u) << "in the user's temporary folder";
    EXPECT_TRUE(env.Files().DirectoryExists(first));
    EXPECT_TRUE(std::filesystem::is_empty(std::filesystem::path(TTempFolder::ToU8(first))));
    env.DeleteTree(first);
    env.DeleteTree(second);
    EXPECT_FALSE(env.Files().DirectoryExists(first));
}

// Another process may hold the next names, as a folder (with its files) or as a
// file: they are passed over untouched and a name nobody holds is taken.
TEST(WinAppEnvironment, TemporaryFolderPassesOverNamesAlreadyTaken)
{
    TTempFolder temp;
    TWinAppEnvironment env;
    env.TempBase = temp.Path();
    env.TempSeed = [] { return 0xFFFFEu; }; // the five hex digits wrap after vltFFFFF
    // vltFFFFE is taken as a folder holding another file and vltFFFFF as a plain file. The seed
    // points at the first, so creation must skip both and wrap to vlt00000.
    std::filesystem::create_directory(std::filesystem::path(TTempFolder::ToU8(temp.Path("vltFFFFE"))));
    temp.Write("vltFFFFE\\theirs.txt", "theirs");
    temp.Write("vltFFFFF", "a file");

    const std::string folder = env.CreateTempFolder();
    EXPECT_EQ(folder, temp.Path("vlt00000") + "\\");
    const std::filesystem::path made(TTempFolder::ToU8(folder));
    EXPECT_TRUE(std::filesystem::is_directory(made));
    EXPECT_TRUE(std::filesystem::is_empty(made));
    std::string bytes;
    EXPECT_TRUE(env.ReadFile(temp.Path("vltFFFFE\\theirs.txt"), bytes));
    EXPECT_EQ(bytes, "theirs");
    EXPECT_TRUE(env.ReadFile(temp.Path("vltFFFFF"), bytes));
    EXPECT_EQ(bytes, "a file");

    EXPECT_EQ(env.CreateTempFolder(), temp.Path("vlt00001") + "\\") << "the folder just made is taken too";

    // A base that does not exist makes creation fail for a reason other than a taken name.
    env.TempBase = temp.Path("no such folder");
    EXPECT_EQ(env.CreateTempFolder(), "") << "no retries when the folder cannot be made at all";
}

} // namespace
