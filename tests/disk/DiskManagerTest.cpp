/*
 * Tests the disk manager through a scene that builds a simulated machine with a system disk and a
 * stick. Tests load, change and save the machine's state between calls. Refresh reads the disk
 * list, RefreshAll also rereads partitions when the list changed, and other calls then act on
 * listed disks: capacity checks, system partition lookup, formatting, EFI partition work and
 * adding files. Work on a partition without a letter goes through a temporary letter that is
 * removed afterwards. When a step fails, the manager falls back to a replaceable slot in
 * Disks.Operations, which tests fill in to record calls.
 */
#include "disk/DiskScene.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

class DiskManagerTest : public ::testing::Test, public TDiskScene {
protected:
    // The stick is disk 1, and its partition at index 1 is the one EfiPartition returns below.
    // This returns that partition's volume number, used to reach its files.
    std::uint32_t EfiVolume() { return Stick.Load().Disk(1)->Partitions[1].Volume; }
};

TEST_F(DiskManagerTest, RefreshListsDisksWithTypeAndNameFromTheProbe)
{
    TStickState state = MachineWithStick();
    TStickDisk usbHardDisk = TVirtualStick::FixedDisk(2, 1000ull << 30);
    usbHardDisk.BusType = kBusTypeUsb;
    usbHardDisk.Vendor = "WD";
    usbHardDisk.Product = "Elements";
    usbHardDisk.HexText = true;
    state.Disks.push_back(usbHardDisk);
    TStickDisk cardReader = TVirtualStick::Stick(3, 0, 2, "Generic", "SD Reader");
    // A disk that does not respond is still listed, but without geometry.
    cardReader.Responds = false;
    state.Disks.push_back(cardReader);
    Build(state);

    ASSERT_TRUE(Disks.Refresh());
    struct {
        std::uint32_t Number;
        const char* Name;
        std::uint8_t Type;
        std::uint64_t Size;
    } const expected[] = {
        {0, "ATA Hard Disk", 1, 500ull << 30},
        {1, "Veltra Flash Disk", 2, kTwoGbStick},
        {2, "WD Elements", 2, 1000ull << 30},
        {3, "Generic SD Reader", 2, 0}, // no geometry, so no size; USB all the same
    };
    // Names join vendor and product, and the USB disk's hex-coded fields are decoded. Every disk
    // on the USB bus gets type 2 like the stick, while the internal ATA disk gets 1.
    ASSERT_EQ(Disks.Count(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const auto disk = Disks.ItemAt(i);
        ASSERT_TRUE(disk);
        EXPECT_EQ(disk->Number, expected[i].Number);
        EXPECT_EQ(disk->Name, expected[i].Name);
        EXPECT_EQ(disk->DiskType, expected[i].Type);
        EXPECT_EQ(disk->Size, expected[i].Size);
        EXPECT_EQ(disk->BootStyle, kStyleRaw);
    }
    EXPECT_TRUE(Disks.Known(2));
    // Known and ItemAt only cover listed disks: number 4 does not exist, and index 4 is past the
    // four entries.
    EXPECT_FALSE(Disks.Known(4));
    EXPECT_FALSE(Disks.ItemAt(4));
}

TEST_F(DiskManagerTest, ChangedFollowsTheCountAndTheNamesOfTheDisks)
{
    Build(MachineWithStick());
    Disks.Refresh();
    // The first refresh counts as a change against the empty list before it; a second identical
    // read does not.
    EXPECT_TRUE(Disks.Changed());
    Disks.Refresh();
    EXPECT_FALSE(Disks.Changed());

    Stick.Update([](TStickState& s) {
        s.Disks.pop_back();
        return true;
    });
    Disks.Refresh();
    EXPECT_TRUE(Disks.Changed()) << "unplugged";

    TStickState replugged = MachineWithStick();
    replugged.Disks[1].Vendor = "Other";
    Stick.Save(replugged);
    Disks.Refresh();
    // Same count and numbers, but another vendor name, is a change.
    EXPECT_TRUE(Disks.Changed()) << "another stick under the same number";

    Stick.Update([](TStickState& s) {
        s.Disks[1].Vendor = "OTHER";
        return true;
    });
    Disks.Refresh();
    // Names are compared without regard to case.
    EXPECT_FALSE(Disks.Changed()) << "case alone is no change";
}

TEST_F(DiskManagerTest, RefreshAllRereadsPartitionsOnlyWhenTheListChanged)
{
    Build(MachineWithStick());
    EXPECT_TRUE(Disks.RefreshAll());
    EXPECT_EQ(Partitions.Count(1), 2u);
    EXPECT_EQ(Partitions.Letters(), (std::vector<std::string>{"C:", "E:"}));
    // The list did not change, so partitions are not reread, yet the refresh still cleared the
    // letters.
    EXPECT_FALSE(Disks.RefreshAll());
    EXPECT_TRUE(Partitions.Letters().empty()) << "cleared by the refresh, refilled only by reads";
}

TEST_F(DiskManagerTest, CheckCapacityForNewAndUpgradedSticks)
{
    TStickState state = MachineWithStick();
    state.Disks.push_back(TVirtualStick::Stick(2, 16000000000ull));
    state.Disks.push_back(TVirtualStick::Stick(3, 1100ull * MiB));
    Build(state);
    ReadAll();
    struct {
        const char* Name;
        std::uint32_t Disk;
        std::uint64_t Ud, Efi;
        std::uint8_t Result;
    } const making[] = {
        {"2 GB fits UD and EFI", 1, 1024, 200, 1},
        {"2 GB smaller than UD", 1, 1900, 200, 3},
        {"16 GB is always enough", 2, 4000, 20000, 0},
        {"room for UD only", 3, 1024, 200, 2},
        {"unknown disk", 9, 1024, 200, 3},
    };
    for (const auto& c : making) {
        SCOPED_TRACE(c.Name);
        // Mode 3 returns 1 when both sizes fit and 2 when only UD fits. It returns 3 when UD does
        // not fit or the disk is unknown, and 0 for the 16 GB stick.
        EXPECT_EQ(Disks.CheckCapacity(c.Disk, 3, c.Ud, c.Efi), c.Result);
    }
    EXPECT_EQ(Disks.CheckCapacity(1, 5, 1024, 200), 3) << "unknown mode";

    // Upgrading: boot area 1,024 MiB; EFI partition 200 MiB; data partition's free space half of it.
    Disks.Operations.BootAreaSize = [](std::uint32_t, std::uint64_t& bytes) {
        bytes = 1024 * MiB;
        return true;
    };
    std::uint64_t used = 0, total = 0, free = 0;
    Disks.DataPartitionSpace(1, used, total, free);
    ASSERT_GT(free, 0u);
    const std::uint64_t freeMiB = free / MiB;
    struct {
        const char* Name;
        std::uint64_t Ud, Efi;
        std::uint8_t Result;
    } const upgrading[] = {
        {"EFI partition big enough", 1024, 200, 0},
        {"197 of 200 MiB is within 98 %", 1024, 204, 0},
        {"enlarge from free space", 1024, 200 + freeMiB, 1},
        {"no room to enlarge", 1024, 202 + freeMiB, 2},
        {"boot area too small", 1025, 200, 4},
    };
    for (const auto& c : upgrading) {
        SCOPED_TRACE(c.Name);
        // In mode 4 a boot area smaller than UD gives 4. Otherwise, an EFI size the 200 MiB
        // partition meets under the 98 % allowance gives 0. One it meets only once enlarged by the
        // free space gives 1, and anything beyond that gives 2.
        EXPECT_EQ(Disks.CheckCapacity(1, 4, c.Ud, c.Efi), c.Result);
    }
}

TEST_F(DiskManagerTest, InUseAndRespondsFollowTheDisk)
{
    Build(MachineWithStick());
    Disks.Refresh();
    EXPECT_FALSE(Disks.InUse(1));
    EXPECT_TRUE(Disks.Responds(1));
    EXPECT_TRUE(Disks.InUse(7)) << "a disk that is not listed";
    Stick.Update([](TStickState& s) {
        s.Disks[1].InUse = true;
        s.Disks[1].Responds = false;
        return true;
    });
    // No refresh runs between the change and these calls, so both answers come from the disk as it
    // is now.
    EXPECT_TRUE(Disks.InUse(1));
    EXPECT_FALSE(Disks.Responds(1));
}

TEST_F(DiskManagerTest, SystemPartitionPrefersTheMarkedDiskAndTakesItsBootStyle)
{
    TStickState state = MachineWithStick();
    state.Disks[1].Partitions[0].Active = true; // a stick's active partition never counts
    TStickDisk second = TVirtualStick::FixedDisk(2, 256ull << 30, 1);
    TVirtualStick::AddGpt(state, second, MiB, 100 * MiB, kGptEsp, "FAT32", "");
    TVirtualStick::AddGpt(state, second, 101 * MiB, 100ll << 30, kGptData, "NTFS", "G:");
    state.Disks.push_back(second);
    Build(state);
    ReadAll();

    TPartitionRef p = Disks.SystemPartition();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Disk, 0u) << "no disk marked: the first fixed disk with a system partition";
    // Marking disk 2 makes it the source even though disk 0 also has a system partition. The style
    // given here replaces that of its GPT table.
    Disks.SetBootDisk(2, kStyleMbr);
    p = Disks.SystemPartition();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->Disk, 2u);
    EXPECT_EQ(p->Style, kStyleMbr);
    EXPECT_EQ(Disks.SystemPartitionDisk(), 2u);

    std::string letter;
    // With true a temporary F: is assigned to the letterless partition. With false nothing is
    // assigned and the partition has no letter, so the call fails.
    ASSERT_TRUE(Disks.SystemPartitionLetter(true, letter));
    EXPECT_EQ(letter, "F:");
    EXPECT_FALSE(Disks.SystemPartitionLetter(false, letter));
    // No temporary letter is left mapped at the end.
    EXPECT_TRUE(Stick.Load().Devices.count("F:") == 0);
}

