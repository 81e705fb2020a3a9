// The local page's presenter over its model on a machine of the virtual disk
// layer: what the page lists comes from the disk layer, what it queues
// reaches the worker, the flags come from the task file.
#include "ui/model/LocalPageModel.h"

#include "core/AppConfig.h"
#include "disk/DiskScene.h"
#include "engine/EngineServices.h"
#include "engine/UiDispatcher.h"
#include "engine/WorkThread.h"
#include "imaging/LocalPEManager.h"
#include "support/FakeAppEnvironment.h"

#include <gtest/gtest.h>

namespace {

// Kinds 5 and 6 as the worker calls them; nothing runs here.
class TIdleLocalMode : public ILocalMode {
public:
    void Install(TTaskThread&, const TLocalInstallRequest&) override {}
    void Remove(TTaskThread&, const TLocalRemoveRequest&) override {}
    // Fixed answers for the model's queries: no local boot entry and no MBR install, whatever the
    // worker asks.
    TLocalBootState BootState() override { return lbsAbsent; }
    bool MbrInstalled() override { return false; }
};

// Answers every box with OK and keeps its text.
class TOkView : public ILocalPageView {
public:
    // boxes gathers every text passed to Ask in order; items and selected keep only the last list
    // ShowPartitions was given, and selected stays -2 until ShowPartitions or SetPartitionIndex
    // sets it.
    std::vector<std::string> boxes, items;
    int selected = -2;
    TPageAnswer Ask(const std::string& text, const std::string&, TPageButtons, TPageIcon, bool) override
    {
        boxes.push_back(text);
        return TPageAnswer::Ok;
    }
    std::string Caption() override { return "Veltra U盘启动工具"; }
    void ShowPartitions(const std::vector<std::string>& texts, int index) override
    {
        items = texts;
        selected = index;
    }
    void SetPartitionIndex(int index) override { selected = index; }
    void SetPartitionListEnabled(bool) override {}
    void SetBootMethod(bool) override {}
    void SetHotkeyListEnabled(bool) override {}
    void SetPasswordEnabled(bool) override {}
    void SetUefiLook(bool) override {}
    void SetUninstallEnabled(bool) override {}
    void SetPageEnabled(bool) override {}
    void Focus(TLocalInput) override {}
    std::string WaitTimeText() override { return "5"; }
    std::string PasswordText() override { return ""; }
    std::string HotkeyText() override { return "F11"; }
    std::string MenuNameText() override { return "Veltra_WinPE"; }
    void SetMenuNameText(const std::string&) override {}
    std::string MenuNameHint() override { return ""; }
    void SetCustomEnabled(bool) override {}
    void SetStatusText(const std::string&) override {}
    void SetBusyVisible(bool) override {}
    void SetStartingCursor(bool) override {}
    void BringMainWindowBack() override {}
};

class LocalPageModel : public ::testing::Test {
protected:
    // Disk 0: the active system partition without a letter, C: with Windows,
    // D:; disk 1: a stick with E:.
    void SetUp() override
    {
        TStickState state;
        TStickDisk fixed = TVirtualStick::FixedDisk(0, 500ull << 30);
        // The first partition starts at 1 MiB, is 100 MiB long and is marked active; it gets no
        // letter, so the page must not list it.
        TVirtualStick::AddMbr(state, fixed, MiB, 100 * MiB, 0x07, "NTFS", "").Active = true;
        // C: starts at 101 MiB, right behind the first partition, and runs 100 GiB.
        TVirtualStick::AddMbr(state, fixed, 101 * MiB, 100ll << 30, 0x07, "NTFS", "C:");
        // D: starts where C: ends (101 MiB + 100 GiB) and runs 200 GiB; its label replaces the
        // default name in the page's line for it.
        TVirtualStick::AddMbr(state, fixed, (101 * MiB) + (100ll << 30), 200ll << 30, 0x07, "NTFS", "D:")
            .Label = "数据";
        state.Disks.push_back(fixed);
        // Disk 1 is an 8 GiB stick with a single lettered FAT32 partition, which the local page
        // must leave out.
        TStickDisk stick = TVirtualStick::Stick(1, 8ull << 30);
        TVirtualStick::AddMbr(state, stick, MiB, 4ll << 30, 0x0C, "FAT32", "E:");
        state.Disks.push_back(stick);
        // The scene is built from the state before it is read, so ReadAll sees both disks.
        scene.Build(state);
        scene.ReadAll();
        // The drive holding the data root must exist in the environment, or the task file beneath
        // it could not be read or written.
        env.AddDrive("D:\\", {});
        // The task file of FlagsComeFromTheTaskFile lies under this root, at
        // Backup\System\Config.ini.
        config.SetDataRoot("D:\\Veltra\\");

        // All services are filled in before the worker is made from them.
        services.Ui = &ui;
        services.Config = &config;
        services.DiskManager = &scene.Disks;
        services.LocalMode = &localMode;
        worker = std::make_unique<TWorkThread>(services);
        // The flags manager reads and writes the task file through config; its callback always
        // answers false.
        flags = std::make_unique<TLocalPEManagerClass>(config, [] { return false; });
        // The model is made last because it takes the worker, both disk views, config and the
        // flags manager.
        model = std::make_unique<TLocalPageModel>(*worker, scene.Disks, scene.Partitions, config, *flags);
    }

