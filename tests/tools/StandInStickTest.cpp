// The adapters against the stick state through the stand-ins, in process.
#include "tools/DiskTools.h"

#include "platform/ArchiveExtractor.h"
#include "support/standins/StandInLauncher.h"
#include "support/standins/StickState.h"
#include "support/FakeSystem.h"
#include "support/TempFolder.h"
#include "tools/ToolFixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The archive holds the one tool; the stand-in launcher runs it by name.
class TToolArchive : public IArchiveExtractor {
public:
    explicit TToolArchive(TFakeAppEnvironment& env) : env_(env) {}
    bool ExtractAll(const std::string&, const std::string& folder, const std::string&, std::string&) override
    {
        env_.Put(folder + "PACMDforUSB\\PartAssist.exe", "tool");
        return true;
    }

private:
    TFakeAppEnvironment& env_;
};

constexpr std::uint64_t kStickMiB = 7680;

class StandInStick : public testing::Test {
protected:
    StandInStick()
    {
        stick.Folder = stateFolder.Path();
        TStickDisk& disk = stick.AddDisk(1, kStickMiB);
        stick.AddPartition(disk, 1, kStickMiB - 1, "NTFS", "OLD", false);
        stick.Save();
    }

    // The state as the tools left it.
    TStickDisk Disk()
    {
        TStickState state;
        state.Load(stateFolder.Path());
        return *state.Disk(1);
    }
    void Change(const std::function<void(TStickState&)>& change)
    {
        TStickState state;
        state.Load(stateFolder.Path());
        change(state);
        state.Save();
    }

    TTempFolder stateFolder;
    TStickState stick;
    TToolFixture fixture;
    TStandInLauncher launcher{stateFolder.Path()};
    TProcessRunner runner{launcher, fixture.env};
    TFakeSystemInfo system;
    TToolArchive archive{fixture.env};
    TDiskTools tools{*fixture.config, {&runner, &fixture.env, &system, &archive}};
};

TEST_F(StandInStick, FbinstFormatCreatesTheAreaAndAFat32FirstPartition)
{
    tools.Fbinst.Sleep = [](std::uint32_t) {};
    ASSERT_TRUE(tools.Fbinst.Format(1, false, true, false, 512)) << tools.Fbinst.LastError;
    TStickDisk disk = Disk();
    ASSERT_TRUE(disk.Area.Present);
    ASSERT_EQ(disk.Partitions.size(), 1u);
    EXPECT_EQ(disk.Partitions[0].FileSystem, "FAT32");
    EXPECT_EQ(disk.Partitions[0].StartMiB, 8u + 512u);
    EXPECT_EQ(disk.Partitions[0].SizeMiB, kStickMiB - 520);
    EXPECT_NE(disk.Partitions[0].Letter, 0);

    std::uint64_t bytes = 0;
    ASSERT_TRUE(tools.Fbinst.AreaSize(1, bytes));
    EXPECT_EQ(bytes, 520ull * 1024 * 1024);

    // Files go in with progress dots, which count as silence.
    fixture.env.Put("C:\\Stage\\IVLT\\PE.wim", std::string(300000, 'w'));
    fixture.env.Put("C:\\Stage\\Fbinst.menu", "menu");
    EXPECT_TRUE(tools.Fbinst.AddFile(1, "C:\\Stage\\IVLT\\PE.wim", true, "IVLT\\PE.wim")) << tools.Fbinst.LastError;
    EXPECT_TRUE(tools.Fbinst.AddMenu(1, "C:\\Stage\\Fbinst.menu"));
    EXPECT_EQ(Disk().Area.Files, (std::vector<std::string>{"IVLT/PE.wim"}));
    EXPECT_FALSE(tools.Fbinst.AddFile(1, "C:\\Stage\\missing", false, "x"));
    EXPECT_TRUE(tools.Fbinst.Clear(1));
    EXPECT_TRUE(Disk().Area.Files.empty());

    // A damaged fbinst MBR is restored once and read again.
    Change([](TStickState& state) { state.Disk(1)->Area.Corrupted = true; });
    EXPECT_TRUE(tools.Fbinst.AreaSize(1, bytes));
    EXPECT_FALSE(Disk().Area.Corrupted);

    // Another program holding the stick.
    Change([](TStickState& state) { state.SetFault("fbinst", "lock", 1); });
    EXPECT_FALSE(tools.Fbinst.Format(1, false, true, false, 512));
    EXPECT_TRUE(tools.Fbinst.DiskLocked);
    EXPECT_TRUE(Disk().Area.Present); // untouched
}

