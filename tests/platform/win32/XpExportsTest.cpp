// The fallbacks of the run-time lookups, in a process whose lookups see only what
// Windows XP (x86, or before its second service pack) exports.
#include "platform/win32/WinDiskIo.h"
#include "platform/win32/WinFileSystem.h"
#include "platform/win32/WinShell.h"
#include "platform/win32/WinSystemInfo.h"
#include "platform/win32/WinText.h"
#include "platform/win32/Wow64Redirection.h"
#include "support/MissingExports.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

// The executable's own GetTickCount64 import, which the XP shim resolves.
extern "C" __declspec(dllimport) ULONGLONG WINAPI GetTickCount64();

namespace {

// In place before main: each lookup resolves once, at its first use.
const TMissingExports gXp({"GetTickCount64", "Wow64DisableWow64FsRedirection",
                           "Wow64RevertWow64FsRedirection", "GetVolumePathNamesForVolumeNameW",
                           "IsWow64Process", "GetFirmwareEnvironmentVariableW"});

bool Asked(const char* name)
{
    const std::vector<std::string> asked = TMissingExports::Asked();
    return std::find(asked.begin(), asked.end(), name) != asked.end();
}

TEST(XpExports, TickCountIsCountedFromGetTickCount)
{
    ASSERT_TRUE(gXp.Active());
    const DWORD before = GetTickCount();
    const ULONGLONG first = GetTickCount64();
    Sleep(20);
    const ULONGLONG second = GetTickCount64();
    const DWORD after = GetTickCount();
    EXPECT_TRUE(Asked("GetTickCount64"));
    // No wrap of the 32-bit count has been seen: the low half is the system's count.
    EXPECT_GE(static_cast<DWORD>(first), before);
    EXPECT_GE(second, first + 10);
    EXPECT_LE(static_cast<DWORD>(second), after);
}

TEST(XpExports, RedirectionSwitchesDoNothing)
{
    ASSERT_TRUE(gXp.Active());
    // Nothing to switch off: the seam says so and its revert is harmless.
    TWinFsRedirection seam;
    EXPECT_FALSE(seam.Disable());
    seam.Revert();
    {
        TWow64RedirectionOff off;
        EXPECT_FALSE(off.Off());
    }
    EXPECT_TRUE(Asked("Wow64DisableWow64FsRedirection"));
    // The native file test switches redirection off around its look.
    TWinFileSystem files;
    EXPECT_TRUE(files.NativeFileExists(SystemDir() + "\\kernel32.dll"));
    EXPECT_FALSE(files.NativeFileExists(SystemDir() + "\\no-such-file.dll"));
}

TEST(XpExports, VolumeRootsComeFromTheDriveLetters)
{
    ASSERT_TRUE(gXp.Active());
    wchar_t volume[MAX_PATH + 1] = {};
    ASSERT_TRUE(GetVolumeNameForVolumeMountPointW(L"C:\\", volume, MAX_PATH + 1));
    TWinDiskIo io;
    const std::vector<std::string> roots = io.VolumeRoots(Narrow(volume));
    EXPECT_TRUE(Asked("GetVolumePathNamesForVolumeNameW"));
    EXPECT_NE(std::find(roots.begin(), roots.end(), "C:\\"), roots.end());
    for (const std::string& root : roots) {
        SCOPED_TRACE(root);
        wchar_t named[MAX_PATH + 1] = {};
        ASSERT_TRUE(GetVolumeNameForVolumeMountPointW(Widen(root).c_str(), named, MAX_PATH + 1));
        EXPECT_EQ(lstrcmpiW(named, volume), 0) << "a root of another volume";
    }
}

TEST(XpExports, SystemFactsWithoutTheNewerQueries)
{
    ASSERT_TRUE(gXp.Active());
    EXPECT_FALSE(IsWow64());
    EXPECT_FALSE(IsUefiFirmware());
    EXPECT_TRUE(Asked("IsWow64Process"));
    EXPECT_TRUE(Asked("GetFirmwareEnvironmentVariableW"));
}

} // namespace
