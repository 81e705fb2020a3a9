/*
 * Tests two checks of the running Windows against fake system info, registry and file system. The
 * first decides whether exFAT can be used, with a message explaining a refusal. The second decides
 * whether the system is a preinstallation environment. System files are looked up in the native
 * system folder, which the file-system fake models through NativeOnlyFiles.
 */
#include "core/WindowsFacts.h"

#include "support/FakeFileSystem.h"
#include "support/FakeRegistry.h"
#include "support/FakeSystem.h"

#include <gtest/gtest.h>

namespace {

// Builds a registry value that holds only an integer. Text below does the same for a string.
TRegistryValue Integer(int32_t value)
{
    TRegistryValue v;
    v.Integer = value;
    return v;
}

TRegistryValue Text(const std::string& text)
{
    TRegistryValue v;
    v.Text = text;
    return v;
}

TEST(WindowsFacts, ExFatByVersionAndDriver)
{
    TFakeSystemInfo system;
    TFakeFileSystem files;
    std::string message = "old";

    system.Version = {6, 0, 0};
    EXPECT_TRUE(ExFatSupported(system, files, message));
    // A supported system clears the message, so the "old" text must not survive.
    EXPECT_EQ(message, "");

    system.Version = {5, 1, 1};
    EXPECT_FALSE(ExFatSupported(system, files, message));
    EXPECT_EQ(message, "当前操作系统不支持ExFat文件系统。");

    system.Version = {5, 1, 3};
    // Here the third version field decides between the two refusals: 1 is unsupported, while 3
    // needs a patch.
    EXPECT_FALSE(ExFatSupported(system, files, message));
    EXPECT_EQ(message, "当前操作系统需要补丁KB955704的支持才能使用ExFat文件系统。");

    // The driver is looked up in the real system folder, not its redirected copy.
    files.NativeOnlyFiles.push_back("C:\\Windows\\system32\\drivers\\exfat.sys");
    // With the driver present, both this 5.1.3 system and the 5.2.2 one below are accepted.
    EXPECT_TRUE(ExFatSupported(system, files, message));
    system.Version = {5, 2, 2, 3790, true};
    EXPECT_TRUE(ExFatSupported(system, files, message));
}

class WinPE : public testing::Test {
protected:
    WinPE()
    {
        // An installed desktop Windows.
        registry.Set(kMachine, "SYSTEM\\CurrentControlSet\\Control", "SystemStartOptions",
                     TRegistryKind::Text, Text(" NOEXECUTE=OPTIN  FASTDETECT"));
        // A start-option line without MININT and a nonzero install date mark an installed system.
        // Each PE test below changes one of these.
        registry.Set(kMachine, kCurrentVersion, "InstallDate", TRegistryKind::Integer, Integer(1262304000));
    }
    bool Check() { return IsWinPE(system, registry, files); }

    static constexpr TRegistryRoot kMachine = TRegistryRoot::LocalMachine;
    static constexpr const char* kCurrentVersion = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
    TFakeSystemInfo system;
    TFakeRegistry registry;
    TFakeFileSystem files;
};

TEST_F(WinPE, InstalledWindowsIsNotPE)
{
    EXPECT_FALSE(Check());
}

TEST_F(WinPE, MiniNTKey)
{
    registry.AddKey(kMachine, "SYSTEM\\CurrentControlSet\\Control\\MiniNT");
    EXPECT_TRUE(Check());
}

TEST_F(WinPE, MiniNTStartOption)
{
    registry.Set(kMachine, "SYSTEM\\CurrentControlSet\\Control", "SystemStartOptions", TRegistryKind::Text,
                 Text("MININT  REDIRECT"));
    EXPECT_TRUE(Check());
}

TEST_F(WinPE, InstallDateZeroOrAbsent)
{
    registry.Set(kMachine, kCurrentVersion, "InstallDate", TRegistryKind::Integer, Integer(0));
    EXPECT_TRUE(Check());

    TFakeRegistry bare;
    bare.AddKey(kMachine, kCurrentVersion);
    // A key with no InstallDate value at all counts the same as a zero date.
    EXPECT_TRUE(IsWinPE(system, bare, files));
}

TEST_F(WinPE, BothPEToolsInTheRealSystemFolder)
{
    files.NativeOnlyFiles.push_back("C:\\Windows\\System32\\WPEInit.exe");
    // One of the two tools alone is not enough.
    EXPECT_FALSE(Check());
    files.NativeOnlyFiles.push_back("C:\\Windows\\System32\\wpeutil.exe");
    EXPECT_TRUE(Check());
}

} // namespace