TEST_F(StandInStick, PartAssistShrinksAndLeavesA200MiBHiddenEfiPartitionAtTheEnd)
{
    ASSERT_TRUE(tools.Fbinst.Format(1, false, true, false, 0));
    ASSERT_TRUE(tools.PartAssist.Resize(1, 0, rsRight, -200)) << tools.PartAssist.LastError;
    ASSERT_TRUE(tools.PartAssist.CreateEfi(1)) << tools.PartAssist.LastError;
    TStickDisk disk = Disk();
    ASSERT_EQ(disk.Partitions.size(), 2u);
    const TStickPartition& efi = disk.Partitions[1];
    EXPECT_EQ(efi.SizeMiB, 200u);
    EXPECT_EQ(efi.StartMiB + efi.SizeMiB, kStickMiB);
    EXPECT_EQ(efi.FileSystem, "FAT32");
    EXPECT_EQ(efi.Label, "EFI");
    EXPECT_TRUE(efi.Hidden);
    EXPECT_EQ(efi.Letter, 0);

    // The listing flags the partition without a letter.
    EXPECT_FALSE(tools.PartAssist.ListCheck(1, 0));
    EXPECT_TRUE(tools.PartAssist.ListCheck(1, 1));

    // Files reach the hidden partition through the tool.
    fixture.env.Put("C:\\Stage\\EFI\\BOOT\\bootx64.efi", "loader");
    ASSERT_TRUE(tools.PartAssist.CopyToPartition(1, 1, 60000, "\\EFI\\BOOT\\bootx64.efi",
                                                 "C:\\Stage\\EFI\\BOOT\\bootx64.efi"));
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(stick.VolumeFolder(efi)) / "EFI" / "BOOT" /
                                        "bootx64.efi"));
    ASSERT_TRUE(tools.PartAssist.ClearFiles(1, 1));
    EXPECT_TRUE(std::filesystem::is_empty(std::filesystem::path(stick.VolumeFolder(efi))));

    // The data partition is formatted through its letter.
    const std::string letter(1, disk.Partitions[0].Letter);
    EXPECT_TRUE(tools.PartAssist.FormatVolume(letter + ":\\", fstNTFS, "DATA")) << tools.PartAssist.LastError;
    EXPECT_EQ(Disk().Partitions[0].FileSystem, "NTFS");

    // No room left at the end.
    EXPECT_FALSE(tools.PartAssist.CreateEfi(1));
    EXPECT_EQ(tools.PartAssist.LastError, "Partition create error: Failed: no unallocated space at the end of the disk");

    // The tool writing no log.
    Change([](TStickState& state) { state.SetFault("partassist", "nolog", 1); });
    EXPECT_FALSE(tools.PartAssist.Resize(1, 0, rsRight, -200));
    EXPECT_EQ(tools.PartAssist.LastError, "Partition resize error");

    ASSERT_TRUE(tools.PartAssist.DeletePartition(1, 1)) << tools.PartAssist.LastError;
    EXPECT_EQ(Disk().Partitions.size(), 1u);
    EXPECT_TRUE(tools.PartAssist.Resize(1, 0, rsRight, 0));
    EXPECT_EQ(Disk().Partitions[0].SizeMiB, kStickMiB - 8);
}

