// The adapters against the stick state through the stand-ins, in process.
#include "tools/DiskTools.h"

#include "disk/DiskManager.h"
#include "disk/PartitionManager.h"
#include "engine/DiskToolSlots.h"
#include "platform/ShellFiles.h"
#include "platform/posix/HostPaths.h"
#include "support/DrivesWithC.h"
#include "support/FakeDiskIo.h"

#include "platform/ArchiveExtractor.h"
#include "support/FakeSystem.h"
#include "support/TempFolder.h"
#include "support/VirtualStick.h"
#include "support/standins/StandInLauncher.h"
#include "tools/ToolFixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The archive holds the one tool; the stand-in launcher runs it by name.
class TToolArchive : public IArchiveExtractor {
public:
    explicit TToolArchive(TFakeAppEnvironment& env) : env_(env) {}
    // The archive and password are ignored and the call always succeeds. The single file lands
    // directly under folder, so folder must already end in a backslash.
    bool ExtractAll(const std::string&, const std::string& folder, const std::string&, std::string&) override
    {
        env_.Put(folder + "PACMDforUSB\\PartAssist.exe", "tool");
        return true;
    }

private:
    TFakeAppEnvironment& env_;
};

// A shell whose file operations are refused, so the disk manager falls back
// to the partition tool.
class TRefusingShell : public IShellFiles {
public:
    bool CopyFiles(const std::string&, const std::string&) override { return false; }
    bool DeleteTree(const std::string&) override { return false; }
    bool ForceFolder(const std::string&) override { return false; }
    // This is the only shell operation that still answers. The Windows-style path is mapped to the
    // host's path, and only a regular file counts, so a folder reads as absent.
    bool FileExists(const std::string& path) override
    {
        const std::string host = HostPath(path);
        // The path is built from a u8string so that the host path's bytes are read as UTF-8 rather
        // than in the narrow locale's encoding.
        return std::filesystem::is_regular_file(
            std::filesystem::path(std::u8string(host.begin(), host.end())));
    }
};

// 1 << 20 is 1,048,576 bytes. The int result fits and is widened to 64 bits.
constexpr std::uint64_t kMiB = 1 << 20;
constexpr std::uint64_t kStickMiB = 7680;

class StandInStick : public testing::Test {
protected:
    // Each test starts from disk 1 of 7680 MiB. It holds one NTFS partition with letter G:, from 1
    // MiB to the end: 1 + 7679 = 7680 MiB.
    StandInStick()
    {
        TStickState state;
        TStickDisk disk = TVirtualStick::Stick(1, kStickMiB * kMiB);
        TVirtualStick::AddMbr(state, disk, kMiB, (kStickMiB - 1) * kMiB, 0x07, "NTFS", "G:");
        state.Disks.push_back(disk);
        stick.Save(state);
    }

    // The stick as the tools left it.
    TStickDisk Disk() { return *stick.Load().Disk(1); }
    // The callback answers true every time, so each change is applied unconditionally.
    void Change(const std::function<void(TStickState&)>& change)
    {
        stick.Update([&](TStickState& state) {
            change(state);
            return true;
        });
    }
    // The division truncates, so 1.5 MiB reads as 1. The tests therefore compare whole-MiB
    // boundaries.
    static std::uint64_t MiBOf(std::int64_t bytes) { return static_cast<std::uint64_t>(bytes) / kMiB; }
    // Order is kept, so comparing against a vector also checks the order of the files.
    static std::vector<std::string> Names(const std::vector<TStickFile>& files)
    {
        std::vector<std::string> names;
        for (const auto& file : files)
            names.push_back(file.Name);
        return names;
    }

    // Members are built in declaration order. stateFolder must come before stick, stick before
    // launcher and io, and fixture before runner, archive and tools, because each later one uses
    // an earlier one.
    TTempFolder stateFolder;
    TVirtualStick stick{stateFolder.Path("stick")};
    TToolFixture fixture;
    TStandInLauncher launcher{stick.Folder()};
    TProcessRunner runner{launcher, fixture.env};
    TFakeSystemInfo system;
    TToolArchive archive{fixture.env};
    TFakeDiskIo io{stick};
    // The brace list hands the tools pointers to members that are already built and that live as
    // long as the fixture.
    TDiskTools tools{*fixture.config, {&runner, &fixture.env, &system, &archive, &io}};
};