TEST_F(DiskManagerTest, FormatDataPartitionUsesFormatAndFallsBackToThePartitionTool)
{
    Build(MachineWithStick());
    ReadAll();
    std::vector<std::string> toolFormats;
    Disks.Operations.FormatPartition = [&](std::uint32_t disk, std::uint32_t index, TFileSystemType fs,
                                           const std::string&) {
        toolFormats.push_back(std::to_string(disk) + ":" + std::to_string(index) + ":" +
                              std::string(Text(fs)));
        return true;
    };
    EXPECT_TRUE(Disks.FormatDataPartition(1, fstNTFS, ""));
    // On a current system the data partition E: is formatted by the FORMAT command with quick,
    // dismount and 4096-byte cluster options, and the tool slot stays unused.
    EXPECT_EQ(Tools.Lines.back(), "FORMAT E: /FS:NTFS /V: /Q /X /Y /A:4096");
    EXPECT_TRUE(toolFormats.empty());

    Stick.Update([](TStickState& s) {
        // The fault makes FORMAT runs fail, so FAT32 falls back to the partition tool at disk 1,
        // index 0.
        s.Faults["FORMAT"] = 2;
        return true;
    });
    EXPECT_TRUE(Disks.FormatDataPartition(1, fstFAT32, ""));
    EXPECT_EQ(toolFormats, std::vector<std::string>{"1:0:FAT32"});
    EXPECT_FALSE(Disks.FormatDataPartition(1, fstExFat, "")) << "exFAT has no other way";
    EXPECT_EQ(toolFormats.size(), 1u);

    System.Version = {5, 1, 3, 2600};
    const auto lines = Tools.Lines.size();
    EXPECT_TRUE(Disks.FormatDataPartition(1, fstNTFS, ""));
    EXPECT_EQ(Tools.Lines.size(), lines) << "XP formats NTFS with the partition tool only";
    EXPECT_EQ(toolFormats.back(), "1:0:NTFS");
    // An unknown disk fails.
    EXPECT_FALSE(Disks.FormatDataPartition(7, fstFAT32, ""));
}

