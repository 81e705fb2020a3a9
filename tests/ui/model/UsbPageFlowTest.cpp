// The USB page end to end: its presenter and model over a real worker with the
// program's stick maker, on the virtual stick with the tools' stand-ins. The
// page's boxes and the upgrade's own questions are answered by script.
#include "ui/logic/UsbPagePresenter.h"
#include "ui/model/UsbPageModel.h"

#include "engine/WorkThread.h"
#include "usbmaker/StickRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Answers the page's boxes in turn (OK when none is left) and remembers
// whether the page is enabled.
class TScriptedView : public IUsbPageView {
public:
    TPageAnswer Ask(const std::string& text, const std::string&, TPageButtons, TPageIcon, bool) override
    {
        Boxes.push_back(text);
        if (Answers.empty())
            return TPageAnswer::Ok;
        const TPageAnswer answer = Answers.front();
        Answers.erase(Answers.begin());
        return answer;
    }
    std::string Caption() override { return "Veltra U盘启动工具"; }
    void ShowDevices(const std::vector<std::string>&, int) override {}
    void SetFileSystemIndex(int) override {}
    void SetPageEnabled(bool enabled) override { Enabled = enabled; }
    void SetCustomEnabled(bool) override {}
    void SetStatusText(const std::string& text) override { Status = text; }
    void SetBusyVisible(bool) override {}
    void SetStartingCursor(bool) override {}
    void BringMainWindowBack() override {}

    std::vector<TPageAnswer> Answers;
    std::vector<std::string> Boxes;
    bool Enabled = true;
    std::string Status;
};

// One machine, one worker and one page, wired as the main window wires them.
class TPageMachine {
public:
    // stickMiB: below 4 GiB the make asks whether to add EFI.
    explicit TPageMachine(std::uint64_t stickMiB = TStickRig::kStickMiB)
    {
        rig.stick.Update([&](TStickState& state) {
            state.Disks[0].Size = stickMiB * TStickRig::kMiB;
            state.Disks[0].Partitions[0].Length = static_cast<std::int64_t>((stickMiB - 1) * TStickRig::kMiB);
            // The machine's own disk with Windows, whose free space the page checks first. Not on
            // C:, which is the program's drive of the application environment.
            TStickDisk system = TVirtualStick::FixedDisk(0, 64ull << 30);
            TVirtualStick::AddMbr(state, system, TStickRig::kMiB, 60ll << 30, 0x07, "NTFS", "D:").Free = 20ull << 30;
            state.Disks.push_back(system);
            return true;
        });
        rig.io.Windows = "D:\\Windows";
        worker_ = rig.NewWorker();
        if (!worker_)
            return;
        rig.partitions.ReadDisk(0);
        model_ = std::make_unique<TUsbPageModel>(*worker_, rig.disks, rig.partitions, rig.config);
        page.SetModel(model_.get());
        worker_->OnProgress = [this](TWorkThread&, const TProgressInfo& info) {
            page.ProgressReported(info.Context, info.Kind, info.Position, info.Total, info.Text);
            if (OnProgress)
                OnProgress(info);
        };
        worker_->OnMakeDone = [this](TTaskThread&) { End(&TUsbPagePresenter::MakeDone); };
        worker_->OnUpgradeWriteDone = [this](TTaskThread&) { End(&TUsbPagePresenter::UpgradeWriteDone); };
        worker_->OnRestoreSpaceDone = [this](TTaskThread&) { End(&TUsbPagePresenter::RestoreSpaceDone); };
        worker_->OnUpgradeDone = [this](TWorkThread&, int continued) {
            page.UpgradeDone(continued != 0, worker_->LastError);
            if (!continued)
                done_ = true;
        };
        worker_->SetActive(true);
        page.DisksRefreshed();
    }
    ~TPageMachine()
    {
        if (worker_)
            worker_->SetActive(false);
        page.SetModel(nullptr);
    }
    bool Ready() const { return rig.Ready() && worker_ != nullptr; }

    // Clicks and waits until the job has ended on the page.
    bool Run(void (TUsbPagePresenter::*click)())
    {
        done_ = false;
        (page.*click)();
        return rig.PumpUntil([this] { return done_.load(); }, 15000);
    }

    void Refresh()
    {
        rig.io.Sync();
        rig.disks.Refresh();
        rig.partitions.ReadDisk(0);
        rig.partitions.ReadDisk(1);
        page.DisksRefreshed();
    }

    TStickRig rig;
    TScriptedView view;
    TUsbPagePresenter page{view};
    std::function<void(const TProgressInfo&)> OnProgress;

private:
    void End(void (TUsbPagePresenter::*done)(const std::string&))
    {
        (page.*done)(worker_->LastError);
        done_ = true;
    }

    std::unique_ptr<TWorkThread> worker_;
    std::unique_ptr<TUsbPageModel> model_;
    std::atomic<bool> done_{false};
};