TEST_F(StandInStick, FbinstFormatCreatesTheAreaAndAFat32FirstPartition)
{
    // The wait hook returns false at once, so the test never really sleeps.
    tools.Fbinst.Sleep = [](std::uint32_t) { return false; };
    ASSERT_TRUE(tools.Fbinst.Format(1, false, true, false, 512)) << tools.Fbinst.LastError;
    TStickDisk disk = Disk();
    ASSERT_TRUE(disk.BootArea.Present);
    ASSERT_EQ(disk.Partitions.size(), 1u);
    EXPECT_EQ(disk.Partitions[0].FileSystem, "FAT32");
    // The last Format argument, 512 MiB, follows the first 8 MiB, so the FAT32 partition starts at
    // 520 MiB.
    EXPECT_EQ(MiBOf(disk.Partitions[0].Offset), 8u + 512u);
    // 7680 − 520 = 7160 MiB, so the partition runs to the end of the stick.
    EXPECT_EQ(MiBOf(disk.Partitions[0].Length), kStickMiB - 520);
    EXPECT_FALSE(disk.Partitions[0].Letter.empty());

    std::uint64_t bytes = 0;
    ASSERT_TRUE(tools.Fbinst.AreaSize(1, bytes));
    // The area covers everything before the partition: 520 × 1,048,576 = 545,259,520 bytes.
    EXPECT_EQ(bytes, 520ull * 1024 * 1024);

    // Files go in with progress dots, which count as silence.
    fixture.env.Put("C:\\Stage\\IVLT\\PE.wim", std::string(300000, 'w'));
    fixture.env.Put("C:\\Stage\\Fbinst.menu", "menu");
    // The file is stored under its target name. The area's listing shows it with a forward slash.
    EXPECT_TRUE(tools.Fbinst.AddFile(1, "C:\\Stage\\IVLT\\PE.wim", true, "IVLT\\PE.wim"))
        << tools.Fbinst.LastError;
    EXPECT_TRUE(tools.Fbinst.AddMenu(1, "C:\\Stage\\Fbinst.menu"));
    // The menu shows up as fb.cfg, after the file added before it.
    EXPECT_EQ(Names(Disk().BootArea.Files), (std::vector<std::string>{"IVLT/PE.wim", "fb.cfg"}));
    // A source that does not exist makes AddFile fail.
    EXPECT_FALSE(tools.Fbinst.AddFile(1, "C:\\Stage\\missing", false, "x"));
    EXPECT_TRUE(tools.Fbinst.Clear(1));
    EXPECT_TRUE(Disk().BootArea.Files.empty());

    // A damaged fbinst MBR is restored once and read again.
    Change([](TStickState& state) { state.Disk(1)->BootArea.Corrupted = true; });
    // The corrupted MBR does not make the size query fail, and the flag is cleared afterwards.
    EXPECT_TRUE(tools.Fbinst.AreaSize(1, bytes));
    EXPECT_FALSE(Disk().BootArea.Corrupted);

    // Another program holding the stick.
    Change([](TStickState& state) { state.Faults["fbinst.lock"] = 1; });
    // Format fails while the lock fault is set and reports it through DiskLocked instead of only
    // LastError.
    EXPECT_FALSE(tools.Fbinst.Format(1, false, true, false, 512));
    EXPECT_TRUE(tools.Fbinst.DiskLocked);
    EXPECT_TRUE(Disk().BootArea.Present); // untouched
}

