// Whole make jobs with the program's own stick maker: the pipeline, the real
// boot-content write and the host's 7-Zip library, on the virtual stick.
#include "usbmaker/StickRig.h"

#include "engine/WorkThread.h"
#include "usbmaker/BootContentWriter.h"
#include "usbmaker/ContentTexts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

class WholeMake : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(rig.Ready()); }

    void Fault(const std::string& name, int count = 1)
    {
        rig.stick.Update([&](TStickState& state) {
            state.Faults[name] = count;
            return true;
        });
    }
    std::vector<std::string> Formats()
    {
        std::vector<std::string> lines;
        for (const auto& line : rig.launcher.CommandLines())
            if (line.find("fbinst.exe") != std::string::npos && line.find(" format ") != std::string::npos)
                lines.push_back(line);
        return lines;
    }

    TStickRig rig;
};

TEST_F(WholeMake, EachSchemeLeavesAFinishedStickForEachFileSystem)
{
    struct TCase {
        std::uint8_t Scheme;
        std::uint8_t FileSystem;
        const char* DataFs;
    };
    const TCase cases[] = {{0, fstFAT32, "FAT32"}, {0, fstExFat, "exFAT"}, {0, fstNTFS, "NTFS"},
                           {1, fstFAT32, "FAT32"}, {1, fstExFat, "exFAT"}, {1, fstNTFS, "NTFS"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "scheme " << int(c.Scheme) << " " << c.DataFs);
        TStickRig fresh;
        ASSERT_TRUE(fresh.Ready());
        EXPECT_EQ(fresh.Make(c.Scheme, true, c.FileSystem), std::optional<std::string>(""));

        // The UD area: the menu, one ISO for the one PE image, the extra tools and the version mark.
        EXPECT_EQ(fresh.AreaFiles(),
                  (std::vector<std::string>{"IVLT/10PEx64.iso", "IVLT/ExTools.wim", "IVLT/GRUB/MENU.LST",
                                            "IVLT/IMGS/SUPPORT.IMG1", "IVLT/Ver_2.1.0.7", "fb.cfg"}));
        const auto partitions = fresh.Partitions();
        ASSERT_EQ(partitions.size(), 2u);
        const TStickPartition& data = partitions[0];
        EXPECT_EQ(data.FileSystem, c.DataFs);
        EXPECT_EQ(data.Label, kDataLabel);
        for (const char* category : kToolCategories)
            EXPECT_TRUE(fresh.OnVolume(data, std::string("VLT/我的工具/") + category)) << category;
        EXPECT_TRUE(fresh.OnVolume(data, "VLT/Soft"));

        const TStickPartition& efi = partitions[1];
        EXPECT_EQ(efi.Label, "EFI");
        EXPECT_EQ(static_cast<std::uint64_t>(efi.Length), TStickRig::kEfiMiB * TStickRig::kMiB);
        for (const char* file : {"efi/boot/bootx64.efi", "efi/microsoft/boot/BCD", "boot/10PE64.wim",
                                 "EFI/IEFI.EFI", "tools/shell.efi"})
            EXPECT_TRUE(fresh.OnVolume(efi, file)) << file;
    }
}

TEST_F(WholeMake, AnUpgradeRewritesTheBootAreasAndKeepsTheUsersFiles)
{
    ASSERT_EQ(rig.Make(0, true, fstFAT32), std::optional<std::string>(""));
    const TStickPartition data = rig.Partitions()[0];
    const std::string mine = rig.stick.VolumeFolder(data.Volume) + "/照片/mine.jpg";
    std::filesystem::create_directories(std::filesystem::path(TTempFolder::ToU8(mine)).parent_path());
    std::ofstream(std::filesystem::path(TTempFolder::ToU8(mine)), std::ios::binary) << "my picture";

    EXPECT_EQ(rig.Upgrade(true), std::optional<std::string>(""));
    EXPECT_TRUE(rig.OnVolume(data, "照片/mine.jpg"));
    EXPECT_TRUE(rig.OnVolume(rig.Partitions()[1], "EFI/IEFI.EFI"));
    EXPECT_TRUE(rig.Disk().BootArea.Present);
}

// fbinst's format removes an earlier make's EFI partition; the write must
// not look for it there.
TEST_F(WholeMake, AMadeStickMadeAgainWithoutEfiSucceedsAtTheFirstAttempt)
{
    ASSERT_EQ(rig.Make(0, true, fstFAT32), std::optional<std::string>(""));
    std::atomic<int> retries{0};
    rig.OnWorker = [&](TWorkThread& worker) {
        worker.OnProgress = [&](TWorkThread&, const TProgressInfo& info) {
            if (info.Text.find("次重试") != std::string::npos)
                ++retries;
        };
    };
    EXPECT_EQ(rig.Make(0, false, fstNTFS), std::optional<std::string>(""));
    EXPECT_EQ(retries, 0);
    const auto partitions = rig.Partitions();
    ASSERT_EQ(partitions.size(), 1u);
    EXPECT_EQ(partitions[0].FileSystem, "NTFS");
    EXPECT_TRUE(rig.OnVolume(partitions[0], "VLT/Soft"));
}

// On Windows XP the EFI files go in through the partition tool, with a time
// limit: a copy that runs out of time marks the attempt timed out, and the
// next attempt keeps EFI and switches to USB-ZIP instead of leaving EFI out.
TEST_F(WholeMake, AnEfiCopyThatTimesOutIsRetriedInTheOtherModeWithEfi)
{
    rig.system.Version = {5, 1, 3, 2600};
    std::atomic<int> retries{0};
    rig.OnWorker = [&](TWorkThread& worker) {
        worker.OnProgress = [&](TWorkThread&, const TProgressInfo& info) {
            if (info.Text.find("次重试") != std::string::npos)
                ++retries;
        };
    };
    Fault("partassist.copyhang");
    EXPECT_EQ(rig.Make(0, true, fstFAT32), std::optional<std::string>(""));
    EXPECT_EQ(retries, 1);
    const auto formats = Formats();
    ASSERT_EQ(formats.size(), 2u) << testing::PrintToString(formats);
    EXPECT_EQ(formats[0].find("--zip"), std::string::npos);
    EXPECT_NE(formats[1].find("--zip"), std::string::npos);
    const auto partitions = rig.Partitions();
    ASSERT_EQ(partitions.size(), 2u);
    EXPECT_TRUE(rig.OnVolume(partitions[1], "EFI/IEFI.EFI"));
}

} // namespace
