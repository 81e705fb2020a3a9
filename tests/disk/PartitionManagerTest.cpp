/*
 * Tests the partition manager against the virtual stick scene. Each test describes disks in a
 * TStickState, saves it with Build, and reads a disk with ReadDisk before looking at its entries
 * through Count, Items, FindByLetter or LetterOf. FORMAT and CHKDSK go through TSystemTools, whose
 * Lines record each command run. Io.Calls records the requests the manager made, and tests often
 * compare only the calls added after a count taken beforehand. Failures are injected by setting
 * entries in the stick state's Faults map through Stick.Update.
 */
#include "disk/DiskScene.h"

#include "core/StopScope.h"
#include "platform/Event.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// Inheriting the scene gives each test its own temporary stick folder, fake I/O, tools and
// managers, so nothing carries over between tests.
class PartitionManagerTest : public ::testing::Test, public TDiskScene {};

TEST_F(PartitionManagerTest, GptDiskNumbersEspMsrAndDataAndReadsTheHiddenEspThroughATemporaryLetter)
{
    TStickState state;
    TStickDisk disk = TVirtualStick::FixedDisk(0, 256ull << 30, 1);
    TVirtualStick::AddGpt(state, disk, MiB, 100 * MiB, kGptEsp, "FAT32", "").Label = "SYSTEM";
    TVirtualStick::AddGpt(state, disk, 101 * MiB, 16 * MiB, kGptMsr, "", "");
    TVirtualStick::AddGpt(state, disk, 117 * MiB, 200ll << 30, kGptData, "NTFS", "C:");
    state.Disks.push_back(disk);
    // The definition names partitions by the numbers of this program, which
    // the ESP before the MSR shares with the system.
    Build(state);

    ASSERT_TRUE(Partitions.ReadDisk(0));
    ASSERT_EQ(Partitions.Count(0), 3u);
    struct {
        std::uint32_t Index, Number, Visible;
        bool System;
        const char* Letter;
    } const expected[] = {{0, 1, 1, true, ""}, {1, 0, 0, false, ""}, {2, 2, 2, false, "C:"}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.Index);
        const TPartitionRef p = Partitions.Items(0, e.Index);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->PartitionNumber, e.Number);
        EXPECT_EQ(p->VisibleIndex, e.Visible);
        EXPECT_EQ(p->IsSystem, e.System);
        EXPECT_EQ(p->Letter, e.Letter);
        EXPECT_EQ(p->Style, kStyleGpt);
    }
    const TPartitionRef esp = Partitions.Items(0, 0);
    EXPECT_EQ(esp->VolumeLabel, "SYSTEM");
    EXPECT_EQ(esp->FileSystem, "FAT32");
    // The hidden ESP was read through a temporary letter, yet after ReadDisk it holds none, and
    // the empty Devices map below shows no definition stays behind.
    EXPECT_FALSE(esp->TempLetter);
    EXPECT_FALSE(Partitions.Items(0, 1)->IsPartition);
    EXPECT_EQ(Partitions.Items(0, 2)->VolumeDevice, "\\Device\\HarddiskVolume2");
    EXPECT_EQ(Partitions.Letters(), std::vector<std::string>{"C:"});
    EXPECT_TRUE(Stick.Load().Devices.empty());
}