TEST_F(StandInStick, PartAssistShrinksAndLeavesA200MiBHiddenEfiPartitionAtTheEnd)
{
    ASSERT_TRUE(tools.Fbinst.Format(1, false, true, false, 0));
    // Moving the right edge by −200 frees 200 MiB at the end of the disk. CreateEfi then fills
    // exactly that gap.
    ASSERT_TRUE(tools.PartAssist.Resize(1, 0, rsRight, -200)) << tools.PartAssist.LastError;
    ASSERT_TRUE(tools.PartAssist.CreateEfi(1)) << tools.PartAssist.LastError;
    TStickDisk disk = Disk();
    ASSERT_EQ(disk.Partitions.size(), 2u);
    const TStickPartition& efi = disk.Partitions[1];
    EXPECT_EQ(MiBOf(efi.Length), 200u);
    // Offset + length is 7680 MiB, so the EFI partition ends exactly at the end of the disk.
    EXPECT_EQ(MiBOf(efi.Offset + efi.Length), kStickMiB);
    EXPECT_EQ(efi.FileSystem, "FAT32");
    EXPECT_EQ(efi.Label, "EFI");
    EXPECT_EQ(efi.MbrType, 0x1B); // hidden FAT32, within the first 1024 cylinders
    EXPECT_TRUE(efi.Letter.empty());

    // The listing flags the partition without a letter.
    EXPECT_FALSE(tools.PartAssist.ListCheck(1, 0));
    EXPECT_TRUE(tools.PartAssist.ListCheck(1, 1));

    // Files reach the hidden partition through the tool.
    fixture.env.Put("C:\\Stage\\EFI\\BOOT\\bootx64.efi", "loader");
    // Disk 1, partition 1 (the EFI partition), with 60000 as the run's time-out.
    ASSERT_TRUE(tools.PartAssist.CopyToPartition(1, 1, 60000, "\\EFI\\BOOT\\bootx64.efi",
                                                 "C:\\Stage\\EFI\\BOOT\\bootx64.efi"));
    // The stick keeps each volume's files in its own folder, and the copy lands there under the
    // destination path.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(stick.VolumeFolder(efi.Volume)) / "EFI" /
                                        "BOOT" / "bootx64.efi"));
    ASSERT_TRUE(tools.PartAssist.ClearFiles(1, 1));
    EXPECT_TRUE(std::filesystem::is_empty(std::filesystem::path(stick.VolumeFolder(efi.Volume))));

    // The data partition is formatted through its letter.
    EXPECT_TRUE(tools.PartAssist.FormatVolume(disk.Partitions[0].Letter + "\\", fstNTFS, "DATA"))
        << tools.PartAssist.LastError;
    EXPECT_EQ(Disk().Partitions[0].FileSystem, "NTFS");

    // No room left at the end.
    EXPECT_FALSE(tools.PartAssist.CreateEfi(1));
    EXPECT_EQ(tools.PartAssist.LastError,
              "Partition create error: Failed: no unallocated space at the end of the disk");

    // The tool writing no log.
    Change([](TStickState& state) { state.Faults["partassist.nolog"] = 1; });
    // Without a log there is no tool line to append, so only the bare prefix remains.
    EXPECT_FALSE(tools.PartAssist.Resize(1, 0, rsRight, -200));
    EXPECT_EQ(tools.PartAssist.LastError, "Partition resize error");

    ASSERT_TRUE(tools.PartAssist.DeletePartition(1, 1)) << tools.PartAssist.LastError;
    EXPECT_EQ(Disk().Partitions.size(), 1u);
    // A change of 0 lets partition 0 grow over the 200 MiB freed by the deletion: 7680 − 8 = 7672
    // MiB.
    EXPECT_TRUE(tools.PartAssist.Resize(1, 0, rsRight, 0));
    EXPECT_EQ(MiBOf(Disk().Partitions[0].Length), kStickMiB - 8);
}

TEST_F(StandInStick, GDiskWipesCreatesAndDeletes)
{
    ASSERT_TRUE(tools.Fbinst.Format(1, false, true, false, 0));
    // The wipe removes both the fbinst area and the partition table.
    ASSERT_TRUE(tools.GDisk.WipeDisk(1)) << tools.GDisk.LastError;
    EXPECT_FALSE(Disk().BootArea.Present);
    EXPECT_TRUE(Disk().Partitions.empty());

    ASSERT_TRUE(tools.GDisk.CreatePrimary(1, 7000, fstNTFS)) << tools.GDisk.LastError;
    ASSERT_TRUE(tools.GDisk.CreateEfi(1, 200)) << tools.GDisk.LastError;
    TStickDisk disk = Disk();
    ASSERT_EQ(disk.Partitions.size(), 2u);
    EXPECT_EQ(disk.Partitions[0].FileSystem, "NTFS");
    EXPECT_EQ(MiBOf(disk.Partitions[0].Length), 7000u);
    EXPECT_EQ(disk.Partitions[1].Label, "EFI");
    // 7680 − 200 = 7480 MiB. The EFI partition is placed flush with the end of the disk.
    EXPECT_EQ(MiBOf(disk.Partitions[1].Offset), kStickMiB - 200);

    // Too big for what is left: the tool's last line after the prefix.
    EXPECT_FALSE(tools.GDisk.CreatePrimary(1, 1000, fstFAT32));
    EXPECT_EQ(tools.GDisk.LastError, "Partition create error: Error: not enough free space");

    // BOOTICE puts the EFI entry first and gives it a letter.
    ASSERT_TRUE(tools.Bootice.SetFirstPartition(1, 1)) << tools.Bootice.LastError;
    EXPECT_EQ(Disk().Partitions[0].Label, "EFI");
    // The letter is cleared so that AssignLetter has to give one back.
    Change([](TStickState& state) { state.Disk(1)->Partitions[0].Letter.clear(); });
    ASSERT_TRUE(tools.Bootice.AssignLetter(1, 0));
    EXPECT_FALSE(Disk().Partitions[0].Letter.empty());
    // Index 5 does not exist on this two-partition disk. The failure carries no tool line.
    EXPECT_FALSE(tools.Bootice.AssignLetter(1, 5));
    EXPECT_EQ(tools.Bootice.LastError, "Partition assign letter error");

    // Partitions are counted by position, not by table entry: the EFI partition is the second.
    Change([](TStickState& state) { state.Faults["gdisk.fail"] = 1; });
    // The failed delete leaves both partitions in place.
    EXPECT_FALSE(tools.GDisk.DeletePartition(1, 1));
    EXPECT_EQ(tools.GDisk.LastError, "Partition delete error");
    EXPECT_EQ(Disk().Partitions.size(), 2u);
    // The same call succeeds once the single counted fault has been used.
    ASSERT_TRUE(tools.GDisk.DeletePartition(1, 1)) << tools.GDisk.LastError;
    ASSERT_EQ(Disk().Partitions.size(), 1u);
    // Only NTFS remains, although the EFI partition's table entry was first.
    EXPECT_EQ(Disk().Partitions[0].FileSystem, "NTFS");

    Change([](TStickState& state) { state.Faults["gdisk.fail"] = 1; });
    // Here the tool's last line follows the prefix, and the table is left unchanged.
    EXPECT_FALSE(tools.GDisk.WipeDisk(1));
    EXPECT_EQ(tools.GDisk.LastError, "Partition initialize error: Error: operation failed");
    EXPECT_EQ(Disk().Partitions.size(), 1u);
}

