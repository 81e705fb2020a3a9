/*
 * Exercises the Windows helpers against the live system: files and folders in fresh temporary
 * folders, shell shortcuts and explorer calls, registry reads and writes under random per-run
 * keys, and memory, version, drive and processor facts. Tests that write to disk or the registry
 * make their own TTempFolder or key and remove it. As a result, no test depends on another's
 * leftovers. Several expectations assume the host: a 64-bit process, the Chinese number format and
 * code page, and, for the version branches, an optional VELTRA_EXPECT_WINDOWS variable naming the
 * expected major.minor.
 */
#include "base/PathText.h"
#include "base/SizeText.h"
#include "base/Text.h"
#include "base/WindowsVersion.h"
#include "core/FileDigest.h"
#include "core/FileSearch.h"
#include "core/WindowsFacts.h"
#include "platform/Digest.h"
#include "platform/win32/Privileges.h"
#include "platform/win32/ProcessWindows.h"
#include "platform/win32/Shortcuts.h"
#include "platform/win32/WinDrives.h"
#include "platform/win32/WinFileSystem.h"
#include "platform/win32/WinFingerprintSource.h"
#include "platform/win32/WinRegistry.h"
#include "platform/win32/WinShell.h"
#include "platform/win32/WinSystemInfo.h"
#include "platform/win32/WinText.h"
#include "platform/win32/Wow64Redirection.h"
#include "support/TempFolder.h"

#include <windows.h>

#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <cstring>
#include <random>