TEST_F(PartitionManagerTest, MbrExtendedContainerIsDroppedAndItsLogicalDrivesListed)
{
    TStickState state;
    TStickDisk disk = TVirtualStick::FixedDisk(0, 100ull << 30);
    TVirtualStick::AddMbr(state, disk, MiB, 30ll << 30, 0x07, "NTFS", "C:");
    TVirtualStick::AddMbr(state, disk, (30ll << 30) + MiB, 60ll << 30, 0x0F, "", "");
    TVirtualStick::AddMbr(state, disk, (30ll << 30) + 2 * MiB, 20ll << 30, 0x07, "NTFS", "F:");
    TVirtualStick::AddMbr(state, disk, (50ll << 30) + 3 * MiB, 30ll << 30, 0x07, "NTFS", "G:");
    state.Disks.push_back(disk);
    Build(state);

    ASSERT_TRUE(Partitions.ReadDisk(0));
    // The 0x0F extended container gives no entry of its own, so its two logical drives follow C:
    // as numbers 2 and 3.
    ASSERT_EQ(Partitions.Count(0), 3u);
    const char* letters[] = {"C:", "F:", "G:"};
    for (std::uint32_t i = 0; i < 3; ++i) {
        const TPartitionRef p = Partitions.Items(0, i);
        EXPECT_EQ(p->Letter, letters[i]);
        EXPECT_EQ(p->PartitionNumber, i + 1);
        EXPECT_EQ(p->VisibleIndex, i + 1);
    }
    // The lowercase "g:" still finds the entry lettered "G:".
    EXPECT_EQ(Partitions.FindByLetter("g:")->Index, 2u);
}

TEST_F(PartitionManagerTest, DynamicDiskIsReadThroughItsVolumes)
{
    TStickState state;
    TStickDisk disk = TVirtualStick::FixedDisk(0, 100ull << 30);
    // The layout shows the dynamic container; the volumes inside it are what counts.
    TVirtualStick::AddMbr(state, disk, MiB, 90ll << 30, 0x42, "", "");
    // The container gets no volume of its own, so only the two NTFS volumes inside it are listed.
    disk.Partitions.back().Volume = 0;
    TVirtualStick::AddMbr(state, disk, 50ll << 30, 20ll << 30, 0x07, "NTFS", "F:");
    TVirtualStick::AddMbr(state, disk, 2 * MiB, 30ll << 30, 0x07, "NTFS", "C:");
    state.Disks.push_back(disk);
    state.Disks.push_back(TVirtualStick::Stick(1, 8ull << 30));
    Build(state);

    ASSERT_TRUE(Partitions.ReadDisk(0));
    // The volumes were added with F: first, yet C: at 2 MiB is listed first, so entries follow
    // their offsets.
    ASSERT_EQ(Partitions.Count(0), 2u);
    EXPECT_EQ(Partitions.Items(0, 0)->Letter, "C:");
    EXPECT_EQ(Partitions.Items(0, 1)->Letter, "F:");
    EXPECT_EQ(Partitions.Items(0, 1)->Offset, 50ll << 30);
}

TEST_F(PartitionManagerTest, HiddenEfiPartitionHasATemporaryLetterOnlyWhileItIsRead)
{
    Build(MachineWithStick());
    ASSERT_TRUE(Partitions.ReadDisk(1));
    const TPartitionRef efi = Partitions.Items(1, 1);
    ASSERT_TRUE(efi);
    EXPECT_EQ(efi->VolumeLabel, "EFI");
    EXPECT_EQ(efi->FileSystem, "FAT32");
    // 200 MiB is the EFI partition's length as MachineWithStick lays it out.
    EXPECT_EQ(efi->Total, static_cast<std::uint64_t>(200 * MiB));
    EXPECT_TRUE(efi->Letter.empty());
    EXPECT_FALSE(efi->TempLetter);
    // D: is an empty CD drive: not ready, yet not free either.
    const auto calls = Io.Calls();
    // C: and E: are in use and D: is taken by the CD drive, so the temporary definition goes to
    // F:. It is undone and reported removed before ReadDisk returns.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0], "define F: \\Device\\Harddisk1\\Partition2");
    EXPECT_EQ(calls[1], "undefine F: \\Device\\Harddisk1\\Partition2");
    EXPECT_EQ(calls[2], "removed F:");
    EXPECT_EQ(Stick.Load().Devices, (std::map<std::string, std::string>{{"D:", "\\Device\\CdRom0"}}));
}

