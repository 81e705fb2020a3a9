// The hand-off to PE over the task file and a real worker: what the ready
// dialog's answers write, what the main window is told, and what a task that
// could not be written leads to.
#include "ui/model/HandOffModel.h"

#include "core/AppConfig.h"
#include "core/Ini.h"
#include "disk/DiskScene.h"
#include "engine/EngineServices.h"
#include "engine/UiDispatcher.h"
#include "engine/WorkThread.h"
#include "imaging/LocalPEManager.h"
#include "platform/Profile.h"
#include "support/FakeAppEnvironment.h"
#include "ui/logic/HandOffTexts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

// Kind 6 as the worker calls it: the request is kept, nothing else happens.
class TRecordingLocalMode : public ILocalMode {
public:
    // Install does nothing; Remove keeps each request so a test can read its origin and whether
    // the removal is full.
    void Install(TTaskThread&, const TLocalInstallRequest&) override {}
    void Remove(TTaskThread&, const TLocalRemoveRequest& request) override { removals.push_back(request); }
    TLocalBootState BootState() override { return lbsDefault; }
    bool MbrInstalled() override { return false; }
    std::vector<TLocalRemoveRequest> removals;
};

// Answers the ready dialog as told and keeps what it was shown, in order.
class TAnsweringView : public IHandOffView {
public:
    // yes is the button answer returned, and tick is the check state written back after the box is
    // logged.
    bool yes = true, tick = true;
    std::vector<std::string> log;
    std::function<void()> onRestart;

    bool AskWithCheck(const std::string& caption, const std::string& text,
                      const std::vector<std::string>& buttons, const std::string& checkText,
                      bool& checked) override
    {
        std::string line = "ask " + caption + "|" + text + "|";
        for (const auto& b : buttons)
            line += b + "|";
        // The incoming check state is logged before it is overwritten, so the expected line also
        // shows whether the dialog opens with the box ticked.
        log.push_back(line + checkText + "|" + (checked ? "ticked" : "clear"));
        checked = tick;
        return yes;
    }
    void ShowError(const std::string& caption, const std::string& text) override
    {
        log.push_back("error " + caption + "|" + text);
    }
    void RestartAndClose() override
    {
        log.push_back("restart");
        // Lets a test record the restart against other events, such as the written callback.
        if (onRestart)
            onRestart();
    }
};

class HandOff : public ::testing::Test {
protected:
    static constexpr const char* kCaption = "系统备份还原";
    // The task file lies under the data root on D: set in SetUp; Key reads its values back.
    static constexpr const char* kFile = "D:\\Veltra\\Backup\\System\\Config.ini";

    // Disk 0: C: with Windows, D: with the data root and the images.
    void SetUp() override
    {
        TStickState state;
        TStickDisk fixed = TVirtualStick::FixedDisk(0, 500ull << 30);
        TVirtualStick::AddMbr(state, fixed, MiB, 100ll << 30, 0x07, "NTFS", "C:");
        TVirtualStick::AddMbr(state, fixed, MiB + (100ll << 30), 200ll << 30, 0x07, "NTFS", "D:");
        state.Disks.push_back(fixed);
        scene.Build(state);
        scene.ReadAll();
        env.AddDrive("D:\\", {});
        config.SetDataRoot("D:\\Veltra\\");
        services.Ui = &ui;
        services.Config = &config;
        services.LocalMode = &localMode;
        worker = std::make_unique<TWorkThread>(services);
        model = std::make_unique<THandOffModel>(flags, *worker);
    }

    std::string Key(const char* section, const char* key)
    {
        return ProfileRead(kFile, section, key).value_or("<none>");
    }
    // Runs the worker until the queued removal has ended; its context, or -1.
    int RunRemoval()
    {
        int context = -1;
        worker->OnLocalRemoveDone = [&](TTaskThread&, int c) { context = c; };
        worker->SetActive(true);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (context < 0 && std::chrono::steady_clock::now() < end)
            ui.WaitAndProcess(5);
        worker->SetActive(false);
        return context;
    }

    // A restore task with ImageKind 0 and image index 2; the tests expect Index to be written as
    // "2".
    static TPETask Restore(const std::string& file)
    {
        TPETask task;
        task.ImageKind = 0;
        task.File = file;
        task.Index = 2;
        return task;
    }

    TDiskScene scene;
    TFakeAppEnvironment env;
    TAppConfig config{env};
    TDiskTaskVolumes volumes{scene.Disks, scene.Partitions};
    TLocalPEManagerClass flags{config, [] { return false; }, &volumes};
    TQueuedUiDispatcher ui;
    TRecordingLocalMode localMode;
    TWorkServices services;
    std::unique_ptr<TWorkThread> worker;
    std::unique_ptr<THandOffModel> model;
    TAnsweringView view;
};

