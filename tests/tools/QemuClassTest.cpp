/*
 * Tests the emulator tool wrapper TQemuClass against fakes. A fake extractor writes the files an
 * archive is said to hold, a fake program starter scripts polling, renaming and closing of the
 * window, and an injected callback supplies available memory. Before each test the fixture stages
 * the archive in the bin folder, records its hash and sets the password. TestDisk runs under a
 * stop scope, so setting the stop event reaches a running emulator. The cases cover memory sizing,
 * command lines per firmware, the window title, stopping, start failures, one extraction and its
 * removal, verification and re-extraction of changed files.
 */
#include "tools/QemuClass.h"

#include "core/StopScope.h"
#include "platform/ArchiveExtractor.h"
#include "support/FakeProgramStarter.h"
#include "tools/ToolFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace {

constexpr std::uint64_t kMiB = 1048576;
// Window title the class is expected to keep on the emulator window (see the Titles check below).
constexpr const char* kTitle = "Veltra - 模拟测试（按住 Ctrl + Alt 释放鼠标）";

// "Extracts" by creating the files the archive is said to hold.
class TFakeExtractor : public IArchiveExtractor {
public:
    // Holds the environment by reference, so the environment must outlive the extractor; the
    // fixture's base class is built before this member.
    explicit TFakeExtractor(TFakeAppEnvironment& env) : env_(env) {}
    bool ExtractAll(const std::string& archive, const std::string& folder, const std::string& password,
                    std::string& errorText) override
    {
        Calls.push_back(archive + "|" + folder + "|" + password);
        // Each file gets the content "item <name>", so a test can tell an extracted file from a
        // planted or patched one.
        for (const auto& item : Items)
            env_.Put(folder + item, "item " + item);
        // An empty Items list makes the call fail with "Wrong password"; otherwise the error text
        // is cleared.
        errorText = Items.empty() ? "Wrong password" : "";
        return !Items.empty();
    }
    // Emulator, both firmware images and a keymap; dropping any of them makes the class report
    // "File extract error".
    std::vector<std::string> Items{"myqemu.exe", "efi64.bin", "efi32.bin", "keymaps\\en-us"};
    // One entry per call, as archive|folder|password, compared literally further down.
    std::vector<std::string> Calls;

private:
    TFakeAppEnvironment& env_;
};