TEST_F(PartitionManagerTest, LetterOfWithoutAssignNamesDiskAndPartitionForTheBootTools)
{
    TStickState state;
    TStickDisk stick = TVirtualStick::Stick(1, 8ull << 30);
    TVirtualStick::AddMbr(state, stick, MiB, 4ll << 30, 0x0C, "FAT32", "");
    state.Disks.push_back(stick);
    Build(state);
    ASSERT_TRUE(Partitions.ReadDisk(1));

    std::string letter;
    // With assign false and no letter, LetterOf still succeeds; the test expects "2:1" for the
    // only partition on disk 1.
    EXPECT_TRUE(Partitions.LetterOf(*Partitions.Items(1, 0), false, letter));
    EXPECT_EQ(letter, "2:1");
}

TEST_F(PartitionManagerTest, TemporaryLetterLastsUntilGivenBackOrUntilItsRecordIsFreed)
{
    Build(MachineWithStick());
    ASSERT_TRUE(Partitions.ReadDisk(1));
    TPartitionRef efi = Partitions.Items(1, 1);
    std::string letter;
    // With assign true the hidden partition gets the first free letter, F:, and is marked as
    // holding a temporary letter.
    ASSERT_TRUE(Partitions.LetterOf(*efi, true, letter));
    EXPECT_EQ(letter, "F:");
    EXPECT_TRUE(efi->TempLetter);
    {
        // The volume's files are reachable through the letter.
        std::ofstream(std::filesystem::u8path(VolumeFile(Stick.Load().Disk(1)->Partitions[1].Volume, "x")));
    }
    EXPECT_TRUE(Shell.FileExists("F:\\x"));
    // Asking again with assign false gives the temporary letter back. The call returns false with
    // an empty letter, and the file is no longer reachable through F:.
    EXPECT_FALSE(Partitions.LetterOf(*efi, false, letter));
    EXPECT_TRUE(letter.empty());
    EXPECT_FALSE(Shell.FileExists("F:\\x"));

    ASSERT_TRUE(Partitions.LetterOf(*efi, true, letter));
    // A new ReadDisk replaces the list, but efi still holds the old record, so F: stays defined
    // until reset frees it below.
    ASSERT_TRUE(Partitions.ReadDisk(1)); // the list lets go; this holder still has it
    EXPECT_EQ(Stick.Load().Devices.count("F:"), 1u);
    efi.reset();
    EXPECT_EQ(Stick.Load().Devices.count("F:"), 0u);
}

TEST_F(PartitionManagerTest, RemovingALetterLeavesADefinitionOrMountPointThatIsNotOurs)
{
    Build(MachineWithStick());
    ASSERT_TRUE(Partitions.ReadDisk(1));
    const TPartitionRef efi = Partitions.Items(1, 1);
    std::string letter;
    ASSERT_TRUE(Partitions.LetterOf(*efi, true, letter));
    // Meanwhile the letter came to mean the system disk's first partition.
    Stick.Update([&](TStickState& s) {
        s.Devices[letter] = "\\Device\\Harddisk0\\Partition1";
        return true;
    });
    // The letter now names another partition, so RemoveLetter refuses, leaves that definition and
    // C: as they are, and makes no mount point calls.
    EXPECT_FALSE(Partitions.RemoveLetter(1, efi->PartitionNumber, efi->Offset, letter));
    EXPECT_EQ(Stick.Load().Devices[letter], "\\Device\\Harddisk0\\Partition1");
    EXPECT_EQ(Stick.Load().Disk(0)->Partitions[0].Letter, "C:");
    for (const auto& call : Io.Calls())
        EXPECT_EQ(call.rfind("mountpoint", 0), std::string::npos) << call;
}

