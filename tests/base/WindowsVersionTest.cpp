#include "core/WindowsFacts.h"

#include "support/FakeFileSystem.h"
#include "support/FakeRegistry.h"
#include "support/FakeSystem.h"

#include <gtest/gtest.h>

namespace {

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

TEST(WindowsFacts, NamesByVersion)
{
    const struct {
        TWindowsVersion version;
        const char* name;
    } cases[] = {
        {{5, 0}, "Windows 2000"},
        {{5, 1, 3}, "Windows XP"},
        {{5, 2, 2, 3790, false}, "Windows XP"},
        {{5, 2, 2, 3790, true}, "Windows Server 2003"},
        {{5, 2, 2, 3790, true, true}, "Windows Server 2003 R2"},
        {{6, 0, 2, 6002, false}, "Windows Vista"},
        {{6, 0, 2, 6002, true}, "Windows Server 2008"},
        {{6, 1, 1, 7601, false}, "Windows 7"},
        {{6, 1, 1, 7601, true}, "Windows Server 2008 R2"},
        {{6, 2, 0, 9200, false}, "Windows 8"},
        {{6, 2, 0, 9200, true}, "Windows Server 2012"},
        {{6, 3, 0, 9600, false}, "Windows 8.1"},
        {{6, 3, 0, 9600, true}, "Windows Server 2012 R2"},
        {{10, 0, 0, 19045, false}, "Windows 10"},
        {{10, 0, 0, 14393, true}, "Windows Server 2016 Technical Preview"},
        {{4, 0}, "Unknown"},
        {{11, 0}, "Unknown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowsName(c.version), c.name);
    }
}

TEST(WindowsFacts, ShortNames)
{
    const struct {
        const char* product;
        const char* shortName;
    } cases[] = {
        {"Windows 7 Ultimate", "7"},
        {"Windows XP Professional", "XP"},
        {"Windows Server 2008 R2 Enterprise", "2008"},
        {"windows 10 Pro", "10"},
        {"Microsoft Windows Server 2003", "Microsoft"},
        {"Windows", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.product);
        EXPECT_EQ(WindowsShortName(c.product), c.shortName);
    }
}

TEST(WindowsFacts, AtLeastComparesVersionThenServicePack)
{
    EXPECT_TRUE(WindowsAtLeast({5, 1, 2}, 5, 1, 2));
    EXPECT_FALSE(WindowsAtLeast({5, 1, 1}, 5, 1, 2));
    EXPECT_TRUE(WindowsAtLeast({5, 2, 0}, 5, 1, 2));
    EXPECT_TRUE(WindowsAtLeast({10, 0, 0}, 6, 3));
    EXPECT_FALSE(WindowsAtLeast({6, 0, 2}, 6, 1));
}

TEST(WindowsFacts, ExFatByVersionAndDriver)
{
    TFakeSystemInfo system;
    TFakeFileSystem files;
    std::string message = "old";

    system.Version = {6, 0, 0};
    EXPECT_TRUE(ExFatSupported(system, files, message));
    EXPECT_EQ(message, "");

    system.Version = {5, 1, 1};
    EXPECT_FALSE(ExFatSupported(system, files, message));
    EXPECT_EQ(message, "当前操作系统不支持ExFat文件系统。");

    system.Version = {5, 1, 3};
    EXPECT_FALSE(ExFatSupported(system, files, message));
    EXPECT_EQ(message, "当前操作系统需要补丁KB955704的支持才能使用ExFat文件系统。");

    // The driver is looked up in the real system folder, not its redirected copy.
    files.NativeOnlyFiles.push_back("C:\\Windows\\system32\\drivers\\exfat.sys");
    EXPECT_TRUE(ExFatSupported(system, files, message));
    system.Version = {5, 2, 2, 3790, true};
    EXPECT_TRUE(ExFatSupported(system, files, message));
}

class WinPE : public testing::Test {
protected:
    WinPE()
    {
        // An installed desktop Windows.
        registry.Set(kMachine, "SYSTEM\\CurrentControlSet\\Control", "SystemStartOptions", TRegistryKind::Text,
                     Text(" NOEXECUTE=OPTIN  FASTDETECT"));
        registry.Set(kMachine, kCurrentVersion, "InstallDate", TRegistryKind::Integer, Integer(1262304000));
    }
    bool Check() { return IsWinPE(system, registry, files); }

    static constexpr TRegistryRoot kMachine = TRegistryRoot::LocalMachine;
    static constexpr const char* kCurrentVersion = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
    TFakeSystemInfo system;
    TFakeRegistry registry;
    TFakeFileSystem files;
};

TEST_F(WinPE, InstalledWindowsIsNotPE) { EXPECT_FALSE(Check()); }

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
    EXPECT_TRUE(IsWinPE(system, bare, files));
}

TEST_F(WinPE, BothPEToolsInTheRealSystemFolder)
{
    files.NativeOnlyFiles.push_back("C:\\Windows\\System32\\WPEInit.exe");
    EXPECT_FALSE(Check());
    files.NativeOnlyFiles.push_back("C:\\Windows\\System32\\wpeutil.exe");
    EXPECT_TRUE(Check());
}

} // namespace