TEST_F(DiskManagerTest, ClearEfiPartitionEmptiesItThroughATemporaryLetter)
{
    Build(MachineWithStick());
    ReadAll();
    // Files are put both on the EFI volume and on C:, so the test can see that only the EFI one is
    // emptied.
    std::filesystem::create_directories(std::filesystem::u8path(VolumeFile(EfiVolume(), "EFI/BOOT")));
    std::ofstream(std::filesystem::u8path(VolumeFile(EfiVolume(), "EFI/BOOT/bootx64.efi"))) << "x";
    std::ofstream(std::filesystem::u8path(VolumeFile(1, "keep.txt"))) << "C: stays";
    int toolClears = 0;
    Disks.Operations.ClearPartition = [&](std::uint32_t, std::int32_t) { return ++toolClears > 0; };

    EXPECT_TRUE(Disks.ClearEfiPartition(1));
    EXPECT_TRUE(std::filesystem::is_empty(std::filesystem::u8path(Stick.VolumeFolder(EfiVolume()))));
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::u8path(VolumeFile(1, "keep.txt"))));
    // The manager maps the partition to a temporary F:, deletes everything under it with one shell
    // call and unmaps F: again. The tool slot stays unused.
    EXPECT_EQ(Shell.Calls, std::vector<std::string>{"delete F:\\*"});
    EXPECT_EQ(toolClears, 0);
    EXPECT_EQ(Stick.Load().Devices.count("F:"), 0u);

    Stick.Update([](TStickState& s) {
        // With defining a letter failing, the partition tool does the clearing instead.
        s.Faults["define"] = 1;
        return true;
    });
    EXPECT_TRUE(Disks.ClearEfiPartition(1));
    EXPECT_EQ(toolClears, 1);
}