TEST_F(StandInStick, InitialiseDiskWipesAnExistingAreaFirst)
{
    tools.Fbinst.Sleep = [](std::uint32_t) { return false; };
    ASSERT_TRUE(tools.Fbinst.Format(1, false, true, false, 64));
    // The recorded command lines are cleared so that only InitialiseDisk's runs are counted.
    launcher.CommandLines.clear();
    ASSERT_TRUE(tools.InitialiseDisk(1));
    EXPECT_FALSE(Disk().BootArea.Present);
    EXPECT_TRUE(Disk().Partitions.empty());
    // Query the area, wipe it raw, then empty the table, in that order.
    ASSERT_EQ(launcher.CommandLines.size(), 3u);
    EXPECT_NE(launcher.CommandLines[0].find("(hd1) info"), std::string::npos);
    EXPECT_NE(launcher.CommandLines[1].find("(hd1) format --raw --force --fat32 --align"), std::string::npos);
    EXPECT_NE(launcher.CommandLines[2].find("/init:1"), std::string::npos);

    // Without an area there is nothing to wipe.
    launcher.CommandLines.clear();
    ASSERT_TRUE(tools.InitialiseDisk(1));
    // Only the info query and the table initialisation run.
    ASSERT_EQ(launcher.CommandLines.size(), 2u);
    EXPECT_NE(launcher.CommandLines[1].find("/init:1"), std::string::npos);

    // A wipe that keeps failing stops the initialisation.
    ASSERT_TRUE(tools.Fbinst.Format(1, false, true, false, 64));
    Change([](TStickState& state) { state.Faults["fbinst.lock"] = 4; });
    // The area is still present, so the failed wipe changed nothing.
    EXPECT_FALSE(tools.InitialiseDisk(1));
    EXPECT_TRUE(Disk().BootArea.Present);
}

