// TSevenZipClass on Windows: the real 7za.dll, loaded from the program's
// Data\Bin after its check, extracting archives the build made with 7z; and
// the personalisation tool's stand-in started for real on what it extracted.
#include "core/AppConfig.h"
#include "core/ProcessRunner.h"
#include "platform/SevenZipLibrary.h"
#include "platform/win32/WinAppEnvironment.h"
#include "platform/win32/WinProcessLauncher.h"
#include "platform/win32/WinText.h"
#include "support/TempFolder.h"
#include "tools/CustomDiyClass.h"
#include "tools/SevenZipClass.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

namespace fs = std::filesystem;

std::string BesideExecutable(const char* name)
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring dir(path);
    return Narrow(dir.substr(0, dir.rfind(L'\\'))) + "\\" + name;
}

std::string ReadAll(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

fs::path U8(const std::string& text)
{
    return fs::path(TTempFolder::ToU8(text));
}

// The payload the build packs into the extract-*.7z archives.
std::string BigPayload()
{
    std::string big;
    for (int i = 0; i < 20000; ++i)
        big += "0123456789abcdef\n";
    return big;
}

constexpr const char* kPassword = "Pa55-word";

// The system as it is, but the program lives in the test's folder.
class TTestEnvironment : public TWinAppEnvironment {
public:
    std::string ExePath() override { return Exe; }
    std::vector<std::string> Parameters() override { return {}; }
    std::string AppDataFolder() override { return AppData; }
    std::string Exe;
    std::string AppData;
};

class SevenZipClassWin : public testing::Test {
protected:
    SevenZipClassWin()
    {
        env.Exe = temp.Path("prog dir\\Veltra.exe");
        env.AppData = temp.Path("Roaming");
        env.ForceFolder(temp.Path("prog dir\\Data\\Bin"));
        config = std::make_unique<TAppConfig>(env);
        EXPECT_TRUE(env.CopyFileOver(BesideExecutable("7za.dll"), config->BinDir + "7za.dll"));
        config->RecordFileHash(config->BinDir + "7za.dll");
        sevenZip = std::make_unique<TSevenZipClass>(*config, env);
    }

    TTempFolder temp;
    TTestEnvironment env;
    std::unique_ptr<TAppConfig> config;
    std::unique_ptr<TSevenZipClass> sevenZip;
};

TEST_F(SevenZipClassWin, ExtractsEveryItemWithItsBytes)
{
    // Encrypted headers ask for the password while opening, plain ones only while extracting.
    for (const char* archive : {"extract-hidden.7z", "extract-plain.7z"}) {
        SCOPED_TRACE(archive);
        const std::string target = temp.Path(std::string("out-") + archive);
        std::string error = "stale";
        // The target folder itself need not exist yet.
        ASSERT_TRUE(sevenZip->ExtractAll(BesideExecutable(archive), target, kPassword, error)) << error;
        EXPECT_EQ(error, "");
        const fs::path out = U8(target);
        EXPECT_EQ(ReadAll(out / "Tool" / "run.txt"), "run\r\n");
        EXPECT_EQ(ReadAll(out / "Tool" / "sub" / "big.bin"), BigPayload());
        EXPECT_TRUE(fs::is_directory(out / "Tool" / "empty"));

        // Extracting again over the same files replaces them.
        std::ofstream(out / "Tool" / "run.txt", std::ios::binary) << "changed";
        ASSERT_TRUE(sevenZip->ExtractAll(BesideExecutable(archive), target, kPassword, error)) << error;
        EXPECT_EQ(ReadAll(out / "Tool" / "run.txt"), "run\r\n");
    }
    // Named items only, either separator, any case.
    std::string error;
    ASSERT_TRUE(sevenZip->Extract(BesideExecutable("extract-plain.7z"), temp.Path("named"),
                                  {"tool/SUB/Big.bin", "no such item"}, kPassword, error))
        << error;
    EXPECT_EQ(ReadAll(U8(temp.Path("named\\Tool\\sub\\big.bin"))), BigPayload());
    EXPECT_FALSE(fs::exists(U8(temp.Path("named\\Tool\\run.txt"))));
}

TEST_F(SevenZipClassWin, WrongPasswordFailsWithTheLibrarysReason)
{
    for (const char* archive : {"extract-hidden.7z", "extract-plain.7z"}) {
        SCOPED_TRACE(archive);
        std::string error;
        EXPECT_FALSE(sevenZip->ExtractAll(BesideExecutable(archive), temp.Path("out"), "wrong", error));
        EXPECT_NE(error.find("Wrong password"), std::string::npos) << error;
        // No item is left behind as if it had been extracted.
        EXPECT_FALSE(fs::exists(U8(temp.Path("out/Tool/run.txt"))));
        EXPECT_FALSE(fs::exists(U8(temp.Path("out/Tool/sub/big.bin"))));
    }
}

TEST_F(SevenZipClassWin, RefusesAnArchiveWhoseItemClimbsOut)
{
    std::string error;
    EXPECT_FALSE(
        sevenZip->ExtractAll(BesideExecutable("extract-climb.7z"), temp.Path("deep/out"), kPassword, error));
    EXPECT_NE(error.find("..\\escape.txt"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(U8(temp.Path("deep"))));
}

TEST_F(SevenZipClassWin, FailuresBeforeExtractingNameTheirCause)
{
    const std::string notArchive = temp.Write("not.7z", "plain text, no archive");
    struct TCase {
        std::string archive, reason;
    } cases[] = {
        {temp.Path("missing.7z"), "missing.7z"},
        {notArchive, "Can not open the file as archive"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.archive);
        std::string error;
        EXPECT_FALSE(sevenZip->ExtractAll(c.archive, temp.Path("out"), kPassword, error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_FALSE(fs::exists(U8(temp.Path("out"))));
    }
    // The library changed after it was recorded: it is not loaded.
    env.WriteFile(config->BinDir + "7za.dll", "changed");
    std::string error;
    EXPECT_FALSE(
        sevenZip->ExtractAll(BesideExecutable("extract-plain.7z"), temp.Path("out"), kPassword, error));
    EXPECT_EQ(error, "File verify error");
}

TEST_F(SevenZipClassWin, PersonalisationToolEditsTheRefreshedWorkingCopies)
{
    // The tool finds its working copies through %APPDATA%; the stand-in wants a stick folder.
    wchar_t appData[MAX_PATH] = {};
    const bool hadAppData = GetEnvironmentVariableW(L"APPDATA", appData, MAX_PATH) != 0;
    SetEnvironmentVariableW(L"APPDATA", Widen(env.AppData).c_str());
    SetEnvironmentVariableW(L"VELTRA_STICK_STATE", Widen(temp.Path()).c_str());
    TWinProcessLauncher launcher;
    TProcessRunner runner(launcher, env.Files());
    TCustomDiyClass diy(runner, *config, env, *sevenZip);
    ASSERT_TRUE(env.CopyFileOver(BesideExecutable("standins\\Diy.exe"), diy.ExePath));
    config->RecordFileHash(diy.ExePath);
    env.ForceFolder(config->FileDir);
    ASSERT_TRUE(env.CopyFileOver(BesideExecutable("personal-ud.7z"), config->FileDir + "UD.7z"));
    config->RecordFileHash(config->FileDir + "UD.7z");

    EXPECT_FALSE(sevenZip->DefaultsIntact());
    const bool ran = diy.RunTool();
    SetEnvironmentVariableW(L"VELTRA_STICK_STATE", nullptr);
    SetEnvironmentVariableW(L"APPDATA", hadAppData ? appData : nullptr);
    ASSERT_TRUE(ran) << diy.LastError;
    // The copies carry the items' times through the system's copy, so they now match.
    EXPECT_TRUE(sevenZip->DefaultsIntact()) << sevenZip->LastError;
    EXPECT_EQ(ReadAll(U8(config->CustomDir + "Desk.jpg")), "desk picture (a new picture)");
    EXPECT_FALSE(diy.GetSelected("WinPE"));
    EXPECT_TRUE(diy.GetSelected("Tools"));
    ASSERT_TRUE(diy.ExtractResources()) << diy.LastError;
    EXPECT_EQ(diy.ItemCount(), 2);
    EXPECT_EQ(diy.GetImgs("Tools"), std::vector<std::string>{"SUPPORT.IMG3"});
}

} // namespace