TEST_F(DiskManagerTest, ClearEfiPartitionNeverClearsALetterThatMovedToAnotherPartition)
{
    TStickState state = MachineWithStick();
    state.Disks[1].Partitions[1].Letter = "H:";
    TStickDisk other = TVirtualStick::Stick(2, 1024 * MiB);
    const std::uint32_t otherVolume =
        TVirtualStick::AddMbr(state, other, MiB, 1023 * MiB, 0x0C, "FAT32", "").Volume;
    state.Disks.push_back(other);
    Build(state);
    ReadAll();
    // The read records H: for the EFI partition, and the update below moves it before the clear
    // runs.
    ASSERT_EQ(Disks.EfiPartition(1)->Letter, "H:");
    std::ofstream(std::filesystem::u8path(VolumeFile(EfiVolume(), "old.efi"))) << "x";
    std::ofstream(std::filesystem::u8path(VolumeFile(otherVolume, "keep.txt"))) << "another stick's";
    // The letter went to the other stick's partition after the read.
    Stick.Update([](TStickState& s) {
        s.Disks[1].Partitions[1].Letter.clear();
        s.Disks[2].Partitions[0].Letter = "H:";
        return true;
    });
    int toolClears = 0;
    Disks.Operations.ClearPartition = [&](std::uint32_t disk, std::int32_t index) {
        toolClears += disk == 1 && index == 1;
        return true;
    };

    // The manager does not delete through the letter recorded at the read, since H: now belongs to
    // the other stick. No shell command runs and that stick's file survives.
    EXPECT_TRUE(Disks.ClearEfiPartition(1));
    EXPECT_TRUE(Shell.Calls.empty());
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::u8path(VolumeFile(otherVolume, "keep.txt"))));
    EXPECT_EQ(toolClears, 1) << "the partition tool clears it by disk and index instead";
}