TEST_F(StandInStick, DiskManagerReachesTheToolsThroughItsSlots)
{
    // The disk manager is wired to the same runner, system info and disk io as the tools, so both
    // see the same stick.
    TDrivesWithC drives(io);
    TPartitionManager partitions(io, drives, runner, system, nullptr);
    TRefusingShell shell;
    TDiskManager disks(io, partitions, drives, system, shell);
    ConnectDiskTools(disks, partitions, tools);
    // Refresh must run before Known can report disk 1.
    disks.Refresh();
    ASSERT_TRUE(disks.Known(1));

    ASSERT_TRUE(disks.CreateBootArea(1, false, true, false, 32));
    std::uint64_t bytes = 0;
    ASSERT_TRUE(disks.BootAreaSize(1, bytes));
    EXPECT_EQ(bytes, 40 * kMiB);
    ASSERT_TRUE(disks.ResizePartition(1, 0, "right", -200));
    ASSERT_TRUE(disks.CreateEfiPartition(1));
    EXPECT_EQ(partitions.Count(1), 2u); // read again after the change

    // The shell refuses, so the copy into the EFI partition (index -1) and
    // its clearing go through PartAssist; the kind is the copy's time-out.
    fixture.env.Put("C:\\Stage\\bootx64.efi", "loader");
    launcher.CommandLines.clear();
    // Index −1 names the EFI partition, and 30000 is the copy's time-out.
    ASSERT_TRUE(disks.CopyToPartition(1, -1, 30000, "\\EFI\\BOOT\\bootx64.efi", "C:\\Stage\\bootx64.efi"));
    ASSERT_FALSE(launcher.CommandLines.empty());
    // The destination is only the folder of the target path: \EFI\BOOT\bootx64.efi gives
    // /dest:"\EFI\BOOT".
    EXPECT_NE(launcher.CommandLines.back().find(
                  "/hd:1 /whide:1 /src:\"C:\\Stage\\bootx64.efi\" /dest:\"\\EFI\\BOOT\""),
              std::string::npos);
    // This is a copy, so the volume stays known after the clear and the delete below.
    const TStickPartition efi = Disk().Partitions[1];
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(stick.VolumeFolder(efi.Volume)) / "EFI" /
                                        "BOOT" / "bootx64.efi"));
    ASSERT_TRUE(disks.ClearEfiPartition(1));
    EXPECT_TRUE(std::filesystem::is_empty(std::filesystem::path(stick.VolumeFolder(efi.Volume))));

    ASSERT_TRUE(disks.DeletePartition(1, 1));
    EXPECT_EQ(Disk().Partitions.size(), 1u);

    // Initialising wipes the area first, then empties the partition table.
    launcher.CommandLines.clear();
    ASSERT_TRUE(disks.InitialiseDisk(1));
    EXPECT_FALSE(Disk().BootArea.Present);
    EXPECT_TRUE(Disk().Partitions.empty());
    EXPECT_EQ(partitions.Count(1), 0u);
    ASSERT_EQ(launcher.CommandLines.size(), 3u);
    EXPECT_NE(launcher.CommandLines[1].find("format --raw"), std::string::npos);
}

TEST_F(StandInStick, PartitionToolFormatsOnlyThroughALetterStillOnThePartition)
{
    Change([](TStickState& state) {
        // The second stick has 1024 MiB and one FAT32 partition with no letter, so G: can move to
        // it.
        TStickDisk other = TVirtualStick::Stick(2, 1024 * kMiB);
        TVirtualStick::AddMbr(state, other, kMiB, 1023 * kMiB, 0x0C, "FAT32", "");
        state.Disks.push_back(other);
    });
    TDrivesWithC drives(io);
    TPartitionManager partitions(io, drives, runner, system, nullptr);
    TRefusingShell shell;
    TDiskManager disks(io, partitions, drives, system, shell);
    ConnectDiskTools(disks, partitions, tools);
    disks.Refresh();
    // ReadDisk records G: for disk 1 before the letter moves.
    ASSERT_TRUE(partitions.ReadDisk(1));
    ASSERT_EQ(partitions.Items(1, 0)->Letter, "G:");
    // XP formats NTFS with the partition tool only, through the letter read before.
    system.Version = {5, 1, 3, 2600};
    // This moves G: from partition 0 of one disk to partition 0 of the other.
    const auto moveLetter = [&](std::uint32_t from, std::uint32_t to) {
        Change([&](TStickState& state) {
            state.Disk(from)->Partitions[0].Letter.clear();
            state.Disk(to)->Partitions[0].Letter = "G:";
        });
    };

    moveLetter(1, 2);
    launcher.CommandLines.clear();
    // The recorded letter now points at disk 2, so the format is refused before any tool runs and
    // disk 2 keeps FAT32.
    EXPECT_FALSE(disks.FormatDataPartition(1, fstNTFS, "DATA"));
    EXPECT_TRUE(launcher.CommandLines.empty());
    EXPECT_EQ(stick.Load().Disk(2)->Partitions[0].FileSystem, "FAT32");

    moveLetter(2, 1);
    // Once G: is back on disk 1, the format reaches its partition and the label becomes DATA.
    EXPECT_TRUE(disks.FormatDataPartition(1, fstNTFS, "DATA")) << tools.PartAssist.LastError;
    EXPECT_EQ(Disk().Partitions[0].Label, "DATA");
}

TEST_F(StandInStick, HungCopyEndsAtItsTimeOut)
{
    ASSERT_TRUE(tools.Fbinst.Format(1, false, true, false, 0));
    Change([](TStickState& state) { state.Faults["partassist.hang"] = 1; });
    // The error is reset so that the check below sees only what this call sets.
    SetThreadLastError(0);
    // A time-out of 1000 against a tool that hangs. The call fails and leaves kRunTimedOut as the
    // thread's error.
    EXPECT_FALSE(tools.PartAssist.CopyToPartition(1, 0, 1000, "", fixture.config->TempDir));
    EXPECT_EQ(ThreadLastError(), kRunTimedOut);
}

} // namespace
