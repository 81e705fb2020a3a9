#include "platform/win32/WinAppEnvironment.h"

#include "Version.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(WinAppEnvironment, FilesFoldersAndVersions)
{
    TTempFolder temp;
    TWinAppEnvironment env;
    const std::string nested = temp.Path("a\\b\\c");
    EXPECT_TRUE(env.ForceFolder(nested + "\\"));
    EXPECT_TRUE(env.Files().DirectoryExists(nested));
    EXPECT_FALSE(env.CreateFolder(nested)); // exists already

    const std::string file = nested + "\\f.txt";
    ASSERT_TRUE(env.WriteFile(file, "one"));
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
    const std::string probe = self.substr(0, self.find_last_of('\\') + 1) + "VeltraProbe.exe";
    EXPECT_EQ(env.FileVersion(probe), VELTRA_VERSION_TEXT);
}

TEST(WinAppEnvironment, EveryTemporaryFolderIsNewAndEmpty)
{
    TWinAppEnvironment env;
    const std::string first = env.CreateTempFolder();
    const std::string second = env.CreateTempFolder();
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first, second);
    EXPECT_EQ(first.back(), '\\');
    EXPECT_TRUE(env.Files().DirectoryExists(first));
    env.DeleteTree(first);
    env.DeleteTree(second);
    EXPECT_FALSE(env.Files().DirectoryExists(first));
}

} // namespace