TEST_F(PartitionManagerTest, FormatRunsTheFixedCommandAndSucceedsOnlyWhenTheVolumeShowsTheFileSystem)
{
    System.Wow64 = true;
    Build(MachineWithStick());
    ASSERT_TRUE(Partitions.ReadDisk(1));
    const TPartitionRef data = Partitions.Items(1, 0);

    EXPECT_TRUE(Partitions.FormatVolume("E:", fstNTFS, "MY U DISK", *data)) << Partitions.LastError;
    ASSERT_EQ(Tools.Lines.size(), 1u);
    // Spaces are dropped from the label, and NTFS gets a 4096-byte allocation unit; FAT32 gets
    // 8192 and ExFat 32K in the cases below.
    EXPECT_EQ(Tools.Lines[0], "FORMAT E: /FS:NTFS /V:MYUDISK /Q /X /Y /A:4096");
    EXPECT_EQ(Tools.WorkDirs[0], "C:\\Windows\\system32");
    EXPECT_EQ(Tools.RedirectionOffDuringRun, std::vector<bool>{true});
    EXPECT_FALSE(Redirection.Off);
    EXPECT_EQ(Stick.Load().Disk(1)->Partitions[0].Label, "MYUDISK");

    struct {
        const char* Name;
        const char* Fault;
        TFileSystemType FileSystem;
        const char* Line;
    } const cases[] = {
        {"exit code 1", "FORMAT", fstFAT32, "FORMAT E: /FS:FAT32 /V: /Q /X /Y /A:8192"},
        {"volume unchanged", "FORMAT-silent", fstExFat, "FORMAT E: /FS:ExFat /V: /Q /X /Y /A:32K"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Stick.Update([&](TStickState& s) {
            s.Faults[c.Fault] = 1;
            return true;
        });
        EXPECT_FALSE(Partitions.FormatVolume("E:", c.FileSystem, "", *data));
        EXPECT_FALSE(Partitions.LastError.empty());
        EXPECT_EQ(Tools.Lines.back(), c.Line);
    }
}

TEST_F(PartitionManagerTest, FormatRefusesAnEmptyLetterAndALetterThatMovedToAnotherPartition)
{
    Build(MachineWithStick());
    ASSERT_TRUE(Partitions.ReadDisk(1));
    const TPartitionRef data = Partitions.Items(1, 0);
    EXPECT_FALSE(Partitions.FormatVolume("", fstFAT32, "", *data));
    EXPECT_FALSE(Partitions.FormatVolume("*", fstFAT32, "", *data));
    // C: is the system disk's, not the stick's data partition.
    EXPECT_FALSE(Partitions.FormatVolume("C:", fstFAT32, "", *data));
    // All three letters are refused before any command runs, and C: keeps its NTFS file system.
    EXPECT_TRUE(Tools.Lines.empty());
    EXPECT_EQ(Stick.Load().Disk(0)->Partitions[0].FileSystem, "NTFS");
}

TEST_F(PartitionManagerTest, LabelCannotCarryShellCommands)
{
    Build(MachineWithStick());
    ASSERT_TRUE(Partitions.ReadDisk(1));
    EXPECT_TRUE(Partitions.FormatVolume("E:", fstFAT32, "A&del\tC:\\x", *Partitions.Items(1, 0)));
    // '&', the tab, ':' and the backslash are removed from the label, so no shell operator or path
    // reaches the command line. Non-ASCII characters are kept.
    EXPECT_EQ(Tools.Lines.back(), "FORMAT E: /FS:FAT32 /V:AdelCx /Q /X /Y /A:8192");
    EXPECT_TRUE(Partitions.FormatVolume("E:", fstFAT32, "VeltraU盘", *Partitions.Items(1, 0)));
    EXPECT_EQ(Tools.Lines.back(), "FORMAT E: /FS:FAT32 /V:VeltraU盘 /Q /X /Y /A:8192");
}

TEST_F(PartitionManagerTest, CheckVolumeTriesTheLibraryThreeTimesThenChkdsk)
{
    TStickState state = MachineWithStick();
    // Holding E: makes the library check fail on it, which sends CheckVolume on to CHKDSK.
    state.Disks[1].Partitions[0].Held = true;
    Build(state);

    struct {
        const char* Name;
        std::uint32_t ChkdskExit;
        bool Result;
    } const cases[] = {{"fixed", 1, true}, {"clean", 0, true}, {"could not fix", 3, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Tools.Lines.clear();
        Tools.ChkdskExit = c.ChkdskExit;
        const auto before = Io.Calls().size();
        EXPECT_EQ(Partitions.CheckVolume("E:"), c.Result);
        const auto calls = Io.Calls();
        EXPECT_EQ(std::vector<std::string>(calls.begin() + static_cast<std::ptrdiff_t>(before), calls.end()),
                  (std::vector<std::string>{"check E:\\", "check E:\\", "check E:\\"}));
        EXPECT_EQ(Tools.Lines, std::vector<std::string>{"CHKDSK E: /F /X"});
    }

    // A volume the library can lock needs no CHKDSK; without the library CHKDSK runs at once.
    Tools.Lines.clear();
    EXPECT_TRUE(Partitions.CheckVolume("C:")) << Partitions.LastError;
    EXPECT_TRUE(Tools.Lines.empty());
    Stick.Update([](TStickState& s) {
        s.CheckLibrary = false;
        return true;
    });
    Tools.ChkdskExit = 0;
    const auto before = Io.Calls().size();
    EXPECT_TRUE(Partitions.CheckVolume("C:"));
    // Without the library there is just one more recorded call, and CHKDSK runs directly.
    EXPECT_EQ(Io.Calls().size(), before + 1);
    EXPECT_EQ(Tools.Lines, std::vector<std::string>{"CHKDSK C: /F /X"});
}

TEST_F(PartitionManagerTest, StoppedTaskChecksNothingMore)
{
    TStickState state = MachineWithStick();
    state.Disks[1].Partitions[0].Held = true;
    Build(state);
    TEvent task;
    const TStopScope scope(task);
    // With the task's event already set inside the stop scope, CheckVolume gives up before any
    // library call or CHKDSK, and still leaves an error message.
    task.Set();
    const auto before = Io.Calls().size();
    EXPECT_FALSE(Partitions.CheckVolume("E:"));
    EXPECT_EQ(Io.Calls().size(), before) << "the library was asked again";
    EXPECT_TRUE(Tools.Lines.empty());
    EXPECT_FALSE(Partitions.LastError.empty());
}

TEST_F(PartitionManagerTest, CheckDiskVolumesChecksOnlyTheLettersOnThatDisk)
{
    Build(MachineWithStick());
    // No ReadDisk is needed first. Only E: is checked: neither C: on disk 0 nor the stick's
    // letterless EFI partition.
    EXPECT_TRUE(Partitions.CheckDiskVolumes(1));
    std::vector<std::string> checks;
    for (const auto& call : Io.Calls()) {
        if (call.rfind("check", 0) == 0)
            checks.push_back(call);
    }
    EXPECT_EQ(checks, std::vector<std::string>{"check E:\\"});
    Stick.Update([](TStickState& s) {
        s.Faults["check"] = 3;
        return true;
    });
    // With the library check failing and CHKDSK ending with 3, the check of the whole disk reports
    // failure.
    Tools.ChkdskExit = 3;
    EXPECT_FALSE(Partitions.CheckDiskVolumes(1));
}

TEST_F(PartitionManagerTest, UnreadableLayoutLeavesTheDiskWithoutEntries)
{
    Build(MachineWithStick());
    ASSERT_TRUE(Partitions.ReadDisk(1));
    Stick.Update([](TStickState& s) {
        s.Faults["layout"] = 1;
        return true;
    });
    // A failed read clears the entries from the earlier successful read instead of keeping stale
    // ones.
    EXPECT_FALSE(Partitions.ReadDisk(1));
    EXPECT_EQ(Partitions.Count(1), 0u);
}

} // namespace
