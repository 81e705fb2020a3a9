// Whole make jobs with the program's own stick maker: the pipeline, the real
// boot-content write and the host's 7-Zip library, on the virtual stick.
#include "usbmaker/StickRig.h"

#include "engine/WorkThread.h"
#include "usbmaker/BootContentWriter.h"
#include "usbmaker/ContentTexts.h"
#include "usbmaker/StickQuestion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Gives each test a fresh rig; SetUp stops the test when the boot archives could not be packed.
class WholeMake : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(rig.Ready()); }

    void Fault(const std::string& name, int count = 1)
    {
        // Sets the named fault's count in the saved stick state, replacing any earlier count for
        // that name.
        rig.stick.Update([&](TStickState& state) {
            state.Faults[name] = count;
            return true;
        });
    }
    std::vector<std::string> Formats()
    {
        std::vector<std::string> lines;
        // Keeps, in the order they ran, only the launcher's command lines that run fbinst with the
        // format verb. The spaces around format stop longer words from matching.
        for (const auto& line : rig.launcher.CommandLines())
            if (line.find("fbinst.exe") != std::string::npos && line.find(" format ") != std::string::npos)
                lines.push_back(line);
        return lines;
    }

    // The user's files beside what the make put on the data partition.
    static void PutUserFiles(const TStickRig& on)
    {
        // Written straight into the first partition's volume folder, outside anything a job
        // places.
        const TStickPartition data = on.Partitions()[0];
        on.PutFile(data, "照片/2026/mine.jpg", "my picture");
        on.PutFile(data, "notes.txt", "my notes");
        on.PutFile(data, "VLT/我的工具/办公软件/tool.exe", "my tool");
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
    // Covers schemes 0 and 1 with all three file systems. Each case runs on its own fresh rig, so
    // one make's stick never feeds the next.
    const TCase cases[] = {{0, fstFAT32, "FAT32"}, {0, fstExFat, "exFAT"}, {0, fstNTFS, "NTFS"},
                           {1, fstFAT32, "FAT32"}, {1, fstExFat, "exFAT"}, {1, fstNTFS, "NTFS"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "scheme " << int(c.Scheme) << " " << c.DataFs);
        TStickRig fresh;
        ASSERT_TRUE(fresh.Ready());
        // The empty string is the worker's success message; nullopt would mean the job did not end
        // in time.
        EXPECT_EQ(fresh.Make(c.Scheme, true, c.FileSystem), std::optional<std::string>(""));

        // The UD area: the menu, one ISO for the one PE image, the extra tools and the version mark.
        EXPECT_EQ(fresh.AreaFiles(),
                  (std::vector<std::string>{"IVLT/10PEx64.iso", "IVLT/ExTools.wim", "IVLT/GRUB/MENU.LST",
                                            "IVLT/IMGS/SUPPORT.IMG1", "IVLT/Ver_2.1.0.7", "fb.cfg"}));
        const auto partitions = fresh.Partitions();
        ASSERT_EQ(partitions.size(), 2u);
        // A make with EFI leaves the data partition first and the EFI partition behind it.
        const TStickPartition& data = partitions[0];
        EXPECT_EQ(data.FileSystem, c.DataFs);
        EXPECT_EQ(data.Label, kDataLabel);
        for (const char* category : kToolCategories)
            EXPECT_TRUE(fresh.OnVolume(data, std::string("VLT/我的工具/") + category)) << category;
        EXPECT_TRUE(fresh.OnVolume(data, "VLT/Soft"));

        const TStickPartition& efi = partitions[1];
        EXPECT_EQ(efi.Label, "EFI");
        // The EFI partition must be exactly kEfiMiB (128 MiB), the size the constructor gives the
        // updater.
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
    // The picture is written after the make and before the upgrade, so only the upgrade can
    // disturb it.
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
            // Counts the progress texts that carry the retry marker.
            if (info.Text.find("次重试") != std::string::npos)
                ++retries;
        };
    };
    // A second make over the made stick, this time without EFI, must leave one NTFS partition and
    // need no retry.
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
    // The fault count defaults to 1, so only the first attempt's copy hangs.
    Fault("partassist.copyhang");
    EXPECT_EQ(rig.Make(0, true, fstFAT32), std::optional<std::string>(""));
    EXPECT_EQ(retries, 1);
    const auto formats = Formats();
    ASSERT_EQ(formats.size(), 2u) << testing::PrintToString(formats);
    // The first format runs without --zip and the retry runs with it.
    EXPECT_EQ(formats[0].find("--zip"), std::string::npos);
    EXPECT_NE(formats[1].find("--zip"), std::string::npos);
    const auto partitions = rig.Partitions();
    ASSERT_EQ(partitions.size(), 2u);
    EXPECT_TRUE(rig.OnVolume(partitions[1], "EFI/IEFI.EFI"));
}