namespace {

using TList = std::vector<std::string>;

TEST(WinFiles, SizeDateAndReplace)
{
    TTempFolder temp;
    // The non-ASCII name checks that paths reach the wide API intact. The content is 8 + 12 + 11 =
    // 31 bytes, since the escaped backslash before x counts as one byte.
    const std::string file = temp.Write("设置.ini", "[Boot]\r\nPath=OLD\\x\r\nAgain=OLD\r\n");
    EXPECT_EQ(FileSize(file), 31u);
    // A missing file reads as size 0 rather than as a failure.
    EXPECT_EQ(FileSize(temp.Path("missing")), 0u);
    TLocalDateTime date;
    EXPECT_TRUE(FileDate(file, date));
    EXPECT_GE(date.Year, 2020);

    // The file is made read-only first, and the replacement below is still expected to succeed.
    SetFileAttributesW(Widen(file).c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(ReplaceInFile(file, "OLD", "新"));
    // The replacement text is stored in the ANSI code page rather than UTF-8, so the expected size
    // is built from Utf8ToAnsi.
    std::string expected = "[Boot]\r\nPath=" + Utf8ToAnsi("新") + "\\x\r\nAgain=" + Utf8ToAnsi("新") + "\r\n";
    EXPECT_EQ(FileSize(file), expected.size());
    // The search text is given in UTF-8 yet is expected to match the ANSI bytes written above.
    // With 新 taking two bytes under code page 936, the size goes from 31 to 29 and then to 27, so
    // the file must also shrink.
    EXPECT_TRUE(ReplaceInFile(file, Narrow(L"新"), "a"));
    EXPECT_EQ(FileSize(file), 27u); // cut to the shorter length
    EXPECT_FALSE(ReplaceInFile(temp.Path("missing"), "a", "b"));
}

TEST(WinFiles, ShellCopyAndDeleteTree)
{
    TTempFolder temp;
    CreateDirectoryW(Widen(temp.Path("src")).c_str(), nullptr);
    CreateDirectoryW(Widen(temp.Path("src\\deep")).c_str(), nullptr);
    temp.Write("src\\a.txt", "a");
    temp.Write("src\\deep\\b.txt", "bb");
    // The destination folder does not exist yet. The nested file arriving there shows that the
    // copy recurses.
    EXPECT_TRUE(CopyFiles(temp.Path("src"), temp.Path("dst")));
    EXPECT_EQ(FileSize(temp.Path("dst\\deep\\b.txt")), 2u);

    // A trailing backslash still removes the folder itself.
    EXPECT_TRUE(DeleteTree(temp.Path("dst") + "\\"));
    EXPECT_FALSE(DirectoryExists(temp.Path("dst")));
    // A wildcard empties the folder but keeps the folder.
    EXPECT_TRUE(DeleteTree(temp.Path("src\\*")));
    EXPECT_TRUE(DirectoryExists(temp.Path("src")));
    EXPECT_FALSE(FileExists(temp.Path("src\\a.txt")));
}

TEST(WinFiles, FoldersAndTempNames)
{
    EXPECT_TRUE(DirectoryExists(WindowsDir()));
    EXPECT_TRUE(DirectoryExists(SystemDir()));
    // The trailing backslash lets callers append a file name directly.
    EXPECT_EQ(TempDir().back(), '\\');
    EXPECT_FALSE(SpecialFolder(CSIDL_APPDATA).empty());

    // With true the file is created on disk; with false only a name is produced, as the checks
    // below show.
    const std::string kept = TempFileName("vlt", true);
    ASSERT_FALSE(kept.empty());
    EXPECT_TRUE(FileExists(kept));
    DeleteFileW(Widen(kept).c_str());
    const std::string gone = TempFileName("vlt", false);
    EXPECT_FALSE(gone.empty());
    EXPECT_FALSE(FileExists(gone));

    TTempFolder temp;
    EXPECT_TRUE(IsWritable(temp.Path()));
    EXPECT_FALSE(IsWritable(temp.Path("missing")));
}

TEST(WinFiles, SearchAndListOnTheRealFileSystem)
{
    TTempFolder temp;
    CreateDirectoryW(Widen(temp.Path("Images")).c_str(), nullptr);
    temp.Write("a.gho", "1");
    temp.Write("notes.txt", "1");
    temp.Write("Images\\b.Wim", "1");
    TWinFileSystem files;
    std::atomic<bool> cancel{false};
    TList list;
    // Extensions match without regard to case, since .wim finds b.Wim. The search descends into
    // Images and skips notes.txt. Result order is not relied on, hence the sort.
    EXPECT_TRUE(SearchFiles(files, cancel, {temp.Path(), {".gho", ".wim"}}, list));
    std::sort(list.begin(), list.end());
    // After sorting, the Images entry comes first because 'I' (0x49) sorts before 'a' (0x61).
    EXPECT_EQ(list, (TList{temp.Path("Images\\b.Wim"), temp.Path("a.gho")}));

    list.clear();
    EXPECT_TRUE(ListFiles(files, temp.Path(), "*.txt", list, false));
    EXPECT_EQ(list, TList{temp.Path("notes.txt")});
}

TEST(WinFiles, FileSHA1MatchesTheDigestOfTheContent)
{
    TTempFolder temp;
    // The odd length means the content cannot be a whole number of any power-of-two read block.
    // The embedded zero byte checks that the content is not handled as a C string.
    std::string content(5 * 1024 * 1024 + 7, 'q');
    content[12345] = '\0';
    EXPECT_EQ(FileSHA1(temp.Write("x.bin", content)), DigestHex(TDigestKind::Sha1, content));
    // An unreadable file yields an empty digest.
    EXPECT_EQ(FileSHA1(temp.Path("none")), "");
}

TEST(WinShell, ShortcutRoundTripAndX86Rule)
{
    TTempFolder temp;
    const std::string target = temp.Write("tool.exe", "MZ");
    const std::string link = temp.Path("tool.lnk");
    ASSERT_TRUE(CreateShortcut(link, target, "desc", 0, target, "-x", temp.Path()));
    // SameText compares without case, because the shell may hand back the path in a different
    // case.
    EXPECT_TRUE(SameText(ShortcutTarget(link), target)) << ShortcutTarget(link);
    // A missing shortcut reads as an empty target.
    EXPECT_EQ(ShortcutTarget(temp.Path("none.lnk")), "");

    // The x86 folder suffix is matched without case and removed.
    EXPECT_EQ(WithoutX86Folder("C:\\Program Files (X86)\\App\\a.exe"), "C:\\Program Files\\App\\a.exe");
    // The suffix is left alone when it does not end a folder name.
    EXPECT_EQ(WithoutX86Folder("C:\\a (x86)b\\c"), "C:\\a (x86)b\\c");
}

TEST(WinShell, WindowsAndPrivileges)
{
    // Process id 0 finds no window.
    EXPECT_EQ(FindProcessWindow(0), nullptr);
    EXPECT_FALSE(ExploreFolder("Z:\\no\\such\\folder"));
    EXPECT_FALSE(SelectInExplorer("Z:\\no\\such\\file"));
    std::string error;
    // An unknown privilege name fails and fills the error text.
    EXPECT_FALSE(EnablePrivilege("SeNoSuchPrivilege", true, &error));
    EXPECT_FALSE(error.empty());
}

// This test is a 64-bit program: there is no redirection to switch off, and
// the guard and the seam say so rather than pretend.
TEST(WinShell, NoRedirectionToSwitchOffInA64BitProcess)
{
    {
        // The inner scope ends the guard's life before the seam is tried.
        TWow64RedirectionOff guard;
        EXPECT_FALSE(guard.Off());
    }
    TWinFsRedirection seam;
    EXPECT_FALSE(seam.Disable());
    seam.Revert();
    // The real system folder is still reachable afterwards.
    EXPECT_TRUE(FileExists(IncludeTrailingDelimiter(SystemDir()) + "cmd.exe"));
}

TEST(WinRegistry, MissingKeyGivesTheDefaultForEveryKind)
{
    TWinRegistry registry;
    TRegistryValue def;
    def.Integer = 42;
    def.Float = 2.5;
    def.Text = "默认";
    def.Boolean = true;
    for (auto kind : {TRegistryKind::Integer, TRegistryKind::Float, TRegistryKind::Text, TRegistryKind::DateTime,
                      TRegistryKind::Date, TRegistryKind::Time, TRegistryKind::Boolean}) {
        SCOPED_TRACE(static_cast<int>(kind));
        TRegistryValue value;
        // For a missing key, the whole default value is returned with success, whatever the kind.
        // That is why every field is compared, not only the field of the kind read.
        EXPECT_TRUE(registry.ReadRegistry(TRegistryRoot::LocalMachine, "SOFTWARE\\Veltra\\NoSuchKey", "x", def, kind,
                                          value));
        EXPECT_EQ(value.Integer, 42);
        EXPECT_EQ(value.Float, 2.5);
        EXPECT_EQ(value.Text, "默认");
        EXPECT_TRUE(value.Boolean);
        EXPECT_TRUE(registry.ReadRegistry32(TRegistryRoot::CurrentUser, "Software\\Veltra\\NoSuchKey", "x", def,
                                            kind, value));
        EXPECT_EQ(value.Text, "默认");
    }
}

TEST(WinRegistry, WriteThenReadEachKind)
{
    TWinRegistry registry;
    // A random subkey under the current user needs no elevation and keeps repeated or parallel
    // runs apart.
    const std::string key = "Software\\VeltraTest\\" + std::to_string(std::random_device{}());
    TRegistryValue in;
    in.Integer = -7;
    in.Float = 45123.25;
    in.Text = "中文值";
    in.Boolean = true;
    const TRegistryRoot user = TRegistryRoot::CurrentUser;
    ASSERT_TRUE(registry.WriteRegistry(user, key, "i", TRegistryKind::Integer, in));
    // DateTime values travel in the Float field, and the same number is expected back exactly.
    ASSERT_TRUE(registry.WriteRegistry(user, key, "f", TRegistryKind::DateTime, in));
    ASSERT_TRUE(registry.WriteRegistry(user, key, "t", TRegistryKind::Text, in));
    ASSERT_TRUE(registry.WriteRegistry(user, key, "b", TRegistryKind::Boolean, in));
    EXPECT_TRUE(registry.RegistryKeyExists(user, key));

    TRegistryValue out;
    EXPECT_TRUE(registry.ReadRegistry(user, key, "i", {}, TRegistryKind::Integer, out));
    EXPECT_EQ(out.Integer, -7);
    EXPECT_TRUE(registry.ReadRegistry(user, key, "f", {}, TRegistryKind::DateTime, out));
    EXPECT_EQ(out.Float, 45123.25);
    EXPECT_TRUE(registry.ReadRegistry(user, key, "t", {}, TRegistryKind::Text, out));
    EXPECT_EQ(out.Text, "中文值");
    EXPECT_TRUE(registry.ReadRegistry(user, key, "b", {}, TRegistryKind::Boolean, out));
    EXPECT_TRUE(out.Boolean);
    // Missing values: text reads empty, the other kinds fail; a wrong kind fails.
    EXPECT_TRUE(registry.ReadRegistry(user, key, "none", {}, TRegistryKind::Text, out));
    EXPECT_EQ(out.Text, "");
    EXPECT_FALSE(registry.ReadRegistry(user, key, "none", {}, TRegistryKind::Integer, out));
    // Reading a text value as Float fails.
    EXPECT_FALSE(registry.ReadRegistry(user, key, "t", {}, TRegistryKind::Float, out));

    // RegDeleteKeyW only removes keys without subkeys. This key holds values only, so one call
    // suffices.
    RegDeleteKeyW(HKEY_CURRENT_USER, Widen(key).c_str());
    EXPECT_FALSE(registry.RegistryKeyExists(user, key));
}

TEST(WinRegistry, ListsTheDirectSubkeys)
{
    TWinRegistry registry;
    const std::string key = "Software\\VeltraTest\\" + std::to_string(std::random_device{}());
    const TRegistryRoot user = TRegistryRoot::CurrentUser;
    // Writing a value under a nested path creates the missing keys on the way. The Description key
    // is a grandchild, so only two direct children are expected.
    for (const char* child : {"BCD00000000", "子项 二", "BCD00000000\\Description"})
        ASSERT_TRUE(registry.WriteRegistry(user, key + "\\" + child, "KeyName", TRegistryKind::Text, {}));
    std::vector<std::string> names;
    ASSERT_TRUE(registry.SubKeys(user, key, names));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"BCD00000000", "子项 二"}));
    // A missing key fails and leaves the list empty.
    EXPECT_FALSE(registry.SubKeys(user, key + "\\missing", names));
    EXPECT_TRUE(names.empty());
    // An empty path lists the subkeys of the root itself.
    ASSERT_TRUE(registry.SubKeys(TRegistryRoot::LocalMachine, "", names));
    EXPECT_TRUE(std::any_of(names.begin(), names.end(),
                            [](const std::string& n) { return SameText(n, "Software"); }));

    // Keys are deleted deepest first, because RegDeleteKeyW cannot remove a key that still has
    // subkeys.
    for (const char* child : {"\\BCD00000000\\Description", "\\BCD00000000", "\\子项 二", ""})
        RegDeleteKeyW(HKEY_CURRENT_USER, Widen(key + child).c_str());
}