TEST_F(DiskManagerTest, CopyToEfiPutsAFileUnderItsNameOrAFolderUnderTheRoot)
{
    Build(MachineWithStick());
    ReadAll();
    const std::string file = Temp.Write("bootx64.efi", "loader");
    std::filesystem::create_directories(std::filesystem::u8path(Temp.Path("tree/sub")));
    Temp.Write("tree/sub/a.txt", "a");
    std::vector<std::string> toolCopies;
    Disks.Operations.CopyToPartition = [&](std::uint32_t, std::int32_t index, int, const std::string& name,
                                           const std::string&) {
        toolCopies.push_back(std::to_string(index) + " " + name);
        return true;
    };

    // A file lands at the given path inside the EFI partition.
    EXPECT_TRUE(Disks.CopyToEfi(1, file, 0, "EFI\\BOOT\\bootx64.efi"));
    std::string copied;
    std::getline(std::ifstream(std::filesystem::u8path(VolumeFile(EfiVolume(), "EFI/BOOT/bootx64.efi"))),
                 copied);
    EXPECT_EQ(copied, "loader");
    // Index -1 picks the EFI partition. A folder is copied under the given path with its own name,
    // giving PE/tree/sub/a.txt.
    EXPECT_TRUE(Disks.CopyToPartition(1, -1, 0, "PE", Temp.Path("tree")));
    EXPECT_TRUE(
        std::filesystem::exists(std::filesystem::u8path(VolumeFile(EfiVolume(), "PE/tree/sub/a.txt"))));
    EXPECT_TRUE(toolCopies.empty());
    EXPECT_EQ(Stick.Load().Devices.count("F:"), 0u);

    // One failing shell copy sends that copy to the partition tool, which gets index 1 and the
    // target name.
    Shell.FailCopies = 1;
    EXPECT_TRUE(Disks.CopyToEfi(1, file, 2, "x.efi"));
    EXPECT_EQ(toolCopies, std::vector<std::string>{"1 x.efi"});
    System.Version = {5, 1, 3, 2600};
    EXPECT_TRUE(Disks.CopyToEfi(1, file, 2, "y.efi"));
    EXPECT_EQ(toolCopies.back(), "1 y.efi") << "before Vista only the partition tool copies";
}

TEST_F(DiskManagerTest, ReleaseEfiLetterTakesAPermanentLetterAway)
{
    TStickState state = MachineWithStick();
    state.Disks[1].Partitions[1].Letter = "H:";
    Build(state);
    ReadAll();
    ASSERT_EQ(Disks.EfiPartition(1)->Letter, "H:");
    EXPECT_TRUE(Disks.ReleaseEfiLetter(1));
    EXPECT_TRUE(Stick.Load().Disk(1)->Partitions[1].Letter.empty());
    EXPECT_TRUE(Disks.ReleaseEfiLetter(1)) << "no letter is fine too";
    std::uint64_t size = 0;
    EXPECT_TRUE(Disks.EfiPartitionSize(1, size));
    // The size comes from the partition itself, 200 MiB.
    EXPECT_EQ(size, static_cast<std::uint64_t>(200 * MiB));

    Stick.Update([](TStickState& s) {
        s.Disks[1].Partitions.pop_back();
        return true;
    });
    // With the EFI partition removed both calls fail, as they do for the unknown disk 8.
    EXPECT_FALSE(Disks.ReleaseEfiLetter(1));
    EXPECT_FALSE(Disks.EfiPartitionSize(1, size));
    EXPECT_FALSE(Disks.ReleaseEfiLetter(8));
}