// The upgrade decision on made sticks of every kind: its question, the answer
// given, and what the stick then holds.
TEST_F(WholeMake, TheUpgradeDecisionAsksByTheStickAndDoesWhatTheUserAnswers)
{
    using TButtons = TStickQuestion::TButtons;
    // Every expected question starts with this lead: the caption passed to ConfirmUpgrade and one
    // fixed line, each ended by CRLF.
    const std::string lead = "(hd1) G: Veltra Flash Disk (7.50 GB)\r\n即将升级U盘中的启动文件，不影响U盘中的用户数据。\r\n";
    struct TCase {
        const char* Label;
        bool MadeWithEfi;
        // A make without EFI, then: "full" leaves too little room for one; "users" puts a partition of
        // the user's behind the data partition.
        const char* Then;
        std::vector<TStickAnswer> Answers;
        TButtons Buttons;
        const char* Question; // after the lead
        bool Queued;
        std::size_t Partitions; // afterwards
    };
    // Queued and the partition count follow from the answer. For example, No still queues the
    // upgrade but leaves one partition, while Cancel queues nothing.
    const TCase cases[] = {
        {"EFI present, OK", true, "", {TStickAnswer::Ok}, TButtons::OkCancel, "您确定要免格升级吗？", true, 2},
        {"EFI present, Cancel", true, "", {TStickAnswer::Cancel}, TButtons::OkCancel, "您确定要免格升级吗？", false, 2},
        {"room for EFI, Yes", false, "", {TStickAnswer::Yes}, TButtons::YesNoCancel,
         "新版本支持EFI启动，是否扩展EFI启动支持？", true, 2},
        {"room for EFI, No", false, "", {TStickAnswer::No}, TButtons::YesNoCancel,
         "新版本支持EFI启动，是否扩展EFI启动支持？", true, 1},
        {"room for EFI, Cancel", false, "", {TStickAnswer::Cancel}, TButtons::YesNoCancel,
         "新版本支持EFI启动，是否扩展EFI启动支持？", false, 1},
        {"no room", false, "full", {TStickAnswer::Ok}, TButtons::OkCancel,
         "但由于U盘剩余空间不足，无法扩展EFI启动。若需要支持EFI启动，请使用更大容量U盘制作。\r\n您确定要免格升级吗？",
         true, 1},
        {"the user's own partition", false, "users", {TStickAnswer::Ok}, TButtons::OkCancel,
         "U盘中的第二个分区不是启动盘的EFI分区，将保留该分区及其中的数据，本次升级不扩展EFI启动。\r\n您确定要免格升级吗？",
         true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Label);
        TStickRig on;
        ASSERT_TRUE(on.Ready());
        ASSERT_EQ(on.Make(0, c.MadeWithEfi, fstFAT32), std::optional<std::string>(""));
        // "full" drops the data partition's free space to 64 MiB, below the 128 MiB an EFI
        // partition takes.
        if (std::string(c.Then) == "full") {
            on.stick.Update([](TStickState& state) {
                state.Disks[0].Partitions[0].Free = 64 * TStickRig::kMiB;
                return true;
            });
        } else if (std::string(c.Then) == "users") {
            // "users" shrinks the data partition by 1024 MiB and puts an NTFS partition H: of that
            // size directly after it, then writes a file onto it.
            on.stick.Update([](TStickState& state) {
                TStickDisk& disk = state.Disks[0];
                disk.Partitions[0].Length -= 1024 * TStickRig::kMiB;
                TVirtualStick::AddMbr(state, disk, disk.Partitions[0].Offset + disk.Partitions[0].Length,
                                      1024 * TStickRig::kMiB, 0x07, "NTFS", "H:");
                return true;
            });
            on.PutFile(on.Partitions()[1], "mine/keep.doc", "the user's second partition");
        }
        PutUserFiles(on);
        // Snapshots of the data files and of the second partition, if there is one, taken before
        // the decision for the checks below.
        const auto before = on.DataFiles();
        const auto secondBefore = on.Partitions().size() > 1 ? on.Partitions()[1] : TStickPartition{};

        on.Answers = c.Answers;
        // Cleared so that only the decision's questions are counted.
        on.Questions.clear();
        EXPECT_EQ(on.ConfirmUpgrade("(hd1) G: Veltra Flash Disk (7.50 GB)"), std::optional<std::string>(""));
        EXPECT_EQ(on.UpgradeQueued, c.Queued);
        ASSERT_EQ(on.Questions.size(), 1u);
        EXPECT_EQ(on.Questions[0].Title, "升级U盘中的启动文件");
        EXPECT_EQ(on.Questions[0].Text, lead + c.Question);
        EXPECT_EQ(on.Questions[0].Buttons, c.Buttons);
        EXPECT_TRUE(on.Questions[0].CancelDefault);

        // The user's files come through every answer; a declined upgrade writes nothing at all.
        auto after = on.DataFiles();
        for (const auto& [path, bytes] : before)
            EXPECT_EQ(after[path], bytes) << path;
        const auto partitions = on.Partitions();
        EXPECT_EQ(partitions.size(), c.Partitions);
        // A declined upgrade must leave the data files exactly as they were, with nothing added.
        if (!c.Queued) {
            EXPECT_EQ(after, before);
        }
        // The user's partition must keep its offset, file system and file, and gain no EFI files.
        if (std::string(c.Then) == "users") {
            EXPECT_EQ(partitions[1].Offset, secondBefore.Offset);
            EXPECT_EQ(partitions[1].FileSystem, "NTFS");
            EXPECT_TRUE(on.OnVolume(partitions[1], "mine/keep.doc"));
            EXPECT_FALSE(on.OnVolume(partitions[1], "EFI/IEFI.EFI"));
        } else if (c.Partitions == 2) {
            EXPECT_TRUE(on.OnVolume(partitions[1], "EFI/IEFI.EFI"));
        }
    }
}