TEST_F(StandInStick, GDiskWipesCreatesAndDeletes)
{
    ASSERT_TRUE(tools.Fbinst.Format(1, false, true, false, 0));
    ASSERT_TRUE(tools.GDisk.WipeDisk(1)) << tools.GDisk.LastError;
    EXPECT_FALSE(Disk().Area.Present);
    EXPECT_TRUE(Disk().Partitions.empty());

    ASSERT_TRUE(tools.GDisk.CreatePrimary(1, 7000, fstNTFS)) << tools.GDisk.LastError;
    ASSERT_TRUE(tools.GDisk.CreateEfi(1, 200)) << tools.GDisk.LastError;
    TStickDisk disk = Disk();
    ASSERT_EQ(disk.Partitions.size(), 2u);
    EXPECT_EQ(disk.Partitions[0].FileSystem, "NTFS");
    EXPECT_EQ(disk.Partitions[0].SizeMiB, 7000u);
    EXPECT_EQ(disk.Partitions[1].Label, "EFI");
    EXPECT_EQ(disk.Partitions[1].StartMiB, kStickMiB - 200);

    // Too big for what is left: the tool's last line after the prefix.
    EXPECT_FALSE(tools.GDisk.CreatePrimary(1, 1000, fstFAT32));
    EXPECT_EQ(tools.GDisk.LastError, "Partition create error: Error: not enough free space");

    // BOOTICE puts the EFI entry first and gives it a letter.
    ASSERT_TRUE(tools.Bootice.SetFirstPartition(1, 1)) << tools.Bootice.LastError;
    EXPECT_EQ(Disk().Partitions[0].Label, "EFI");
    Change([](TStickState& state) { state.Disk(1)->Partitions[0].Letter = 0; });
    ASSERT_TRUE(tools.Bootice.AssignLetter(1, 0));
    EXPECT_NE(Disk().Partitions[0].Letter, 0);
    EXPECT_FALSE(tools.Bootice.AssignLetter(1, 5));
    EXPECT_EQ(tools.Bootice.LastError, "Partition assign letter error");

    ASSERT_TRUE(tools.GDisk.DeletePartition(1, 0));
    ASSERT_EQ(Disk().Partitions.size(), 1u);
    EXPECT_EQ(Disk().Partitions[0].FileSystem, "NTFS");

    Change([](TStickState& state) { state.SetFault("gdisk", "fail", 1); });
    EXPECT_FALSE(tools.GDisk.WipeDisk(1));
    EXPECT_EQ(tools.GDisk.LastError, "Partition initialize error: Error: operation failed");
    EXPECT_EQ(Disk().Partitions.size(), 1u);
}

TEST_F(StandInStick, InitialiseDiskWipesAnExistingAreaFirst)
{
    tools.Fbinst.Sleep = [](std::uint32_t) {};
    ASSERT_TRUE(tools.Fbinst.Format(1, false, true, false, 64));
    launcher.CommandLines.clear();
    ASSERT_TRUE(tools.InitialiseDisk(1));
    EXPECT_FALSE(Disk().Area.Present);
    EXPECT_TRUE(Disk().Partitions.empty());
    ASSERT_EQ(launcher.CommandLines.size(), 3u);
    EXPECT_NE(launcher.CommandLines[0].find("(hd1) info"), std::string::npos);
    EXPECT_NE(launcher.CommandLines[1].find("(hd1) format --raw --force --fat32 --align"), std::string::npos);
    EXPECT_NE(launcher.CommandLines[2].find("/init:1"), std::string::npos);

    // Without an area there is nothing to wipe.
    launcher.CommandLines.clear();
    ASSERT_TRUE(tools.InitialiseDisk(1));
    ASSERT_EQ(launcher.CommandLines.size(), 2u);
    EXPECT_NE(launcher.CommandLines[1].find("/init:1"), std::string::npos);

    // A wipe that keeps failing stops the initialisation.
    ASSERT_TRUE(tools.Fbinst.Format(1, false, true, false, 64));
    Change([](TStickState& state) { state.SetFault("fbinst", "lock", 4); });
    EXPECT_FALSE(tools.InitialiseDisk(1));
    EXPECT_TRUE(Disk().Area.Present);
}

TEST_F(StandInStick, HungCopyEndsAtItsTimeOut)
{
    ASSERT_TRUE(tools.Fbinst.Format(1, false, true, false, 0));
    Change([](TStickState& state) { state.SetFault("partassist", "hang", 1); });
    SetThreadLastError(0);
    EXPECT_FALSE(tools.PartAssist.CopyToPartition(1, 0, 1000, "", fixture.config->TempDir));
    EXPECT_EQ(ThreadLastError(), kRunTimedOut);
}

} // namespace
