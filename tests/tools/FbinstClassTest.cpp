/*
 * Tests TFbinstClass, which builds fbinst.exe command lines for disk "(hdN)", runs each one
 * captured through the process runner, and judges the output text. The fixture swaps Sleep for a
 * recorder, so the retry pauses can be checked without waiting. Reply queues scripted outputs that
 * launches use up in order. Later tests cover Wipe's retries, Info's restore-and-retry,
 * verification before launch, the stop event, and TDiskTools giving up once a task is stopped.
 */
#include "tools/FbinstClass.h"

#include "core/StopScope.h"
#include "platform/ArchiveExtractor.h"
#include "support/FakeSystem.h"
#include "tools/DiskTools.h"
#include "tools/ToolFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

namespace {

class Fbinst : public testing::Test, public TToolFixture {
protected:
    Fbinst()
    {
        // Records each pause's length in milliseconds and returns false without waiting.
        fbinst.Sleep = [this](std::uint32_t ms) {
            sleeps.push_back(ms);
            return false;
        };
    }
    void Reply(const std::string& output) { launcher.Script.push_back({output}); }

    TFbinstClass fbinst{runner, *config};
    std::vector<std::uint32_t> sleeps;
};

const std::string kExe = "\"C:\\Tools\\Data\\Bin\\fbinst.exe\"";

// Each call makes exactly one captured launch with an empty working folder. AddFile turns
// backslashes in the disk path into slashes and adds --extended when asked. Format always passes
// --fat32 --align --primary 8M: its first flag adds --zip, the second --force, the third --chs,
// and a nonzero size adds --extended in M.
TEST_F(Fbinst, CommandLines)
{
    std::string text;
    std::uint64_t bytes = 0;
    const struct {
        const char* label;
        std::function<void()> call;
        std::string commandLine;
    } cases[] = {
        {"add to the extended part", [&] { fbinst.AddFile(1, "C:\\T\\a.img", true, "IMGS\\x\\a.img"); },
         kExe + " (hd1) add \"IMGS/x/a.img\" \"C:\\T\\a.img\" --extended"},
        {"add to the primary part", [&] { fbinst.AddFile(2, "C:\\T\\ldr", false, "ldr"); },
         kExe + " (hd2) add \"ldr\" \"C:\\T\\ldr\""},
        {"menu", [&] { fbinst.AddMenu(1, "C:\\T\\fb.cfg"); },
         kExe + " (hd1) add-menu fb.cfg \"C:\\T\\fb.cfg\""},
        {"clear", [&] { fbinst.Clear(3); }, kExe + " (hd3) clear"},
        {"restore", [&] { fbinst.Restore(3); }, kExe + " (hd3) restore"},
        {"format with every option off", [&] { fbinst.Format(1, false, false, false, 0); },
         kExe + " (hd1) format --fat32 --align --primary 8M"},
        {"format with every option on, extended above 4 GiB MiB",
         [&] { fbinst.Format(1, true, true, true, 5000000000LL); },
         kExe + " (hd1) format --force --fat32 --zip --align --primary 8M --extended 5000000000M --chs"},
        {"format, zip only", [&] { fbinst.Format(4, true, false, false, 0); },
         kExe + " (hd4) format --fat32 --zip --align --primary 8M"},
        {"format, extended and chs", [&] { fbinst.Format(4, false, false, true, 512); },
         kExe + " (hd4) format --fat32 --align --primary 8M --extended 512M --chs"},
        {"info", [&] { fbinst.Info(1, text); }, kExe + " (hd1) info"},
        {"area size through info", [&] { fbinst.AreaSize(1, bytes); }, kExe + " (hd1) info"},
        {"wipe", [&] { fbinst.Wipe(2); }, kExe + " (hd2) format --raw --force --fat32 --align"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        launcher.Calls.clear();
        c.call();
        ASSERT_EQ(launcher.Calls.size(), 1u);
        EXPECT_EQ(launcher.Calls[0].CommandLine, c.commandLine);
        EXPECT_TRUE(launcher.Calls[0].Captured);
        EXPECT_EQ(launcher.Calls[0].WorkDir, ""); // the program's current folder
    }
}

// AddFile accepts output made only of dots, blanks and line breaks, while Clear and Format need
// empty output. A failure copies the output verbatim into LastError, and a success leaves it
// alone. DiskLocked starts opposite to the expected value to prove that every call sets it. It
// turns true only when the whole output, ignoring case and trailing blanks or a line break, is the
// lock message.
TEST_F(Fbinst, OutputJudgement)
{
    const struct {
        const char* label;
        std::function<bool()> call;
        std::string output;
        bool ok;
        bool locked;
    } cases[] = {
        {"add: progress dots and line breaks only", [&] { return fbinst.AddFile(1, "a", false, "a"); },
         "....\r\n.....\r\n. \r\n", true, false},
        {"add: dots and a message", [&] { return fbinst.AddFile(1, "a", false, "a"); },
         "...\r\nerror: full\r\n", false, false},
        {"clear: silence", [&] { return fbinst.Clear(1); }, "", true, false},
        {"clear: a dot is not silence", [&] { return fbinst.Clear(1); }, ".", false, false},
        {"menu: a message", [&] { return fbinst.AddMenu(1, "m"); }, "Fbinst: error: no fb\r\n", false, false},
        {"format: silence", [&] { return fbinst.Format(1, false, false, false, 0); }, "", true, false},
        {"format: lock failure with trailing blanks",
         [&] { return fbinst.Format(1, false, false, false, 0); }, "Fbinst: error: can't lock disk   ", false,
         true},
        {"format: lock failure with a line break, other case",
         [&] { return fbinst.Format(1, false, false, false, 0); }, "FBINST: error: can't lock DISK\r\n",
         false, true},
        {"format: another failure", [&] { return fbinst.Format(1, false, false, false, 0); },
         "Fbinst: error: can't lock disk\r\nretry\r\n", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fbinst.LastError = "old";
        fbinst.DiskLocked = !c.locked;
        Reply(c.output);
        EXPECT_EQ(c.call(), c.ok);
        EXPECT_EQ(fbinst.LastError, c.ok ? "old" : c.output); // verbatim, dots included
        EXPECT_EQ(fbinst.DiskLocked, c.locked);
    }
}

TEST_F(Fbinst, ToolThatCannotStartFails)
{
    // The launch reports that the tool did not start, so Clear fails even though the output is
    // empty.
    launcher.Script.push_back({"", 0, false});
    EXPECT_FALSE(fbinst.Clear(1));
}

TEST_F(Fbinst, UnverifiedToolIsNeverRun)
{
    // A damaged fbinst.exe fails verification before any launch, and DiskLocked is still reset to
    // false.
    Damage("fbinst.exe");
    fbinst.DiskLocked = true;
    EXPECT_FALSE(fbinst.Format(1, false, false, false, 0));
    EXPECT_EQ(fbinst.LastError, "File verify error");
    EXPECT_FALSE(fbinst.DiskLocked);
    EXPECT_TRUE(launcher.Calls.empty());
}

// The extended line's capitals and the blank before its colon show that Info matches size lines
// loosely.
const std::string kInfo = "version: 1.7\r\nprimary data size: 16384\r\nEXTENDED DATA SIZE : 2048\r\n";

TEST_F(Fbinst, CorruptedMbrIsRestoredOnceAndInfoRetried)
{
    // A corrupted answer triggers one restore and one more info. The text returned is the retry's
    // output.
    Reply("fb mbr corrupted\r\n");
    Reply(""); // restore
    Reply(kInfo);
    std::string text;
    EXPECT_TRUE(fbinst.Info(1, text));
    EXPECT_EQ(text, kInfo);
    EXPECT_EQ(
        launcher.CommandLines(),
        (std::vector<std::string>{kExe + " (hd1) info", kExe + " (hd1) restore", kExe + " (hd1) info"}));

    // A second corrupted answer is parsed like any other: no size lines, no success.
    launcher.Calls.clear();
    // Whatever restore prints is ignored. The retry is still corrupted and has no size lines, so
    // Info fails after three launches, with the retry's output in LastError.
    Reply("error: fb mbr corrupted\r\n");
    Reply("restore failed"); // ignored
    Reply("fb mbr corrupted\r\n");
    EXPECT_FALSE(fbinst.Info(1, text));
    EXPECT_EQ(launcher.Calls.size(), 3u);
    EXPECT_EQ(fbinst.LastError, "fb mbr corrupted\r\n");

    // Corruption that comes with the size lines on the retry still counts.
    Reply("fb mbr corrupted");
    Reply("");
    Reply("fb mbr corrupted\r\n" + kInfo);
    EXPECT_TRUE(fbinst.Info(1, text));
}

TEST_F(Fbinst, InfoNeedsBothSizeLines)
{
    std::string text;
    // Both size lines are needed, each with a colon.
    Reply("primary data size: 16384\r\n");
    EXPECT_FALSE(fbinst.Info(1, text));
    Reply("primary data size 16384\r\nextended data size 1\r\n");
    EXPECT_FALSE(fbinst.Info(1, text));
    // A launch reported as not started fails even when its output is good.
    launcher.Script.push_back({kInfo, 0, false});
    EXPECT_FALSE(fbinst.Info(1, text));
}

// AreaSize returns (primary + extended) × 512 in 64 bits. For example, 16384 + 4177920 = 4194304
// sectors, which is 2147483648 bytes. Each count may reach 4294967295, and anything larger or
// negative fails. A non-number counts as 0, so 100 × 512 = 51200.
TEST_F(Fbinst, AreaSizeAbove2GiBDoesNotWrap)
{
    const struct {
        const char* label;
        std::string output;
        bool ok;
        std::uint64_t bytes;
    } cases[] = {
        {"small area", kInfo, true, (16384ull + 2048) * 512},
        {"exactly 2 GiB of sectors", "primary data size: 16384\nextended data size: 4177920\n", true,
         2147483648ull},
        {"above 4 GiB", "primary data size: 16384\nextended data size: 16777216\n", true,
         (16384ull + 16777216) * 512},
        {"leading blanks and a non-number", "primary data size:    100\nextended data size: lots\n", true,
         51200},
        {"both at the most an MBR entry counts",
         "primary data size: 4294967295\nextended data size: 4294967295\n", true, 2 * 4294967295ull * 512},
        {"one sector past it", "primary data size: 16384\nextended data size: 4294967296\n", false, 0},
        {"a garbled count that would wrap", "primary data size: 999999999999999999\nextended data size: 0\n",
         false, 0},
        {"a negative count", "primary data size: 16384\nextended data size: -2048\n", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Reply(c.output);
        std::uint64_t bytes = 0;
        ASSERT_EQ(fbinst.AreaSize(1, bytes), c.ok);
        if (c.ok)
            EXPECT_EQ(bytes, c.bytes);
        else
            EXPECT_EQ(fbinst.LastError, c.output);
    }
    // Output without size lines fails, with no result value checked.
    Reply("no area here");
    std::uint64_t bytes = 7;
    EXPECT_FALSE(fbinst.AreaSize(1, bytes));
}

TEST_F(Fbinst, WipeRunsUpToFourTimesWithGrowingPauses)
{
    // Three busy answers and then silence give four launches with pauses of 500, 1000 and 1500 ms
    // between them.
    Reply("busy 1");
    Reply("busy 2");
    Reply("busy 3");
    Reply("");
    EXPECT_TRUE(fbinst.Wipe(1));
    EXPECT_EQ(launcher.Calls.size(), 4u);
    EXPECT_EQ(sleeps, (std::vector<std::uint32_t>{500, 1000, 1500}));

    launcher.Calls.clear();
    sleeps.clear();
    // Wipe stops after the fourth attempt, so "never run" is left unused and LastError holds "busy
    // 4".
    for (const char* output : {"busy 1", "busy 2", "busy 3", "busy 4", "never run"})
        Reply(output);
    EXPECT_FALSE(fbinst.Wipe(1));
    EXPECT_EQ(launcher.Calls.size(), 4u);
    EXPECT_EQ(sleeps, (std::vector<std::uint32_t>{500, 1000, 1500}));
    EXPECT_EQ(fbinst.LastError, "busy 4");

    launcher.Script.clear();
    launcher.Calls.clear();
    sleeps.clear();
    // A first-time success makes no pause.
    Reply("");
    EXPECT_TRUE(fbinst.Wipe(1));
    EXPECT_TRUE(sleeps.empty());
}

TEST_F(Fbinst, StoppedTaskRunsNoRetry)
{
    // The default pause: a wait on the task's stop event.
    TFbinstClass plain{runner, *config};
    TEvent task;
    const TStopScope scope(task);
    const auto stopWhileRunning = [&] { task.Set(); };

    const auto start = std::chrono::steady_clock::now();
    // The stop is set during the first wipe. Finishing in under 400 ms, less than the first 500 ms
    // pause, shows that no pause was taken and no retry followed.
    launcher.Script.push_back({"busy", 0, true, false, stopWhileRunning});
    EXPECT_FALSE(plain.Wipe(1));
    EXPECT_EQ(launcher.Calls.size(), 1u) << "wiped again after the stop";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400))
        << "paused although stopped";

    // Info's restore-and-ask-again, stopped during the restore.
    task.Reset();
    launcher.Calls.clear();
    Reply("fb mbr corrupted\r\n");
    // Stopped during the restore, Info fails without asking again, so the queued kInfo is never
    // used.
    launcher.Script.push_back({"", 0, true, false, stopWhileRunning});
    Reply(kInfo);
    std::string text;
    EXPECT_FALSE(plain.Info(1, text));
    EXPECT_EQ(launcher.CommandLines(),
              (std::vector<std::string>{kExe + " (hd1) info", kExe + " (hd1) restore"}));
}

TEST_F(Fbinst, StoppedInitialisationGoesNoFurther)
{
    // Counts ExtractAll calls and always fails, so any unpack attempt shows up in Calls.
    struct TCountingArchive : IArchiveExtractor {
        bool ExtractAll(const std::string&, const std::string&, const std::string&,
                        std::string& error) override
        {
            ++Calls;
            error = "nothing here";
            return false;
        }
        int Calls = 0;
    } archive;
    TFakeSystemInfo system;
    TDiskTools tools(*config, {&runner, &env, &system, &archive});
    TEvent task;
    const TStopScope scope(task);
    launcher.Script.push_back({"", 0, true, false, [&] { task.Set(); }}); // the info run is stopped
    // The stop set during the first info run makes InitialiseDisk fail after that single launch,
    // before any archive is unpacked.
    EXPECT_FALSE(tools.InitialiseDisk(1));
    EXPECT_EQ(launcher.Calls.size(), 1u);
    EXPECT_EQ(archive.Calls, 0) << "PartAssist was unpacked for a stopped task";
}

} // namespace