TEST_F(WholeMake, AStickNeverMadeHereIsNotUpgraded)
{
    // The rig's fresh stick has no boot area, so the decision only shows an Ok notice and queues
    // nothing.
    EXPECT_EQ(rig.ConfirmUpgrade("(hd1) G: Veltra Flash Disk (7.50 GB)"), std::optional<std::string>(""));
    EXPECT_FALSE(rig.UpgradeQueued);
    ASSERT_EQ(rig.Questions.size(), 1u);
    EXPECT_EQ(rig.Questions[0].Text, "未安装或空间不足，请使用全新制作。");
    EXPECT_EQ(rig.Questions[0].Buttons, TStickQuestion::TButtons::Ok);
    EXPECT_FALSE(rig.Questions[0].Question);
    EXPECT_FALSE(rig.Disk().BootArea.Present);
}

TEST_F(WholeMake, TheSpaceRestoreLeavesOneFat32PartitionOverTheWholeStick)
{
    // Made with EFI and NTFS, so the restore has two partitions and a boot area to remove.
    ASSERT_EQ(rig.Make(0, true, fstNTFS), std::optional<std::string>(""));
    ASSERT_TRUE(rig.Disk().BootArea.Present);
    std::vector<std::string> stages;
    rig.OnWorker = [&](TWorkThread& worker) {
        worker.OnProgress = [&](TWorkThread&, const TProgressInfo& info) {
            // Each text is recorded once per run of equal texts, which gives the sequence of
            // stages.
            if (stages.empty() || stages.back() != info.Text)
                stages.push_back(info.Text);
        };
    };
    EXPECT_EQ(rig.RestoreSpace(), std::optional<std::string>(""));
    EXPECT_EQ(stages, (std::vector<std::string>{"正在检查U盘，请稍候...", "正在准备U盘，请稍候...",
                                                "正在还原空间，请稍候...", "正在最后检查，请稍候...", "完成"}));
    EXPECT_FALSE(rig.Disk().BootArea.Present);
    const auto partitions = rig.Partitions();
    ASSERT_EQ(partitions.size(), 1u);
    EXPECT_EQ(partitions[0].FileSystem, "FAT32");
    // The restored partition must cover at least 7672 MiB of the 7680 MiB stick.
    EXPECT_GE(static_cast<std::uint64_t>(partitions[0].Length), (TStickRig::kStickMiB - 8) * TStickRig::kMiB);
}

} // namespace
