/*
 * Tests the two disk-tool wrappers through a shared fixture whose scripted launcher records every
 * command line and replays queued replies. The GDisk fixture hands the wrapper a table reader that
 * copies the member layout and logs which disk it was asked for. A queued reply may carry an
 * action that edits that layout, so delete results can be checked against the table as read before
 * and after the run. Cases cover command lines counted from one, success markers and error texts,
 * stopped runs, and tools whose files no longer verify; the Bootice cases cover its command lines
 * and how a start failure's system reason joins the message.
 */
#include "tools/BooticeClass.h"
#include "tools/GDiskClass.h"

#include "core/StopScope.h"
#include "platform/DiskIo.h"
#include "tools/ToolFixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Disk 2 as scheme 1 leaves it before the place-holder goes: the EFI
// partition at the end was created first, the place-holder at the start
// second, the data partition between them third.
class GDisk : public testing::Test, public TToolFixture {
protected:
    GDisk()
    {
        // The entries are in creation order, not disk order: the delete cases show index 0 means
        // the entry at 1 MiB and index 2 the one at 7000 MiB, so DeletePartition counts partitions
        // by their place on the disk.
        layout.Entries = {Entry(7000, 200), Entry(1, 1024), Entry(1025, 5975)};
        // Its Length is 0, so Removes never matches it, and index 3 still counts as "no such
        // partition".
        layout.Entries.push_back(TLayoutEntry{}); // an empty table entry
    }
    static TLayoutEntry Entry(std::int64_t offsetMiB, std::int64_t lengthMiB)
    {
        TLayoutEntry e;
        // Shifting by 20 turns MiB into bytes, for example 1025 << 20 = 1,074,790,400.
        e.Offset = offsetMiB << 20;
        e.Length = lengthMiB << 20;
        e.MbrType = 0x0C;
        return e;
    }
    // The tool run removes the table entry that starts at offsetMiB.
    void Removes(std::int64_t offsetMiB, uint32_t exitCode = 0)
    {
        // The reply prints nothing, ends with exitCode and reports the tool as started. Its action
        // edits the layout while the launcher replays the reply, so the table read after the run
        // no longer holds the entry.
        launcher.Script.push_back({"", exitCode, true, false, [this, offsetMiB] {
                                       std::erase_if(layout.Entries, [&](const TLayoutEntry& e) {
                                           // Offsets are compared in bytes. The Length test keeps
                                           // the empty entry, whose offset is 0, from ever
                                           // matching.
                                           return e.Length != 0 && e.Offset == offsetMiB << 20;
                                       });
                                   }});
    }

    TDriveLayout layout;
    int unreadableFrom = -1; // reads after this many fail; -1: none does
    std::vector<std::uint32_t> reads;
    // Each read records the disk it was asked for and then hands out a copy of the layout. With
    // unreadableFrom at 0 the first read already fails; at 1 the read before the run succeeds and
    // the one after it fails.
    TGDiskClass gdisk{runner, *config, [this](std::uint32_t disk, TDriveLayout& out) {
                          reads.push_back(disk);
                          if (unreadableFrom >= 0 && static_cast<int>(reads.size()) > unreadableFrom)
                              return false;
                          out = layout;
                          return true;
                      }};
};

const std::string kGDisk = "\"C:\\Tools\\Data\\Bin\\GDisk32.exe\"";

