// The image mounter and DISM run their stand-in executables through the real
// launcher (quoting, the code page of a Chinese image name, working folders,
// exit codes, a file version read from the program), and the system's
// virtual-disk functions bind through their library.
#include "base/PathText.h"
#include "core/AppConfig.h"
#include "core/ProcessRunner.h"
#include "core/StopScope.h"
#include "imaging/DismClass.h"
#include "imaging/ISOClass.h"
#include "imaging/win32/WinVirtDisk.h"
#include "platform/Event.h"
#include "platform/ThreadError.h"
#include "platform/win32/WinAppEnvironment.h"
#include "platform/win32/WinProcessLauncher.h"
#include "platform/win32/WinSystemInfo.h"
#include "platform/win32/WinText.h"
#include "platform/win32/Wow64Redirection.h"
#include "support/TempFolder.h"
#include "support/VirtualStick.h"
#include "support/win32/ExeFolder.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

namespace {

// Gives TAppConfig an executable path inside a folder whose name has a space, and an empty
// parameter list.
class TTestEnvironment : public TWinAppEnvironment {
public:
    std::string ExePath() override { return Exe; }
    std::vector<std::string> Parameters() override { return {}; }
    std::string Exe;
};

std::string IsoBytes()
{
    // Zero bytes with the ISO 9660 identifier "CD001" placed one byte into sector 16 (byte 32768).
    std::string bytes(40000, '\0');
    bytes.replace(32769, 5, "CD001");
    return bytes;
}

class ImagingWin : public testing::Test {
protected:
    ImagingWin()
    {
        // Every folder TAppConfig uses lies under the temp folder, so the test leaves nothing
        // behind elsewhere.
        env.Exe = temp.Path("prog dir\\Veltra.exe");
        env.ForceFolder(temp.Path("prog dir\\Data\\Bin\\amd64"));
        config = std::make_unique<TAppConfig>(env);
        Install("OSFMount.com", "OSFMount.com");
        // A driver file written next to the mounter, with its hash recorded like the programs.
        EXPECT_TRUE(env.WriteFile(config->BinDir + "OSFMount64.sys", "the 64-bit driver"));
        config->RecordFileHash(config->BinDir + "OSFMount64.sys");
        Install("dism.exe", "amd64\\dism.exe");
        // Starts from an empty state. The environment variable tells the programs the test runs
        // where the state folder is.
        stick.Save(TStickState{});
        SetEnvironmentVariableW(L"VELTRA_STICK_STATE", Widen(stick.Folder()).c_str());
    }
    // Clears the variable so that later tests do not see this test's folder.
    ~ImagingWin() override { SetEnvironmentVariableW(L"VELTRA_STICK_STATE", nullptr); }

    void Install(const std::string& standIn, const std::string& name)
    {
        // Copies a program from the test executable's folder into BinDir and records its hash.
        EXPECT_TRUE(env.CopyFileOver(ExeDir() + "\\standins\\" + standIn, config->BinDir + name)) << name;
        config->RecordFileHash(config->BinDir + name);
    }
    void Fault(const std::string& name)
    {
        // Increments the named counter in the shared state. The next run of that program is then
        // expected to fail or hang.
        stick.Update([&](TStickState& state) { return ++state.Faults[name], true; });
    }

    TTempFolder temp;
    TTestEnvironment env;
    std::unique_ptr<TAppConfig> config;
    TVirtualStick stick{temp.Path("stick")};
    TWinProcessLauncher launcher;
    TProcessRunner runner{launcher, env.Files()};
    TWinSystemInfo system;
};

TEST_F(ImagingWin, TheMounterRunsItsCopiesWithAChineseImageName)
{
    // The image path contains Chinese characters and a space, to test quoting and the code page.
    const std::string iso = temp.Write("映像 文件.iso", IsoBytes());
    TOSFMountClass osf(runner, *config, true);
    ASSERT_TRUE(osf.Mount(iso)) << osf.LastError;
    // A drive such as "X:", two characters long.
    ASSERT_EQ(osf.Drive.size(), 2u);
    // The mounter runs from its copy in TempDir, not from BinDir.
    EXPECT_EQ(osf.ToolInUse, config->TempDir + "OSFMount.com");
    // The mounter writes the image path to stick/osfmount/<drive letter>/image.txt, and the test
    // checks it byte for byte.
    std::ifstream in(std::filesystem::path(TTempFolder::ToU8(stick.Folder())) / "osfmount" /
                         osf.Drive.substr(0, 1) / "image.txt",
                     std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), iso);
    ASSERT_TRUE(osf.Unmount()) << osf.LastError;

    Fault("osfmount.fail");
    EXPECT_FALSE(osf.Mount(iso));
    // Once the fail counter is set, Mount returns false and this text.
    EXPECT_EQ(osf.LastError, "Error: the device could not be created");

