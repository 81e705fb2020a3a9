#include "core/AppConfig.h"
#include "core/ProcessRunner.h"
#include "net/EngineFirewall.h"
#include "net/XunleiClass.h"
#include "net/win32/WinXunleiSystem.h"
#include "net/win32/XlLibraryEngine.h"
#include "platform/win32/WinAppEnvironment.h"
#include "platform/win32/WinFirewallPolicy.h"
#include "platform/win32/WinProcessLauncher.h"
#include "platform/win32/WinText.h"
#include "support/FakeFirewallPolicy.h"
#include "support/TempFolder.h"
#include "support/win32/ExeFolder.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

namespace {

// The system as it is, but the program lives in the test's folder.
class TTestEnvironment : public TWinAppEnvironment {
public:
    // The fixture sets Exe to a program path inside the temporary folder, and no parameters are
    // reported.
    std::string ExePath() override { return Exe; }
    std::vector<std::string> Parameters() override { return {}; }
    std::string Exe;
};

TEST(WinFirewallPolicy, AnswersOnAnyThreadAndWineCountsAsLettingThrough)
{
    // Wine has the policy object but no firewall: it answers E_NOTIMPL.
    const auto ask = [](std::int32_t& profiles, bool& passes) {
        TWinFirewallPolicy policy;
        std::int32_t types = 0;
        profiles = policy.CurrentProfileTypes(types);
        passes = FirewallLetsThrough(policy, "C:\\Program\\Data\\Bin\\download\\MiniThunderPlatform.exe");
    };
    // Start at 1 and false so that a call that never sets them fails the checks.
    std::int32_t onMain = 1, onWorker = 1;
    bool passesOnMain = false, passesOnWorker = false;
    ask(onMain, passesOnMain);
    std::thread worker([&] { ask(onWorker, passesOnWorker); });
    worker.join();
    for (const std::int32_t answer : {onMain, onWorker})
        EXPECT_TRUE(answer == 0 || answer == kFirewallNotImplemented) << std::hex << answer;
    EXPECT_TRUE(passesOnMain);
    EXPECT_TRUE(passesOnWorker);
}

class XlLibrary : public testing::Test {
protected:
    XlLibrary()
    {
        // The program path and its Data\\Bin\\download folder lie under the temporary folder, and
        // the library is copied into BinDir from the xltest folder beside the test executable.
        env.Exe = temp.Path("prog\\Veltra.exe");
        env.ForceFolder(temp.Path("prog\\Data\\Bin\\download"));
        config = std::make_unique<TAppConfig>(env);
        library = config->BinDir + "xldl.dll";
        EXPECT_TRUE(env.CopyFileOver(ExeDir() + "\\xltest\\xldl.dll", library));
    }
    // A module handle exists for the path only while the library is mapped into the process.
    bool Loaded() const { return GetModuleHandleW(Widen(library).c_str()) != nullptr; }

    TTempFolder temp;
    TTestEnvironment env;
    std::unique_ptr<TAppConfig> config;
    std::string library;
};

TEST_F(XlLibrary, OnlyAVerifiedLibraryIsLoaded)
{
    std::string error;
    // With no recorded hash, Load returns null, leaves the file unmapped and sets an error text.
    EXPECT_EQ(TXlLibraryEngine::Load(*config, library, error), nullptr) << "not recorded";
    EXPECT_FALSE(Loaded());
    EXPECT_NE(error, "");

    // Recording the hash of the copy makes these same bytes loadable.
    config->RecordFileHash(library);
    {
        auto engine = TXlLibraryEngine::Load(*config, library, error);
        ASSERT_NE(engine, nullptr) << error;
        EXPECT_TRUE(Loaded());
        EXPECT_TRUE(engine->Init());
        XlTaskInfo info{};
        EXPECT_FALSE(engine->QueryTaskInfoEx(0, info)) << "no task yet";
    }
    // Leaving the scope destroys the engine, which must unload the library.
    EXPECT_FALSE(Loaded()) << "freed with its owner";

    // New content no longer matches the recorded hash, so Load refuses it again.
    env.WriteFile(library, "not the library that was recorded");
    EXPECT_EQ(TXlLibraryEngine::Load(*config, library, error), nullptr) << "changed after it was recorded";
    EXPECT_FALSE(Loaded());
}

TEST_F(XlLibrary, TheAdapterDownloadsThroughItAfterLettingTheHelperThrough)
{
    config->RecordFileHash(library);
    const std::string helperFolder = config->BinDir + "download\\";
    env.WriteFile(helperFolder + "MiniThunderPlatform.exe", "the engine's helper");
    config->RecordFileHash(helperFolder + "MiniThunderPlatform.exe");
    ASSERT_TRUE(env.CopyFileOver(ExeDir() + "\\standins\\MiniTPFw.exe", helperFolder + "MiniTPFw.exe"));
    config->RecordFileHash(helperFolder + "MiniTPFw.exe");
    // The variable is given the temporary folder, and the start log read at the end is expected
    // there.
    SetEnvironmentVariableW(L"VELTRA_STICK_STATE", Widen(temp.Path("")).c_str());

    TFakeFirewallPolicy blocking;
    TWinProcessLauncher launcher;
    TProcessRunner runner{launcher, env.Files()};
    // The URL is not fetched: the test library's start only writes its fixed text to the target
    // file.
    auto package = std::make_shared<TFileDownloadItem>();
    package->Url = "http://127.0.0.1:9/driver.7z";
    package->File = temp.Path("driver.7z");
    {
        TXunleiClass xl(*config, WinXunleiSystem(*config, blocking, runner));
        std::vector<std::string> completed;
        xl.OnCompleted = [&](const TDownloadSnapshot& d) { completed.push_back(d.LocalPath); };
        ASSERT_TRUE(xl.Enqueue(package, 3, 0, 0));
        // The worker pumps every 10 ms; the adapter acts once a second or when asked.
        for (int i = 0; i < 500 && (completed.empty() || xl.IsBusy()); ++i) {
            xl.Pump();
            Sleep(10);
        }
        EXPECT_TRUE(xl.EngineReady());
        EXPECT_EQ(completed, std::vector<std::string>{package->File});
        EXPECT_TRUE(package->Completed);
        // The download event must already be signalled, so a zero wait succeeds.
        EXPECT_TRUE(xl.DownloadEvent().Wait(0));
        EXPECT_FALSE(xl.IsBusy());
        std::string bytes;
        EXPECT_TRUE(env.ReadFile(package->File, bytes));
        EXPECT_EQ(bytes, "from the library");
    }
    // Cleared before the checks so that the variable does not reach anything run later in the
    // process.
    SetEnvironmentVariableW(L"VELTRA_STICK_STATE", nullptr);
    EXPECT_FALSE(env.Files().FileExists(package->File)) << "a download's file goes with its record";
    std::ifstream starts(std::filesystem::path(Widen(temp.Path("minitpfw-starts.txt"))));
    std::stringstream text;
    text << starts.rdbuf();
    // Exactly one start must be logged: the helper folder without its trailing backslash, followed
    // by '|'.
    EXPECT_EQ(text.str(), helperFolder.substr(0, helperFolder.size() - 1) + "|\n");
}

} // namespace