TEST_F(DiskManagerTest, DelegatedOperationsNeedAKnownDiskAndAFilledSlot)
{
    Build(MachineWithStick());
    ReadAll();
    std::uint64_t bytes = 0;
    // Every slot is still empty here, so each delegated call fails even for the listed disk 1.
    EXPECT_FALSE(Disks.InitialiseDisk(1));
    EXPECT_FALSE(Disks.CreateBootArea(1, false, true, false, 1024));
    EXPECT_FALSE(Disks.BootAreaSize(1, bytes));
    EXPECT_FALSE(Disks.AddMenu(1, "fb.cfg"));
    EXPECT_FALSE(Disks.ClearBootArea(1));
    EXPECT_FALSE(Disks.CreateEfiPartition(1));
    EXPECT_FALSE(Disks.ResizePartition(1, 0, "right", 0));
    EXPECT_FALSE(Disks.DeletePartition(1, 1));

    // A tool that wipes the stick's table; the manager then reads it again.
    Disks.Operations.InitialiseDisk = [&](std::uint32_t disk) {
        return Stick.Update([&](TStickState& s) {
            s.Disk(disk)->Partitions.clear();
            return true;
        });
    };
    // An unlisted disk fails.
    EXPECT_FALSE(Disks.InitialiseDisk(6));
    EXPECT_TRUE(Disks.InitialiseDisk(1));
    // After the slot succeeds the manager rereads disk 1, so the emptied table shows at once.
    EXPECT_EQ(Partitions.Count(1), 0u);
}

TEST_F(DiskManagerTest, AddFilesAddsEachFileUnderItsRelativePathAndStopsAtAFailure)
{
    Build(MachineWithStick());
    Disks.Refresh();
    // The files lie on the stick's data partition E: (volume 2).
    std::filesystem::create_directories(std::filesystem::u8path(VolumeFile(2, "IVLT/sub")));
    for (const char* name : {"IVLT/a.iso", "IVLT/sub/b.wim", "IVLT/c.txt"})
        std::ofstream(std::filesystem::u8path(VolumeFile(2, name))) << name;
    std::vector<std::string> added;
    Disks.Operations.AddFile = [&](std::uint32_t, const std::string&, bool extended,
                                   const std::string& name) {
        added.push_back((extended ? "e " : "p ") + name);
        return name.find("b.wim") == std::string::npos;
    };
    EXPECT_FALSE(
        Disks.AddFiles(1, {"E:\\IVLT\\a.iso", "E:\\IVLT\\sub", "E:\\IVLT\\sub\\b.wim", "E:\\IVLT\\c.txt"},
                       "IVLT\\", "E:\\IVLT"));
    // The flag passed for extended is true in each call here.
    EXPECT_EQ(added, (std::vector<std::string>{"e IVLT\\a.iso", "e IVLT\\sub\\b.wim"}));
}

TEST_F(DiskManagerTest, WindowsDriveHasSpaceLooksAtTheListedWindowsPartition)
{
    Build(MachineWithStick());
    ReadAll();
    const std::uint64_t free = Stick.Load().Disk(0)->Partitions[0].Free;
    // A free space equal to the need is enough; one byte more is not.
    EXPECT_TRUE(Disks.WindowsDriveHasSpace(free));
    EXPECT_FALSE(Disks.WindowsDriveHasSpace(free + 1));
    Io.Windows = "Q:\\Windows";
    // With Windows on a drive that no listed partition holds, the answer is false.
    EXPECT_FALSE(Disks.WindowsDriveHasSpace(1));
}

TEST_F(DiskManagerTest, RefreshesNeverInterleaveAndReadersSeeWholeLists)
{
    Build(MachineWithStick());
    ReadAll();
    std::atomic<bool> done{false};
    std::vector<std::thread> refreshers;
    for (int t = 0; t < 2; ++t) {
        // Two threads refresh the list and reread disk 1 at the same time while the watcher below
        // reads both. The watcher must never see a half-built list.
        refreshers.emplace_back([&] {
            for (int i = 0; i < 5; ++i) {
                Disks.Refresh();
                Partitions.ReadDisk(1);
            }
        });
    }
    std::thread watcher([&] {
        while (!done) {
            const auto disks = Disks.Snapshot();
            EXPECT_EQ(disks.size(), 2u);
            const auto count = Partitions.Count(1);
            EXPECT_EQ(count, 2u);
        }
    });
    for (auto& t : refreshers)
        t.join();
    done = true;
    watcher.join();
    // No F: mapping is left once all threads are done.
    EXPECT_TRUE(Stick.Load().Devices.count("F:") == 0);
}

} // namespace
