/*
 * Tests TWinVolumeFiles on real files in a temporary folder. Results are checked through the raw
 * Win32 attribute query and standard streams, not through the class under test.
 */
#include "platform/win32/WinVolumeFiles.h"

#include "platform/win32/WinText.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>

namespace {

// Returns INVALID_FILE_ATTRIBUTES for a missing path, which the tests use to prove a file or
// folder is gone.
DWORD Attributes(const std::string& path)
{
    return GetFileAttributesW(Widen(path).c_str());
}

void Put(const std::string& path, const std::string& bytes)
{
    // ToU8 lets non-ASCII names reach the file system intact through std::filesystem::path.
    std::ofstream(std::filesystem::path(TTempFolder::ToU8(path)), std::ios::binary) << bytes;
}

std::string Text(const std::string& path)
{
    std::ifstream in(std::filesystem::path(TTempFolder::ToU8(path)), std::ios::binary);
    // The extra parentheses keep the declaration from being parsed as a function.
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(WinVolumeFiles, AttributesAreSetAndClearedAgain)
{
    TTempFolder temp;
    TWinVolumeFiles files;
    const std::string icon = temp.Path("Icon.ico");
    Put(icon, "icon");
    ASSERT_TRUE(files.SetAttributes(icon, kAttrHidden | kAttrSystem | kAttrReadOnly));
    // The mask 0x7 keeps only the read-only (1), hidden (2) and system (4) bits.
    EXPECT_EQ(Attributes(icon) & 0x7u,
              static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(files.SetAttributes(icon, kAttrNormal));
    EXPECT_EQ(Attributes(icon) & 0x7u, 0u);
    EXPECT_FALSE(files.SetAttributes(temp.Path("missing"), kAttrHidden));
}

TEST(WinVolumeFiles, AMoveReplacesAReadOnlyFileOfTheSameName)
{
    TTempFolder temp;
    TWinVolumeFiles files;
    const std::string source = temp.Path("新.txt"), target = temp.Path("旧.txt");
    Put(source, "new");
    Put(target, "old");
    ASSERT_TRUE(files.SetAttributes(target, kAttrReadOnly));
    // The move must succeed even though the target is read-only.
    ASSERT_TRUE(files.MoveFileOver(source, target));
    EXPECT_EQ(Text(target), "new");
    EXPECT_EQ(Attributes(source), INVALID_FILE_ATTRIBUTES);
}

TEST(WinVolumeFiles, OnlyAnEmptyFolderIsRemovedEvenWhenItShowsAnIcon)
{
    TTempFolder temp;
    TWinVolumeFiles files;
    const std::string full = temp.Path("我的工具"), empty = temp.Path("GHO");
    ASSERT_TRUE(CreateDirectoryW(Widen(full).c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW(Widen(empty).c_str(), nullptr));
    Put(full + "\\a.txt", "kept");
    EXPECT_FALSE(files.RemoveEmptyFolder(full));
    EXPECT_EQ(Text(full + "\\a.txt"), "kept");
    ASSERT_TRUE(files.SetAttributes(empty, kAttrSystem | kAttrReadOnly));
    // A system, read-only folder is still removed once it is empty.
    EXPECT_TRUE(files.RemoveEmptyFolder(empty));
    EXPECT_EQ(Attributes(empty), INVALID_FILE_ATTRIBUTES);
}

} // namespace