TEST(QemuMemory, EightyPercentOfAvailableMemoryUpTo768MiB)
{
    // Below the cap the result is 80% rounded down: 512 MiB gives 409.6, so 409, and 768 MiB gives
    // 614.4, so 614; one byte more already gives the full 768, and 0 gives 0.
    const struct {
        const char* label;
        std::uint64_t available;
        int expected;
    } cases[] = {
        {"512 MiB available", 512 * kMiB, 409},
        {"exactly 768 MiB", 768 * kMiB, 614},
        {"one byte above 768 MiB", 768 * kMiB + 1, 768},
        {"plenty", 16384 * kMiB, 768},
        {"the system did not answer", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(QemuMemoryMiB(c.available), c.expected);
    }
}

class Qemu : public testing::Test, public TToolFixture {
protected:
    // The recorded hash lets the archive pass verification until a test damages it.
    Qemu()
    {
        env.Put(Bin("Qemu.7z"), "the emulator's archive");
        config->RecordFileHash(Bin("Qemu.7z"));
        config->Services.ArchivePassword = "operator's password";
    }

    // Keeps a trailing backslash, while the command line's -L option names the folder without one.
    std::string Folder() const { return config->TempDir + "Qemu\\"; }
    // A test of disk 2 on the test's thread, under stop.
    void TestDisk(TBootMode firmware = bmBIOS)
    {
        const TStopScope scope(stop);
        qemu->TestDisk(2, firmware);
    }

    std::uint64_t available = 512 * kMiB;
    TFakeExtractor extractor{env};
    TFakeProgramStarter starter;
    TEvent stop;
    // The lambda reads available at each call, so a test can change it later; qemu is declared
    // after extractor, starter and available so they exist when it is built.
    std::unique_ptr<TQemuClass> qemu =
        std::make_unique<TQemuClass>(*config, env, &extractor, starter, [this] { return available; });
};

TEST_F(Qemu, CommandLinePerFirmware)
{
    const std::string exe = Folder() + "myqemu.exe";
    const std::string folder = config->TempDir + "Qemu";
    const struct {
        TBootMode firmware;
        const char* option;
    } cases[] = {{bmBIOS, "-vga std"}, {bmUEFI64, "-bios efi64.bin"}, {bmUEFI32, "-bios efi32.bin"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        // With 512 MiB available, -m is 409; BIOS adds -vga std, UEFI adds -bios with the firmware
        // file, and drive 3 becomes \\.\PhysicalDrive3.
        EXPECT_EQ(qemu->CommandLine(3, c.firmware), "\"" + exe + "\" -L \"" + folder +
                                                        "\" -m 409 -localtime " + c.option +
                                                        " -snapshot -hda \\\\.\\PhysicalDrive3 -boot c");
    }
    EXPECT_EQ(qemu->ExePath, exe);
    EXPECT_EQ(qemu->ArchivePath, Bin("Qemu.7z"));
}

TEST_F(Qemu, ClosingTheWindowEndsTheTestWithItsTitleKept)
{
    // The fake renames the window at poll 5 and closes it at poll 8.
    starter.Program().RenameAtPoll = 5;
    starter.Program().CloseAtPoll = 8;
    // A clean run must clear an error left from an earlier one.
    qemu->LastError = "left from before";
    TestDisk(bmUEFI64);
    EXPECT_EQ(qemu->LastError, "");
    ASSERT_EQ(starter.CommandLines.size(), 1u);
    EXPECT_EQ(starter.CommandLines[0], qemu->CommandLine(2, bmUEFI64));
    EXPECT_EQ(starter.WorkDirs[0], "");
    // A window closed on its own is not terminated by the class.
    EXPECT_FALSE(starter.Program().Terminated);
    // The emulator's own name lasts one pass at most.
    const std::vector<std::string> expected{kTitle, "QEMU", kTitle};
    EXPECT_EQ(starter.Program().Titles(), expected);
}

TEST_F(Qemu, StoppingTheTaskEndsTheEmulator)
{
    // Waits for five polls so the emulator is running, then sets stop; the class must terminate it
    // without recording an error.
    std::thread test([this] { TestDisk(); });
    while (starter.Program().Polls < 5)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stop.Set();
    test.join();
    EXPECT_TRUE(starter.Program().Terminated);
    EXPECT_EQ(qemu->LastError, "");

    // Once the task is told to stop, no emulator starts.
    starter.CommandLines.clear();
    // The stop event stays set, so this call must return before starting anything.
    TestDisk();
    EXPECT_TRUE(starter.CommandLines.empty());
}

TEST_F(Qemu, AStartThatFailsLeavesTheSystemsText)
{
    // The starter's failure text becomes LastError unchanged.
    starter.Fails = true;
    starter.FailText = "系统找不到指定的文件。";
    TestDisk();
    EXPECT_EQ(qemu->LastError, "系统找不到指定的文件。");

    // Without a text from the system it still reads as a failure.
    starter.FailText.clear();
    TestDisk();
    EXPECT_EQ(qemu->LastError, "Program start error");
}

TEST_F(Qemu, ExtractedOnFirstUseAndDeletedWithTheAdapter)
{
    // Closing at the first poll keeps each run short.
    starter.Program().CloseAtPoll = 1;
    TestDisk();
    TestDisk();
    ASSERT_EQ(extractor.Calls.size(), 1u);
    EXPECT_EQ(extractor.Calls[0], Bin("Qemu.7z") + "|" + Folder() + "|operator's password");
    EXPECT_EQ(starter.CommandLines.size(), 2u);

    // Destroying the class removes its Qemu folder but leaves TempDir.
    qemu.reset();
    EXPECT_FALSE(env.DirectoryExists(Folder()));
    EXPECT_TRUE(env.DirectoryExists(config->TempDir));
}

TEST_F(Qemu, DamagedOrEmptyArchiveStartsNothing)
{
    // A hash mismatch stops the run before the extractor is called.
    Damage("Qemu.7z");
    TestDisk();
    EXPECT_EQ(qemu->LastError, "File verify error");
    EXPECT_TRUE(extractor.Calls.empty());

    config->RecordFileHash(Bin("Qemu.7z"));
    // An archive without the emulator counts as an extraction failure.
    extractor.Items = {"efi64.bin"};
    TestDisk();
    EXPECT_EQ(qemu->LastError, "File extract error");
    EXPECT_TRUE(starter.CommandLines.empty());

    // Without an extractor the class reports the same extraction failure.
    TQemuClass bare(*config, env, nullptr, starter, [] { return 0; });
    bare.TestDisk(1, bmBIOS);
    EXPECT_EQ(bare.LastError, "File extract error");
    EXPECT_TRUE(starter.CommandLines.empty());
}

TEST_F(Qemu, ChangedExtractedFilesAreExtractedAgainBeforeTheEmulatorRuns)
{
    const std::string exe = Folder() + "myqemu.exe";
    const struct {
        const char* label;
        std::function<void()> change;
        bool extractedAgain;
    } cases[] = {
        {"an emulator placed there before any extraction", [&] { env.Put(exe, "planted"); }, true},
        {"the emulator patched", [&] { env.Put(exe, "patched"); }, true},
        {"a firmware file patched", [&] { env.Put(Folder() + "efi64.bin", "patched"); }, true},
        {"a library placed beside it", [&] { env.Put(Folder() + "SDL.dll", "planted"); }, true},
        {"a keymap removed", [&] { env.RemoveFile(Folder() + "keymaps\\en-us"); }, true},
        {"nothing", [] {}, false},
    };
    starter.Program().CloseAtPoll = 1;
    std::string ran;
    // Reads the emulator at start time, so the test sees which bytes would actually run.
    starter.OnStart = [&] { env.ReadFile(exe, ran); };
    // Cases share state in order: the first plants the emulator before any extraction, each later
    // one changes a freshly extracted folder, and only "nothing" must skip extraction;
    // re-extraction also removes the stray SDL.dll.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        extractor.Calls.clear();
        c.change();
        ran.clear();
        TestDisk();
        EXPECT_EQ(qemu->LastError, "");
        EXPECT_EQ(extractor.Calls.size(), c.extractedAgain ? 1u : 0u);
        EXPECT_EQ(ran, "item myqemu.exe");
        EXPECT_FALSE(env.FileExists(Folder() + "SDL.dll"));
    }

    // A patched emulator does not run when the archive no longer verifies either.
    env.Put(exe, "patched");
    Damage("Qemu.7z");
    starter.CommandLines.clear();
    TestDisk();
    EXPECT_EQ(qemu->LastError, "File verify error");
    EXPECT_TRUE(starter.CommandLines.empty());
    EXPECT_FALSE(env.FileExists(exe));
}

} // namespace