    // A hung tool ends with the task's stop, long before it would by itself.
    Fault("osfmount.hang");
    TEvent stop(TEvent::TReset::Manual, false);
    // Connects the stop event to the running task for the lifetime of this scope.
    const TStopScope scope(stop);
    std::thread stopper([&] {
        Sleep(300);
        stop.Set();
    });
    const DWORD start = GetTickCount();
    EXPECT_FALSE(osf.Mount(iso));
    stopper.join();
    // The mount stops within 3 seconds of starting, and the stop event is set after about 300 ms.
    EXPECT_LT(GetTickCount() - start, 3000u);
    EXPECT_EQ(osf.LastError, SystemErrorText(kRunStopped));
    EXPECT_EQ(osf.Drive, "");
    // Release deletes the copy in TempDir.
    osf.Release();
    EXPECT_FALSE(env.Files().FileExists(config->TempDir + "OSFMount.com"));
}

TEST_F(ImagingWin, DismRunsInTheSystemFolderAndGivesItsExitCode)
{
    // Wine answers the version of its own DISM for any file of that name, so
    // the choice by version is proven natively; here the stand-in is the
    // system's DISM.
    TWinFsRedirection redirection;
    TDismClass dism(runner, *config, system, &redirection);
    // Sets the system DISM path to a file inside the temp folder.
    dism.SystemPath = temp.Path("sys\\Dism.exe");
    ASSERT_TRUE(env.ForceFolder(temp.Path("sys")));
    ASSERT_TRUE(env.CopyFileOver(ExeDir() + "\\standins\\dism.exe", dism.SystemPath));
    // Probe must choose the system path and report that drivers can be exported.
    ASSERT_TRUE(dism.Probe()) << dism.ExePath << ": " << dism.LastError;
    EXPECT_EQ(dism.ExePath, dism.SystemPath);
    EXPECT_TRUE(dism.CanExportDrivers());

    const std::string target = temp.Path("驱动 备份");
    ASSERT_TRUE(env.ForceFolder(target));
    std::string output;
    std::string lastChunk;
    std::uint32_t code = 99;
    ASSERT_TRUE(dism.Run(
        DriverExportArguments(target), output, [&](const std::string& text) { lastChunk = text; }, &code));
    EXPECT_EQ(code, 0u);
    // The output must show that DISM ran with the system folder as its working folder.
    EXPECT_NE(output.find("Working folder: " + system.SystemDir() + "\r\n"), std::string::npos) << output;
    EXPECT_TRUE(env.Files().FileExists(target + "\\oem7.inf_amd64_0f3a\\oem7.inf"));
    EXPECT_NE(lastChunk.find("The operation completed successfully."), std::string::npos);

    Fault("dism.fail");
    // Run still returns true, because the program finished; its nonzero exit code arrives through
    // code.
    EXPECT_TRUE(dism.Run(DriverExportArguments(target), output, {}, &code));
    EXPECT_EQ(code, 1726u);

    // The abort byte ends a DISM that hangs, long before it would end by itself.
    Fault("dism.hang");
    std::atomic<std::uint8_t> abort{0};
    // Run watches this byte. Setting it to 1 after about 300 ms ends the hung program.
    dism.AbortFlag = &abort;
    std::thread stopper([&] {
        Sleep(300);
        abort = 1;
    });
    const DWORD start = GetTickCount();
    EXPECT_FALSE(dism.Run(DriverExportArguments(target), output, {}, &code));
    stopper.join();
    EXPECT_LT(GetTickCount() - start, 3000u);
    // A run stopped this way reports kRunStopped as its code.
    EXPECT_EQ(code, kRunStopped);
}

TEST_F(ImagingWin, TheVirtualDiskFunctionsBindAndFailCleanly)
{
    TWinVirtDisk virtDisk(system.SystemDir());
    ASSERT_TRUE(virtDisk.Load());
    IVirtDisk::THandle handle = nullptr;
    const std::string iso = temp.Write("a.iso", IsoBytes());
    // Opening a zero-filled ISO gives a nonzero error code and leaves the handle null.
    const std::uint32_t code = virtDisk.Open(iso, handle);
    EXPECT_NE(code, 0u);
    EXPECT_EQ(handle, nullptr);

    EXPECT_EQ(virtDisk.VolumeName("\\\\.\\NoSuchDevice9"), "");
    wchar_t volume[MAX_PATH] = {};
    // Asks the system for C:'s volume name, then checks that FirstMountPath maps that name back to
    // "C:\".
    ASSERT_TRUE(GetVolumeNameForVolumeMountPointW(L"C:\\", volume, MAX_PATH));
    EXPECT_EQ(virtDisk.FirstMountPath(Narrow(volume)), "C:\\");
    EXPECT_EQ(virtDisk.FirstMountPath("\\\\?\\Volume{00000000-0000-0000-0000-000000000000}\\"), "");
}

} // namespace
