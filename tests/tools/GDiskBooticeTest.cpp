#include "tools/BooticeClass.h"
#include "tools/GDiskClass.h"

#include "core/StopScope.h"
#include "tools/ToolFixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

class GDisk : public testing::Test, public TToolFixture {
protected:
    TGDiskClass gdisk{runner, *config};
};

const std::string kGDisk = "\"C:\\Tools\\Data\\Bin\\GDisk32.exe\"";

TEST_F(GDisk, CommandLinesCountDisksAndPartitionsFromOne)
{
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
        launcher.Calls.clear();
        c.call();
        ASSERT_EQ(launcher.Calls.size(), 1u);
        EXPECT_EQ(launcher.Calls[0].CommandLine, c.commandLine);
        EXPECT_EQ(launcher.Calls[0].Captured, c.captured);
        EXPECT_EQ(launcher.Calls[0].WorkDir, config->TempDir);
        if (!c.captured) {
            EXPECT_EQ(launcher.Calls[0].ShowWindow, kShowHidden);
            EXPECT_EQ(launcher.Calls[0].TimeoutMs, kWaitInfinite);
        }
    }
}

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
        gdisk.LastError = "old";
        launcher.Script.push_back({c.output});
        EXPECT_EQ(c.call(), c.ok);
        EXPECT_EQ(gdisk.LastError, c.ok ? "old" : c.error);
    }
}

TEST_F(GDisk, StoppedRunFailsWhateverItPrinted)
{
    TEvent task;
    const TStopScope scope(task);
    // Stopped after the marker was out but before the tool had finished.
    launcher.Script.push_back({"Disk 2 REINITIALISED\r\n", 0, true, false, [&] { task.Set(); }});
    EXPECT_FALSE(gdisk.WipeDisk(1));
    EXPECT_EQ(gdisk.LastError, "Partition initialize error");
}

TEST_F(GDisk, DeleteSucceedsWhateverTheToolSays)
{
    launcher.Script.push_back({"", 5});
    EXPECT_TRUE(gdisk.DeletePartition(1, 2));
    launcher.Script.push_back({"", 0, false});
    EXPECT_TRUE(gdisk.DeletePartition(1, 2));
}

TEST_F(GDisk, PresentButUnverifiedToolIsNotRun)
{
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
    launcher.Script.push_back({"", 1});
    EXPECT_FALSE(bootice.SetFirstPartition(1, 0));
    EXPECT_EQ(bootice.LastError, "Set first partition error");

    launcher.StartError = 2;
    launcher.Script.push_back({"", 0, false});
    EXPECT_FALSE(bootice.AssignLetter(1, 0));
    EXPECT_EQ(bootice.LastError, "Partition assign letter error: " + SystemErrorText(2));

    Damage("BOOTICEx86.exe");
    launcher.Calls.clear();
    EXPECT_FALSE(bootice.AssignLetter(1, 0));
    EXPECT_EQ(bootice.LastError, "File verify error");
    EXPECT_TRUE(launcher.Calls.empty());
}

} // namespace
