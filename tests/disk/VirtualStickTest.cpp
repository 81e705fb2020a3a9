/*
 * Tests the virtual stick, which is a disk state saved under a folder that a fake disk layer
 * reads. Each test saves a fresh scene into its own temporary folder, so the tests share no state.
 * Scenes are then loaded back, edited through Update, or served by a TFakeDiskIo built on the same
 * stick. Faults stored in the state make a named call fail a set number of times before it works
 * again.
 */
#include "support/VirtualStick.h"
#include "support/FakeDiskIo.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

constexpr std::int64_t MiB = 1024 * 1024;

// A 2 GB stick: data partition E: and a hidden EFI partition, with a boot area.
TStickState StickScene()
{
    TStickState state;
    // Disk number 1, with 2,000,000,000 bytes, which the round trip must give back exactly.
    TStickDisk disk = TVirtualStick::Stick(1, 2000000000ull);
    // The second boot-area file's name holds a slash, a comma and a space, and the first test
    // checks that it survives saving and loading unchanged.
    disk.BootArea = {true, 2048000, 0, false, {{false, 12, "fb.cfg"}, {true, 300, "IVLT/a, b.iso"}}};
    // AddMbr returns a reference to the partition it added, so the label can be set after the
    // call.
    auto& data = TVirtualStick::AddMbr(state, disk, 1024 * MiB, 700 * MiB, 0x0C, "FAT32", "E:");
    data.Label = "U DISK";
    // Starts at 1024 + 700 = 1724 MiB, right where the first partition ends. It has no letter, so
    // only a letter defined later can reach it.
    TVirtualStick::AddMbr(state, disk, 1724 * MiB, 200 * MiB, 0x1B, "FAT32", "");
    state.Disks.push_back(disk);
    // A mapping outside the disks, so D: is already in use when the last test tries to define it.
    state.Devices["D:"] = "\\Device\\CdRom0";
    return state;
}

TEST(VirtualStickTest, StateSurvivesSaveAndLoadWithVolumeFolders)
{
    TTempFolder temp;
    TVirtualStick stick(temp.Path("stick"));
    ASSERT_TRUE(stick.Save(StickScene()));

    TStickState state = stick.Load();
    ASSERT_EQ(state.Disks.size(), 1u);
    const TStickDisk& disk = state.Disks[0];
    EXPECT_EQ(disk.Number, 1u);
    EXPECT_EQ(disk.Size, 2000000000ull);
    ASSERT_EQ(disk.BootArea.Files.size(), 2u);
    EXPECT_EQ(disk.BootArea.Files[1].Name, "IVLT/a, b.iso");
    EXPECT_TRUE(disk.BootArea.Files[1].Extended);
    ASSERT_EQ(disk.Partitions.size(), 2u);
    EXPECT_EQ(disk.Partitions[0].Label, "U DISK");
    // Partition numbers are expected in the order AddMbr added them, 1 and then 2.
    EXPECT_EQ(disk.Partitions[0].Number, 1u);
    EXPECT_EQ(disk.Partitions[1].Number, 2u);
    EXPECT_EQ(disk.Partitions[1].MbrType, 0x1B);
    EXPECT_EQ(state.Devices["D:"], "\\Device\\CdRom0");
    // Each partition's volume has a folder of its own under the stick's path.
    EXPECT_TRUE(std::filesystem::is_directory(
        std::filesystem::u8path(stick.VolumeFolder(disk.Partitions[1].Volume))));

    // Deleting a partition takes its volume's files with it.
    const std::uint32_t gone = disk.Partitions[1].Volume;
    // The edit drops the last partition, and the test expects the returned true to keep the change
    // and also remove that volume's folder.
    stick.Update([](TStickState& s) {
        s.Disks[0].Partitions.pop_back();
        return true;
    });
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::u8path(stick.VolumeFolder(gone))));
}