TEST_F(HandOff, TheReadyDialogsAnswersBecomeAutoInstallAndTheRestart)
{
    const struct {
        const char* label;
        bool yes, tick;
        THandOffOutcome outcome;
        const char* autoRun;
        bool installed;
    } cases[] = {
        {.label = "restart, keep the entry",
         .yes = true,
         .tick = true,
         .outcome = THandOffOutcome::Restarting,
         .autoRun = "1",
         .installed = true},
        {.label = "restart, entry goes afterwards",
         .yes = true,
         .tick = false,
         .outcome = THandOffOutcome::Restarting,
         .autoRun = "1",
         .installed = false},
        {.label = "later, keep the entry",
         .yes = false,
         .tick = true,
         .outcome = THandOffOutcome::Written,
         .autoRun = "0",
         .installed = true},
        {.label = "later, entry goes afterwards",
         .yes = false,
         .tick = false,
         .outcome = THandOffOutcome::Written,
         .autoRun = "0",
         .installed = false},
    };
    // Each round builds a new hand-off over the same model and rewrites the same task file, so
    // every key is checked again.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        view.log.clear();
        view.yes = c.yes;
        view.tick = c.tick;
        TPEHandOff handOff(view, *model);
        EXPECT_EQ(handOff.Run(kCaption, "", Restore("D:\\Images\\Win10.wim")), c.outcome);
        // In every case the dialog offers yes and no with the keep-entry box already ticked; the
        // restart follows only a yes.
        std::vector<std::string> expected = {std::string("ask ") + kCaption +
                                             "|准备完成，是否重启计算机并且自动执行该任务？|是(&Y)|否(&N)|"
                                             "启动菜单保留「Veltra_WinPE」(&S)|ticked"};
        if (c.yes)
            expected.push_back("restart");
        EXPECT_EQ(view.log, expected);
        // Auto is 1 only when the user chose to restart now, and the installed flag follows the
        // check box.
        EXPECT_EQ(Key("Task", "Auto"), c.autoRun);
        EXPECT_EQ(Key("Task", "File"), "D:\\Images\\Win10.wim");
        EXPECT_EQ(Key("Task", "Index"), "2");
        EXPECT_EQ(flags.IsInstalled(), c.installed);
    }
    // No round, yes or no, queues any task on the worker.
    EXPECT_TRUE(worker->QueuedKinds().empty()) << "nothing is cancelled";
}

TEST_F(HandOff, TheWriteIsReportedBeforeTheWindowCloses)
{
    TPETask backup;
    backup.Backup = true;
    backup.ImageKind = 1;
    backup.File = "D:\\Backup\\C.GHO";
    backup.Description = "新系统";
    backup.Compression = 2;
    std::vector<std::string> order;
    view.onRestart = [&] { order.push_back("restart"); };
    TPEHandOff handOff(view, *model);
    // The callback runs before the restart, and by then the task file already holds the task.
    EXPECT_EQ(handOff.Run(kCaption, "", backup,
                          [&](bool written) {
                              order.push_back(written ? "written" : "not written");
                              // The restore point joins the list only for a task that is there.
                              EXPECT_EQ(Key("Task", "File"), "D:\\Backup\\C.GHO");
                          }),
              THandOffOutcome::Restarting);
    EXPECT_EQ(order, (std::vector<std::string>{"written", "restart"}));
    // For this backup the file records Task 0, Type 1 from ImageKind 1, and the compression and
    // description as given.
    EXPECT_EQ(Key("Task", "Task"), "0");
    EXPECT_EQ(Key("Task", "Type"), "1");
    EXPECT_EQ(Key("Task", "Compression"), "2");
    EXPECT_EQ(Key("Task", "Description"), "新系统");
}

TEST_F(HandOff, ATaskThatCannotBeWrittenIsCancelledWithoutARestart)
{
    // The user's own install of local mode: the cancellation keeps its entry.
    for (const bool keep : {true, false}) {
        SCOPED_TRACE(keep ? "entry kept" : "entry goes");
        view.log.clear();
        view.tick = keep;
        localMode.removals.clear();
        std::vector<bool> reported;
        TPEHandOff handOff(view, *model);
        // No volume has the letter Z:.
        EXPECT_EQ(handOff.Run(kCaption, "", Restore("Z:\\Images\\Win10.wim"),
                              [&](bool written) { reported.push_back(written); }),
                  THandOffOutcome::Failed);
        // The callback is told false once, and the ask is followed by one error box.
        EXPECT_EQ(reported, std::vector<bool>{false});
        ASSERT_EQ(view.log.size(), 2u);
        EXPECT_EQ(view.log[1], std::string("error ") + kCaption + "|无法写入任务文件，任务已取消。");
        // No Task section remains, and a local-mode removal is queued instead of a restart.
        EXPECT_FALSE(SectionExists(kFile, "Task"));
        EXPECT_EQ(worker->QueuedKinds(), std::vector<TTaskKind>{tkRemoveLocal});
        // The removal reports context 4, the same origin as the request, and it is full only when
        // the box was cleared.
        EXPECT_EQ(RunRemoval(), 4);
        ASSERT_EQ(localMode.removals.size(), 1u);
        EXPECT_EQ(localMode.removals[0].Origin, 4);
        EXPECT_EQ(localMode.removals[0].FullRemoval, !keep);
    }
}

TEST_F(HandOff, AnInstallThatReportedAMessageShowsItAndWritesNothing)
{
    TPEHandOff handOff(view, *model);
    bool called = false;
    // A non-empty install message is shown as an error before anything else: no question, no
    // callback, no task file and nothing queued.
    EXPECT_EQ(handOff.Run(kCaption, "引导文件复制失败。", Restore("D:\\a.wim"), [&](bool) { called = true; }),
              THandOffOutcome::NotStarted);
    EXPECT_EQ(view.log, std::vector<std::string>{std::string("error ") + kCaption + "|引导文件复制失败。"});
    EXPECT_FALSE(called);
    EXPECT_FALSE(env.FileExists(kFile));
    EXPECT_TRUE(worker->QueuedKinds().empty());
}

} // namespace
