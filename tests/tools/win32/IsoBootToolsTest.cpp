// oscdimg and the emulator as real processes: the stand-in executables run
// through the real launcher, and the emulator's stand-in opens a real window.
#include "core/AppConfig.h"
#include "core/ProcessRunner.h"
#include "core/StopScope.h"
#include "platform/ArchiveExtractor.h"
#include "platform/Event.h"
#include "platform/win32/WinAppEnvironment.h"
#include "platform/win32/WinProcessLauncher.h"
#include "platform/win32/WinSystemInfo.h"
#include "platform/win32/WinText.h"
#include "support/TempFolder.h"
#include "support/VirtualStick.h"
#include "support/win32/ExeFolder.h"
#include "tools/OscdimgClass.h"
#include "tools/QemuClass.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

namespace {

constexpr const char* kTitle = "Veltra - 模拟测试（按住 Ctrl + Alt 释放鼠标）";

// The file is read whole in binary, with no newline translation. A file that cannot be opened
// yields empty text.
std::string ReadText(const std::string& file)
{
    std::ifstream in(std::filesystem::path(TTempFolder::ToU8(file)), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// "Extracts" the emulator's stand-in and its firmware files.
class TEmulatorArchive : public IArchiveExtractor {
public:
    explicit TEmulatorArchive(IAppEnvironment& env) : env_(env) {}
    bool ExtractAll(const std::string&, const std::string& folder, const std::string&,
                    std::string& errorText) override
    {
        errorText.clear();
        // The && chain stops at the first failed step. Folder must already end in a backslash.
        return env_.CopyFileOver(ExeDir() + "\\standins\\myqemu.exe", folder + "myqemu.exe") &&
               env_.WriteFile(folder + "efi64.bin", "firmware") &&
               env_.WriteFile(folder + "efi32.bin", "firmware");
    }

private:
    IAppEnvironment& env_;
};

// The system as it is, but the program lives in the test's folder.
class TTestEnvironment : public TWinAppEnvironment {
public:
    // Parameters is empty so that the test runner's own arguments are never read as the program's.
    std::string ExePath() override { return Exe; }
    std::vector<std::string> Parameters() override { return {}; }
    std::string Exe;
};

class IsoBootTools : public testing::Test {
protected:
    IsoBootTools()
    {
        // The space in "prog dir" makes every tool path need quoting on the command lines.
        env.Exe = temp.Path("prog dir\\Veltra.exe");
        env.ForceFolder(temp.Path("prog dir\\Data\\Bin\\Oscdimg"));
        config = std::make_unique<TAppConfig>(env);
        const std::string oscdimg = config->BinDir + "Oscdimg\\";
        EXPECT_TRUE(
            env.CopyFileOver(ExeDir() + "\\standins\\oscdimg_amd64.exe", oscdimg + "oscdimg_amd64.exe"));
        for (const char* file : {"etfsboot.com", "efisys.bin", "grldr"})
            EXPECT_TRUE(env.WriteFile(oscdimg + file, std::string("boot file ") + file));
        // Hashes are recorded only after the files are written, so the tools' checks find them
        // unchanged.
        for (const char* file : {"oscdimg_amd64.exe", "etfsboot.com", "efisys.bin", "grldr"})
            config->RecordFileHash(oscdimg + file);
        EXPECT_TRUE(env.WriteFile(config->BinDir + "Qemu.7z", "the emulator's archive"));
        config->RecordFileHash(config->BinDir + "Qemu.7z");
        stick.Save(TStickState{});
        SetEnvironmentVariableW(L"VELTRA_STICK_STATE", Widen(stick.Folder()).c_str());
    }
    // The variable is cleared so that no later test inherits this stick folder.
    ~IsoBootTools() override { SetEnvironmentVariableW(L"VELTRA_STICK_STATE", nullptr); }

    // The emulator's window once it shows; nullptr after 15 seconds.
    static HWND EmulatorWindow()
    {
        for (int i = 0; i < 1500; ++i) {
            if (const HWND window = FindWindowW(L"VeltraStandInQemu", nullptr))
                return window;
            Sleep(10);
        }
        return nullptr;
    }
    static std::string TitleOf(HWND window)
    {
        // Titles longer than 255 characters are cut. The zeroed buffer gives an empty title if the
        // read fails.
        wchar_t title[256] = {};
        GetWindowTextW(window, title, 256);
        return Narrow(title);
    }
    // Whether the window's title is title within five seconds.
    static bool TitleBecomes(HWND window, const std::string& title)
    {
        for (int i = 0; i < 500; ++i) {
            if (TitleOf(window) == title)
                return true;
            Sleep(10);
        }
        return false;
    }
    std::string TitleFile() const { return stick.Folder() + "\\myqemu-title.txt"; }

    TTempFolder temp;
    TTestEnvironment env;
    std::unique_ptr<TAppConfig> config;
    TVirtualStick stick{temp.Path("stick")};
    TWinProcessLauncher launcher;
    TProcessRunner runner{launcher, env.Files()};
    TWinSystemInfo system;
    TEmulatorArchive archive{env};
    TEvent stop;
};

TEST_F(IsoBootTools, OscdimgWritesTheImageOfTheStagedFolder)
{
    env.ForceFolder(temp.Path("stage dir\\sources"));
    temp.Write("stage dir\\bootmgr", "boot manager");
    temp.Write("stage dir\\sources\\boot.wim", "image");
    TOscdimgClass oscdimg(runner, *config, system);
    const std::string iso = temp.Path("out\\10PE64.iso");
    env.ForceFolder(temp.Path("out"));
    // The trailing backslash marks the staged folder's root.
    ASSERT_TRUE(oscdimg.MakeUdfIso(temp.Path("stage dir") + "\\", iso, "")) << oscdimg.LastError;
    EXPECT_EQ(ReadText(iso), "boot=etfsboot.com\nlabel=\nfile=bootmgr\nfile=sources\\boot.wim\n");

    stick.Update([](TStickState& state) {
        state.Faults["oscdimg.fail"] = 1;
        return true;
    });
    EXPECT_FALSE(oscdimg.MakeGrldrIso(temp.Path("stage dir"), temp.Path("out\\03PE.iso"), "PE"));
    EXPECT_EQ(oscdimg.LastError, "ERROR: Could not write the image file");
}

TEST_F(IsoBootTools, TheEmulatorsWindowKeepsOurTitleAndClosingItEndsTheTest)
{
    // The memory callback reports 4 << 30 = 4,294,967,296 bytes.
    TQemuClass qemu(*config, env, &archive, launcher, [] { return std::uint64_t{4} << 30; });
    // TestDisk blocks until the emulator ends, so it runs on a thread while this one watches the
    // window.
    std::thread test([&] {
        // The scope ties the stop event to the thread that runs the test.
        const TStopScope scope(stop);
        qemu.TestDisk(1, bmUEFI64);
    });
    const HWND window = EmulatorWindow();
    ASSERT_NE(window, nullptr);
    // Ours within a pass, and again past the emulator's own renaming of its window.
    EXPECT_TRUE(TitleBecomes(window, kTitle));
    // The pause outlasts the emulator's own renaming, so the second check sees the title restored.
    Sleep(600);
    EXPECT_TRUE(TitleBecomes(window, kTitle));
    PostMessageW(window, WM_CLOSE, 0, 0);
    test.join();
    EXPECT_EQ(qemu.LastError, "");
    EXPECT_EQ(ReadText(TitleFile()), kTitle);
}

TEST_F(IsoBootTools, StoppingTheTestEndsTheEmulator)
{
    TQemuClass qemu(*config, env, &archive, launcher, [] { return std::uint64_t{4} << 30; });
    std::thread test([&] {
        const TStopScope scope(stop);
        qemu.TestDisk(1, bmBIOS);
    });
    const HWND window = EmulatorWindow();
    ASSERT_NE(window, nullptr);
    // Setting the event ends the emulator from outside, and TestDisk then returns so the join
    // completes.
    stop.Set();
    test.join();
    EXPECT_FALSE(IsWindow(window));
    // Ended, not closed: it had no chance to write its title.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(TTempFolder::ToU8(TitleFile()))));
}

TEST_F(IsoBootTools, AnEmulatorThatCannotStartLeavesTheSystemsText)
{
    // Not a program: the system refuses to start it.
    struct TNotAProgram : IArchiveExtractor {
        explicit TNotAProgram(IAppEnvironment& env) : env_(env) {}
        bool ExtractAll(const std::string&, const std::string& folder, const std::string&,
                        std::string&) override
        {
            // The file has the right name, but its bytes are text that the system cannot start.
            return env_.WriteFile(folder + "myqemu.exe", "not a program");
        }
        IAppEnvironment& env_;
    } broken(env);
    TQemuClass notProgram(*config, env, &broken, launcher, [] { return std::uint64_t{4} << 30; });
    const TStopScope scope(stop);
    notProgram.TestDisk(1, bmBIOS);
    EXPECT_NE(notProgram.LastError, "");
    // The extraction succeeded, so the error must come from starting the process, not from
    // unpacking.
    EXPECT_NE(notProgram.LastError, "File extract error");
}

} // namespace