    TDiskScene scene;
    TFakeAppEnvironment env;
    TAppConfig config{env};
    TQueuedUiDispatcher ui;
    TIdleLocalMode localMode;
    TWorkServices services;
    // Held by pointer so SetUp can create them once the services are wired; declared after what
    // they refer to, so they are destroyed first.
    std::unique_ptr<TWorkThread> worker;
    std::unique_ptr<TLocalPEManagerClass> flags;
    std::unique_ptr<TLocalPageModel> model;
};

TEST_F(LocalPageModel, ThePageListsTheFixedDisksLetteredVolumesAndQueuesTheInstall)
{
    TOkView view;
    TLocalPresenter page(view);
    page.SetModel(model.get());
    page.DisksRefreshed();
    // Only C: and D: appear: the letterless system partition and the stick's E: are left out.
    ASSERT_EQ(view.items.size(), 2u);
    // rfind at position 0 tests a prefix only, because the free-space figure after it depends on
    // the scene.
    EXPECT_EQ(view.items[0].rfind("C: | 本地磁盘 | NTFS | 可用空间：", 0), 0u) << view.items[0];
    EXPECT_EQ(view.items[1].rfind("D: | 数据 | NTFS | 可用空间：", 0), 0u) << view.items[1];
    EXPECT_EQ(view.selected, 0) << "the Windows volume";

    // The single box is answered OK by TOkView, so the install is queued; the worker is never
    // started, so the task stays in its queue.
    page.InstallClicked();
    ASSERT_EQ(view.boxes.size(), 1u);
    EXPECT_EQ(view.boxes[0], "即将安装到本地硬盘。\r\n您确定要继续吗？");
    EXPECT_EQ(worker->QueuedKinds(), std::vector<TTaskKind>{tkInstallLocal});
}

TEST_F(LocalPageModel, VolumesCarryTheWindowsAndSystemMarks)
{
    // Unlike the page's list, Volumes holds all four partitions of both disks, the letterless one
    // and the stick's included.
    const std::vector<TLocalVolume> volumes = model->Volumes();
    ASSERT_EQ(volumes.size(), 4u);
    EXPECT_TRUE(volumes[0].System);
    EXPECT_TRUE(volumes[0].Letter.empty()) << "a letter lent for the read is not its own";
    EXPECT_EQ(volumes[1].Letter, "C:");
    EXPECT_TRUE(volumes[1].Windows);
    EXPECT_FALSE(volumes[1].System);
    EXPECT_EQ(volumes[2].VolumeLabel, "数据");
    EXPECT_EQ(volumes[3].DiskType, 2);
    EXPECT_EQ(volumes[3].Letter, "E:");
}

// The Install flag and a pending task come from the task file, and an install
// that ends without a message sets the flag there.
TEST_F(LocalPageModel, FlagsComeFromTheTaskFile)
{
    const char* file = "D:\\Veltra\\Backup\\System\\Config.ini";
    // No task file exists yet, so neither flag is set.
    EXPECT_FALSE(model->Installed());
    EXPECT_FALSE(model->TaskPending());
    env.Put(file, "[Task]\r\nTask=1\r\n");
    // The test sets both Task=1 in the file and the lbsDefault boot state before it expects
    // TaskPending to be true.
    flags->SetLocalBootState(lbsDefault);
    EXPECT_TRUE(model->TaskPending());

    TOkView view;
    TLocalPresenter page(view);
    page.SetModel(model.get());
    // An empty message counts as a finished install, and the presenter writes Install=1 into the
    // task file through the model.
    page.InstallDone("");
    EXPECT_TRUE(model->Installed());
    EXPECT_NE(env.Get(file).find("Install=1"), std::string::npos) << env.Get(file);
}

TEST_F(LocalPageModel, RemovalAndPersonalisationReachTheWorker)
{
    model->QueueRemove({0, true});
    model->QueueCustomise();
    // The queue keeps the order of the calls: the removal, then the menu customisation.
    EXPECT_EQ(worker->QueuedKinds(), (std::vector<TTaskKind>{tkRemoveLocal, tkCustomizeMenu}));
}

} // namespace