TEST(WinSystem, FactsOfTheRunningSystem)
{
    EXPECT_GT(TotalMemory(), 0u);
    EXPECT_GT(AvailableMemory(), 0u);
    EXPECT_LE(AvailableMemory(), TotalMemory());
    const TWindowsVersion version = CurrentWindowsVersion();
    // A major version of 5 or more covers XP onwards.
    EXPECT_GE(version.Major, 5);
    EXPECT_NE(WindowsName(version), "Unknown");
    EXPECT_FALSE(WindowsProductName().empty());
    EXPECT_FALSE(IsWow64()); // this test is a 64-bit program
    EXPECT_EQ(FormatSize(1023, SystemNumberFormat()), "1,023 bytes"); // zh_CN separators
}

// The branches that follow the running Windows, as the system answers them: the XP side
// of each under VELTRA_EXPECT_WINDOWS=5.2 (the XP prefix), the later side elsewhere.
TEST(RunningWindows, VersionDependentBranches)
{
    const TWindowsVersion version = CurrentWindowsVersion();
    if (const char* expected = std::getenv("VELTRA_EXPECT_WINDOWS")) {
        // The variable lets a run assert which Windows it is on before trusting the branches
        // below.
        ASSERT_EQ(std::to_string(version.Major) + "." + std::to_string(version.Minor), expected);
    }
    // Any release below 6.0 counts as the XP side.
    const bool xp = !WindowsAtLeast(version, 6, 0);
    TWinSystemInfo system;
    TWinFileSystem files;
    std::string message;
    EXPECT_EQ(ExFatSupported(system, files, message), !xp);
    // XP x64 has the service pack the exFAT update needs, but not its driver.
    EXPECT_EQ(message, xp ? "当前操作系统需要补丁KB955704的支持才能使用ExFat文件系统。" : "");
    EXPECT_EQ(files.NeedsTrailingDotFix(), !WindowsAtLeast(version, 6, 1));
    if (xp) {
        // The x64 edition of XP answers 5.2, the number of Server 2003, as a workstation.
        EXPECT_FALSE(version.Server);
        EXPECT_EQ(WindowsName(version), "Windows XP");
    }
}