// A stick made through the page, then upgraded through it in every case of
// the upgrade decision, each tool failing once at the start of the write:
// the user's files on the data partition stay as they were.
TEST(UsbPageFlow, UpgradesThroughThePageKeepTheUsersFilesWhateverFails)
{
    struct TCase {
        const char* Label;
        bool MadeWithEfi;
        const char* Then; // "full": too little room for EFI; "users": a partition of the user's behind
        TStickAnswer Answer;
    };
    const TCase cases[] = {
        {"EFI present", true, "", TStickAnswer::Ok},
        {"room for EFI, added", false, "", TStickAnswer::Yes},
        {"room for EFI, not added", false, "", TStickAnswer::No},
        {"no room", false, "full", TStickAnswer::Ok},
        {"the user's own partition", false, "users", TStickAnswer::Ok},
    };
    for (const char* fault : {"", "fbinst.fail", "partassist.fail", "oscdimg.fail", "partassist.copyhang"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.Label << " fault " << fault);
            TPageMachine m(c.MadeWithEfi ? TStickRig::kStickMiB : 3072);
            ASSERT_TRUE(m.Ready());
            // The XP path copies EFI files through the partition tool, where a copy can run out of time.
            m.rig.system.Version = {5, 1, 3, 2600};
            // 7.5 GiB: made with EFI after one OK; 3 GiB: the question, answered No.
            m.view.Answers = {c.MadeWithEfi ? TPageAnswer::Ok : TPageAnswer::No};
            ASSERT_TRUE(m.Run(&TUsbPagePresenter::MakeClicked));
            ASSERT_EQ(m.view.Boxes.back(), "恭喜您，启动U盘制作成功！");
            ASSERT_EQ(m.rig.Partitions().size(), c.MadeWithEfi ? 2u : 1u);
            if (std::string(c.Then) == "full") {
                m.rig.stick.Update([](TStickState& state) {
                    state.Disks[0].Partitions[0].Free = 64 * TStickRig::kMiB;
                    return true;
                });
            } else if (std::string(c.Then) == "users") {
                m.rig.stick.Update([](TStickState& state) {
                    TStickDisk& disk = state.Disks[0];
                    disk.Partitions[0].Length -= 1024 * TStickRig::kMiB;
                    TVirtualStick::AddMbr(state, disk, disk.Partitions[0].Offset + disk.Partitions[0].Length,
                                          1024 * TStickRig::kMiB, 0x07, "NTFS", "H:");
                    return true;
                });
            }
            m.Refresh();
            const TStickPartition data = m.rig.Partitions()[0];
            m.rig.PutFile(data, "照片/2026/mine.jpg", "my picture");
            m.rig.PutFile(data, "notes.txt", "my notes");
            m.rig.PutFile(data, "VLT/我的工具/办公软件/tool.exe", "my tool");
            if (std::string(c.Then) == "users")
                m.rig.PutFile(m.rig.Partitions()[1], "mine/keep.doc", "the user's second partition");
            const auto before = m.rig.DataFiles();

            std::atomic<bool> armed{false};
            m.OnProgress = [&](const TProgressInfo& info) {
                if (info.Kind == tkUpgradeBootDisk && *fault && !armed.exchange(true))
                    m.rig.stick.Update([&](TStickState& state) {
                        state.Faults[fault] = 1;
                        return true;
                    });
            };
            m.rig.Answers = {c.Answer};
            m.view.Boxes.clear();
            ASSERT_TRUE(m.Run(&TUsbPagePresenter::UpgradeClicked));
            ASSERT_EQ(m.view.Boxes.size(), 1u);
            if (!*fault) {
                EXPECT_EQ(m.view.Boxes[0], "恭喜您，启动U盘升级成功！");
            }
            EXPECT_TRUE(m.view.Enabled);

            auto after = m.rig.DataFiles();
            for (const auto& [path, bytes] : before)
                EXPECT_EQ(after[path], bytes) << path;
            if (std::string(c.Then) == "users") {
                const auto partitions = m.rig.Partitions();
                ASSERT_EQ(partitions.size(), 2u);
                EXPECT_EQ(partitions[1].FileSystem, "NTFS");
                EXPECT_TRUE(m.rig.OnVolume(partitions[1], "mine/keep.doc"));
            }
        }
    }
}

// The reset button: the question, then the whole stick as one FAT32 partition.
TEST(UsbPageFlow, TheResetButtonGivesTheWholeStickBack)
{
    TPageMachine m;
    ASSERT_TRUE(m.Ready());
    ASSERT_TRUE(m.Run(&TUsbPagePresenter::MakeClicked)) << testing::PrintToString(m.view.Boxes);
    ASSERT_EQ(m.view.Boxes.back(), "恭喜您，启动U盘制作成功！");
    ASSERT_EQ(m.rig.Partitions().size(), 2u);
    EXPECT_EQ(m.rig.Partitions()[0].FileSystem, "NTFS");
    m.Refresh();
    m.view.Boxes.clear();
    m.view.Answers = {TPageAnswer::Ok};
    ASSERT_TRUE(m.Run(&TUsbPagePresenter::ResetClicked));
    ASSERT_EQ(m.view.Boxes.size(), 2u);
    EXPECT_EQ(m.view.Boxes[1], "还原U盘空间成功！");
    EXPECT_FALSE(m.rig.Disk().BootArea.Present);
    ASSERT_EQ(m.rig.Partitions().size(), 1u);
    EXPECT_EQ(m.rig.Partitions()[0].FileSystem, "FAT32");
    EXPECT_TRUE(m.view.Enabled);
}

} // namespace