TEST(VirtualStickTest, InjectedFaultFailsTheNamedCallsThenClears)
{
    TTempFolder temp;
    TVirtualStick stick(temp.Path("stick"));
    TStickState scene = StickScene();
    // A count of 2 makes the next two OpenExclusive calls fail and the third one succeed.
    scene.Faults["open"] = 2;
    stick.Save(scene);
    TFakeDiskIo io(stick);

    EXPECT_FALSE(io.OpenExclusive(1));
    EXPECT_FALSE(io.OpenExclusive(1));
    EXPECT_TRUE(io.OpenExclusive(1));
    TDiskGeometry geometry;
    EXPECT_TRUE(io.Geometry(1, geometry));
    stick.Update([](TStickState& s) {
        // With both flags set, the geometry call and the exclusive open below are both expected to
        // fail.
        s.Disks[0].Responds = false;
        s.Disks[0].InUse = true;
        return true;
    });
    EXPECT_FALSE(io.Geometry(1, geometry));
    EXPECT_FALSE(io.OpenExclusive(1));
}

TEST(VirtualStickTest, DescriptorCarriesTextsAtTheirOffsetsAndBusType)
{
    TTempFolder temp;
    TVirtualStick stick(temp.Path("stick"));
    stick.Save(StickScene());
    TFakeDiskIo io(stick);

    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(io.DeviceDescriptor(1, bytes));
    // Reads a little-endian 32-bit value, so bytes 0C 00 00 00 at the offset give 12.
    const auto at = [&](std::size_t offset) {
        return bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 | bytes[offset + 3] << 24;
    };
    // The values at 12 and 16 are offsets into the same buffer where null-terminated texts start,
    // and STREQ reads up to that null.
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes.data() + at(12)), "Veltra");
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes.data() + at(16)), "Flash Disk");
    EXPECT_EQ(at(28), 7);
    // No disk 2 exists in the scene, so there is no descriptor for it.
    EXPECT_FALSE(io.DeviceDescriptor(2, bytes));
}

TEST(VirtualStickTest, DefinedLetterReachesThePartitionUntilItsOwnMappingIsRemoved)
{
    TTempFolder temp;
    TVirtualStick stick(temp.Path("stick"));
    stick.Save(StickScene());
    TFakeDiskIo io(stick);

    // An undefined letter yields no extents, and LastExtentsNoDevice tells why the list is empty.
    EXPECT_TRUE(io.VolumeExtents("Q:").empty());
    EXPECT_TRUE(io.LastExtentsNoDevice());
    EXPECT_FALSE(io.DefineLetter("D:", "\\Device\\Harddisk1\\Partition2")) << "the CD letter is taken";
    // Partition2 of disk 1 is the unlettered partition at 1724 MiB, which the extents check below
    // confirms.
    ASSERT_TRUE(io.DefineLetter("Q:", "\\Device\\Harddisk1\\Partition2"));
    const auto extents = io.VolumeExtents("Q:");
    ASSERT_EQ(extents.size(), 1u);
    EXPECT_EQ(extents[0].Disk, 1u);
    EXPECT_EQ(extents[0].Offset, 1724 * MiB);
    TVolumeInformation info;
    EXPECT_TRUE(io.VolumeInformation("Q:\\", info));
    EXPECT_EQ(info.FileSystem, "FAT32");

    // Removal must name the same target the letter was defined with, so a different partition's
    // path is refused.
    EXPECT_FALSE(io.UndefineLetter("Q:", "\\Device\\Harddisk1\\Partition1"));
    EXPECT_TRUE(io.UndefineLetter("Q:", "\\Device\\Harddisk1\\Partition2"));
    EXPECT_TRUE(io.VolumeExtents("Q:").empty());
    // Q: is gone, leaving D: from the device map and E: from the data partition.
    EXPECT_EQ(io.LogicalDrives(), (std::vector<std::string>{"D:\\", "E:\\"}));
}

} // namespace