// Before Vista the program hands over through its message loop; later it ends at once,
// which would end this test too, so that side is left to the program's own start.
TEST(RunningWindows, StartAndExitBeforeVistaStartsTheCopyAndQuitsTheLoop)
{
    if (WindowsAtLeast(CurrentWindowsVersion(), 6, 0))
        GTEST_SKIP() << "ends the calling process at once from Vista on";
    TTempFolder temp;
    const std::string marker = temp.Path("started.txt");
    MSG message;
    // Any pending quit message is drained first, so the peek below only sees one posted by
    // StartAndExit.
    while (PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    // The command writes a marker file to prove the new process really ran.
    StartAndExit(SystemDir() + "\\cmd.exe", "/c echo started>\"" + marker + "\"");
    EXPECT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "no quit message posted";
    // The marker is polled for up to 200 × 50 ms, or 10 seconds.
    for (int i = 0; i < 200 && !FileExists(marker); ++i)
        Sleep(50);
    EXPECT_TRUE(FileExists(marker)) << "the copy did not start";
}

TEST(WinSystem, DrivesOfTheRunningSystem)
{
    const TList drives = LogicalDrives();
    ASSERT_FALSE(drives.empty());
    EXPECT_NE(std::find(drives.begin(), drives.end(), "C:\\"), drives.end());
    EXPECT_TRUE(DriveReady("C:\\"));
    // "1:" is not a drive letter, so it is never ready.
    EXPECT_FALSE(DriveReady("1:\\"));
    uint64_t available = 0, total = 0, free = 0;
    EXPECT_TRUE(FreeSpace("C:\\", available, total, free));
    EXPECT_GT(total, 0u);
}

// The processor and adapter parts only: no test opens a physical disk.
TEST(WinSystem, FingerprintProcessorAndAdapterParts)
{
    TWinFingerprintSource source;
    uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
    ASSERT_TRUE(source.Cpuid0(eax, ebx, ecx, edx));
    char vendor[13] = {};
    std::memcpy(vendor, &ebx, 4);
    std::memcpy(vendor + 4, &edx, 4);
    std::memcpy(vendor + 8, &ecx, 4);
    // CPUID leaf 0 returns the 12-byte vendor string in EBX, EDX, ECX order. A length of 12 shows
    // there is no zero byte inside it.
    EXPECT_EQ(std::string(vendor).size(), 12u) << vendor;
    std::array<uint8_t, 6> mac{};
    const TAdapterAnswer answer = source.FirstAdapterAddress(mac);
    // Either answer is accepted, because the machine may have no network adapter.
    EXPECT_TRUE(answer == TAdapterAnswer::Found || answer == TAdapterAnswer::NoAdapters);
}

} // namespace