TEST_F(GDisk, CommandLinesCountDisksAndPartitionsFromOne)
{
    // The default output carries the upper-case marker, so each call succeeds and only the command
    // line is under test.
    launcher.Default.Output = "*CREATED* reinitialised";
    const struct {
        const char* label;
        std::function<void()> call;
        std::string commandLine;
        bool captured;
    } cases[] = {
        {"wipe", [&] { gdisk.WipeDisk(1); }, kGDisk + " 2 /y /mbr /wipe /p", true},
        {"EFI partition", [&] { gdisk.CreateEfi(0, 200); },
         kGDisk + " 1 /y /cre /pri /for /q /sz:200 /v:EFI /end", true},
        {"primary over the whole free space, FAT32", [&] { gdisk.CreatePrimary(2, 0, fstFAT32); },
         kGDisk + " 3 /y /cre /pri /for /q", true},
        {"primary of a size, exFAT is not NTFS", [&] { gdisk.CreatePrimary(2, 4096, fstExFat); },
         kGDisk + " 3 /y /cre /pri /for /q /sz:4096", true},
        {"primary of a size, NTFS", [&] { gdisk.CreatePrimary(2, 4096, fstNTFS); },
         kGDisk + " 3 /y /cre /pri /for /q /sz:4096 /ntfs", true},
        {"delete the first partition", [&] { gdisk.DeletePartition(1, 0); }, kGDisk + " 2 /y /del /p:1",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Clearing the calls before each case makes Calls[0] the command line of that case alone.
        launcher.Calls.clear();
        c.call();
        ASSERT_EQ(launcher.Calls.size(), 1u);
        EXPECT_EQ(launcher.Calls[0].CommandLine, c.commandLine);
        EXPECT_EQ(launcher.Calls[0].Captured, c.captured);
        EXPECT_EQ(launcher.Calls[0].WorkDir, config->TempDir);
        // A run whose output is not captured must run hidden and be waited for without a time
        // limit.
        if (!c.captured) {
            EXPECT_EQ(launcher.Calls[0].ShowWindow, kShowHidden);
            EXPECT_EQ(launcher.Calls[0].TimeoutMs, kWaitInfinite);
        }
    }
}

// Marker matching ignores letter case, but it needs the stars. A failure appends the last
// non-blank line of the output, trimmed, after the prefix; with no such line only the bare prefix
// is left.
TEST_F(GDisk, MarkersAndErrorTexts)
{
    const struct {
        const char* label;
        std::function<bool()> call;
        std::string output;
        bool ok;
        std::string error;
    } cases[] = {
        {"wiped", [&] { return gdisk.WipeDisk(1); }, "Disk 2 REINITIALISED\r\n", true, ""},
        {"created, marker in another case", [&] { return gdisk.CreatePrimary(1, 0, fstFAT32); },
         "Partition 1 *Created*\r\n", true, ""},
        {"EFI created", [&] { return gdisk.CreateEfi(1, 200); }, "*CREATED*", true, ""},
        {"created is not the marker", [&] { return gdisk.CreatePrimary(1, 0, fstFAT32); }, "created\r\n",
         false, "Partition create error: created"},
        {"the last line of the output", [&] { return gdisk.CreatePrimary(1, 0, fstFAT32); },
         "GDisk 1.0\r\nError: not enough space  \r\n\r\n", false,
         "Partition create error: Error: not enough space"},
        {"no output: the bare prefix", [&] { return gdisk.CreatePrimary(1, 0, fstFAT32); }, "", false,
         "Partition create error"},
        {"EFI prefix", [&] { return gdisk.CreateEfi(1, 200); }, "bad size", false,
         "EFI partition create error: bad size"},
        {"wipe prefix, blanks only", [&] { return gdisk.WipeDisk(1); }, " \r\n ", false,
         "Partition initialize error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // LastError is seeded so the test can tell that a successful call leaves it untouched.
        gdisk.LastError = "old";
        launcher.Script.push_back({c.output});
        EXPECT_EQ(c.call(), c.ok);
        EXPECT_EQ(gdisk.LastError, c.ok ? "old" : c.error);
    }
}

// A stop that arrives during the run overrides the success marker the tool had already printed.
TEST_F(GDisk, StoppedRunFailsWhateverItPrinted)
{
    TEvent task;
    const TStopScope scope(task);
    // Stopped after the marker was out but before the tool had finished.
    launcher.Script.push_back({"Disk 2 REINITIALISED\r\n", 0, true, false, [&] { task.Set(); }});
    EXPECT_FALSE(gdisk.WipeDisk(1));
    EXPECT_EQ(gdisk.LastError, "Partition initialize error");
}

// Success means that the entry at the chosen position is gone from the table read after the run;
// neither the exit code nor the output decides it.
TEST_F(GDisk, DeleteIsJudgedByThePartitionTableNotByTheTool)
{
    const struct {
        const char* label;
        int index;
        std::function<void()> run; // the tool's run, if it is started
        int unreadableFrom;
        bool ok;
    } cases[] = {
        {"the first by position is gone, whatever the exit code", 0, [&] { Removes(1, 5); }, -1, true},
        {"the last by position", 2, [&] { Removes(7000); }, -1, true},
        {"the tool left it", 1, [&] { launcher.Script.push_back({"GDisk 1.0\r\nPartition deleted\r\n"}); },
         -1, false},
        {"the tool removed another one", 0, [&] { Removes(7000); }, -1, false},
        {"the tool did not start", 0,
         [&] {
             launcher.Script.push_back({"", 0, false});
         },
         -1, false},
        {"no such partition: nothing runs", 3, nullptr, -1, false},
        {"the table unreadable before: nothing runs", 0, nullptr, 0, false},
        {"the table unreadable after", 0, [&] { Removes(1); }, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The layout is rebuilt for each case because Removes takes entries out of it.
        layout.Entries = {Entry(7000, 200), Entry(1, 1024), Entry(1025, 5975), TLayoutEntry{}};
        launcher.Calls.clear();
        reads.clear();
        unreadableFrom = c.unreadableFrom;
        gdisk.LastError = "old";
        if (c.run)
            c.run();
        EXPECT_EQ(gdisk.DeletePartition(1, c.index), c.ok);
        EXPECT_EQ(gdisk.LastError, c.ok ? "old" : "Partition delete error");
        // Cases with no run must fail before anything is launched, for example on a bad index or
        // an unreadable table.
        EXPECT_EQ(launcher.Calls.size(), c.run ? 1u : 0u);
        if (c.run) {
            EXPECT_EQ(launcher.Calls[0].CommandLine, kGDisk + " 2 /y /del /p:" + std::to_string(c.index + 1));
            // The table is read twice, once before the run and once after it, both times for disk
            // 1 as passed in, not the plus-one number used on the command line.
            EXPECT_EQ(reads, (std::vector<std::uint32_t>{1, 1}));
        }
        // Clearing the script keeps a reply that a case left unused from being replayed in the
        // next case.
        launcher.Script.clear();
    }
}

TEST_F(GDisk, DeleteWithoutAWayToReadTheTableFails)
{
    // Without a table reader a delete can't be judged, so it fails without launching anything.
    TGDiskClass blind(runner, *config, nullptr);
    EXPECT_FALSE(blind.DeletePartition(1, 0));
    EXPECT_EQ(blind.LastError, "Partition delete error");
    EXPECT_TRUE(launcher.Calls.empty());
}

TEST_F(GDisk, PresentButUnverifiedToolIsNotRun)
{
    // Once the tool no longer verifies, both calls fail before any launch and leave the verify
    // text rather than a wipe or delete error.
    Damage("GDisk32.exe");
    EXPECT_FALSE(gdisk.WipeDisk(1));
    EXPECT_FALSE(gdisk.DeletePartition(1, 0));
    EXPECT_EQ(gdisk.LastError, "File verify error");
    EXPECT_TRUE(launcher.Calls.empty());
}

class Bootice : public testing::Test, public TToolFixture {
protected:
    TBooticeClass bootice{runner, *config};
};

const std::string kBootice = "\"C:\\Tools\\Data\\Bin\\BOOTICEx86.exe\"";

TEST_F(Bootice, CommandLines)
{
    // Unlike the other tool's number, this device number goes through unchanged; AssignLetter(3,
    // 0) becomes "/device=3:0".
    EXPECT_TRUE(bootice.SetFirstPartition(1, 2));
    EXPECT_TRUE(bootice.AssignLetter(3, 0));
    EXPECT_EQ(launcher.CommandLines(),
              (std::vector<std::string>{kBootice + " /device=1 /partitions /firstpart=2",
                                        kBootice + " /device=3:0 /partitions /assign_letter"}));
    for (const auto& call : launcher.Calls) {
        EXPECT_FALSE(call.Captured);
        EXPECT_EQ(call.ShowWindow, kShowHidden);
        EXPECT_EQ(call.TimeoutMs, kWaitInfinite);
        EXPECT_EQ(call.WorkDir, "C:\\Tools\\Data\\Bin"); // the tool's folder
    }
}

TEST_F(Bootice, FailuresCarryTheSystemReasonWhenThereIsOne)
{
    // An error left over from earlier is not this run's reason.
    SetThreadLastError(5);
    // Exit code 1 fails the call. The stale thread error 5 must not be appended, so the message is
    // the bare text.
    launcher.Script.push_back({"", 1});
    EXPECT_FALSE(bootice.SetFirstPartition(1, 0));
    EXPECT_EQ(bootice.LastError, "Set first partition error");

    // The launcher reports start error 2 for a tool that did not start, and its system text is
    // appended after a colon.
    launcher.StartError = 2;
    launcher.Script.push_back({"", 0, false});
    EXPECT_FALSE(bootice.AssignLetter(1, 0));
    EXPECT_EQ(bootice.LastError, "Partition assign letter error: " + SystemErrorText(2));

    Damage("BOOTICEx86.exe");
    // Clearing the calls here makes the empty check cover only the run that follows Damage.
    launcher.Calls.clear();
    EXPECT_FALSE(bootice.AssignLetter(1, 0));
    EXPECT_EQ(bootice.LastError, "File verify error");
    EXPECT_TRUE(launcher.Calls.empty());
}

} // namespace
