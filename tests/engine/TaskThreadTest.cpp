/*
 * Checks TTaskThread on its own: each test builds a task of one kind on a TWorkThread and calls
 * ReportStage, RunComponentGate, Execute or Stop directly. The gate tests set the fixture's fake
 * updater (enabled, basic and branch components, whether a download completes, and its idle
 * event). They then check the gate's result, its error text, whether OnTaskDone fired, ResultFlag,
 * the stored branch and the checks the updater received. A gate that may wait runs under
 * std::async while the test thread pumps pending UI work.
 */
#include "engine/TaskThread.h"

#include "core/Constants.h"
#include "core/StopScope.h"
#include "engine/EngineFakes.h"
#include "engine/EngineTexts.h"

#include <gtest/gtest.h>

#include <future>

namespace {

class TaskThreadTest : public ::testing::Test, public TEngineFixture {};

// Cuts by characters, not bytes. Three hundred 3-byte UTF-8 characters cut at 255 keep 765 bytes,
// so no character is split. A text of exactly 255 characters, or an empty one, is unchanged.
TEST(TaskStage, TextIsCutTo255Characters)
{
    EXPECT_EQ(CutToCharacters(std::string(300, 'a'), 255), std::string(255, 'a'));
    EXPECT_EQ(CutToCharacters(std::string(255, 'a'), 255), std::string(255, 'a'));
    std::string chinese;
    for (int i = 0; i < 300; ++i)
        chinese += "盘";
    EXPECT_EQ(CutToCharacters(chinese, 255), chinese.substr(0, 255 * 3)); // no character split
    EXPECT_EQ(CutToCharacters("", 255), "");
}

// The first call has no receiver, so nothing is reported. The arguments after the text are
// position, duration and target, which reach the receiver as 30, 5000 and 70. Context comes from
// the task, and Total is always 100.
TEST_F(TaskThreadTest, ReportStageFillsTheRecordAndCutsTheText)
{
    TWorkThread worker(Services);
    TTaskThread task(worker, tkInstallLocal);
    task.Context = 2;
    std::vector<TProgressInfo> reports;
    task.ReportStage("无人接收", 1, 2, 3); // no receiver: nothing happens but the record
    task.OnTaskProgress = [&](TTaskThread&, const TProgressInfo& info) { reports.push_back(info); };
    task.ReportStage(std::string(400, 'x'), 30, 5000, 70);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].Text.size(), 255u);
    EXPECT_EQ(reports[0].Position, 30);
    EXPECT_EQ(reports[0].Target, 70);
    EXPECT_EQ(reports[0].Duration, 5000u);
    EXPECT_EQ(reports[0].Context, 2);
    EXPECT_EQ(reports[0].Total, 100);
}

// The first fields set up the fake updater and the worker. Passes, Message, ResultFlag and
// BranchStored are what the gate should produce.
struct TGateCase {
    const char* Name;
    TTaskKind Kind;
    bool Online = false, Enabled = false, Basic = false, Branch = false, DownloadCompletes = false;
    bool Passes = false;
    std::string Message = ""; // the task's LastError, reported as its completion
    bool ResultFlag = false;
    bool BranchStored = false;
};

// ResultFlag is set only when the components were already present. The branch moves from "old" to
// the manifest text only when a download completes the components. A disabled updater gives the
// maintenance text when online and the offline-files text when offline. tkCheckEnvironment passes
// even when components are missing or the updater is disabled, and tkRestoreSpace passes with
// Basic alone.
TEST_F(TaskThreadTest, ComponentGateDecidesByManifestAndComponents)
{
    const std::string incomplete =
        "程序组件不完整，请联网下载，\r\n或前往Veltra官方网址（https://www.veltra.example）下载完整版使用";
    // A row names what holds; the fields it leaves out are false or empty.
    const TGateCase cases[] = {
        {.Name = "all present",
         .Kind = tkMakeBootDisk,
         .Online = true,
         .Enabled = true,
         .Basic = true,
         .Branch = true,
         .Passes = true,
         .ResultFlag = true},
        {.Name = "basic only needed",
         .Kind = tkRestoreSpace,
         .Enabled = true,
         .Basic = true,
         .Passes = true,
         .ResultFlag = true},
        {.Name = "online, downloads complete it",
         .Kind = tkMakeBootDisk,
         .Online = true,
         .Enabled = true,
         .DownloadCompletes = true,
         .Passes = true,
         .BranchStored = true},
        {.Name = "online, still missing",
         .Kind = tkMakeBootDisk,
         .Online = true,
         .Enabled = true,
         .Basic = true,
         .Message = incomplete},
        {.Name = "offline, missing", .Kind = tkInstallLocal, .Enabled = true, .Message = incomplete},
        {.Name = "offline, missing, kind 11", .Kind = tkCheckEnvironment, .Enabled = true, .Passes = true},
        {.Name = "disabled, online",
         .Kind = tkTestBoot,
         .Online = true,
         .Basic = true,
         .Branch = true,
         .Message = kServerMaintenanceText},
        {.Name = "disabled, offline",
         .Kind = tkTestBoot,
         .Basic = true,
         .Branch = true,
         .Message = kOfflineFilesOnlyText},
        {.Name = "disabled, kind 11",
         .Kind = tkCheckEnvironment,
         .Basic = true,
         .Branch = true,
         .Passes = true},
    };
    for (const TGateCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TEngineFixture f;
        f.Config.Branch = "old";
        f.Updater.IsEnabled = c.Enabled;
        f.Updater.Basic = c.Basic;
        f.Updater.Branch = c.Branch;
        f.Updater.DownloadCompletes = c.DownloadCompletes;
        f.Updater.Idle.Set(); // an online wait ends at once
        TWorkThread worker(f.Services);
        worker.SetOnline(c.Online);
        TTaskThread task(worker, c.Kind);
        int done = 0;
        task.OnTaskDone = [&](TTaskThread&) { ++done; };
        // Offline the gate must not wait for the updater at all.
        if (!c.Online)
            f.Updater.Idle.Reset();
        auto gate = std::async(std::launch::async, [&] { return task.RunComponentGate(); });
        ASSERT_TRUE(f.PumpUntil([&] { return gate.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        EXPECT_EQ(gate.get(), c.Passes);
        EXPECT_EQ(task.LastError, c.Message);
        // A failing gate fires OnTaskDone exactly once, while a passing gate leaves completion to
        // whatever runs after it.
        EXPECT_EQ(done, c.Passes ? 0 : 1);
        EXPECT_EQ(task.ResultFlag, c.ResultFlag);
        EXPECT_EQ(f.Config.Branch, c.BranchStored ? f.Updater.ManifestText() : "old");
        ASSERT_FALSE(f.Updater.Checks.empty());
        // Online, the second recorded check is the one that queues downloads; offline it is the
        // first.
        EXPECT_FALSE(f.Updater.Checks[c.Online ? 1 : 0].CheckOnly); // the downloads are queued
    }
}

// The mask depends on the kind and, for a local install, on the PE version: 1, 2 and 3 give 0x08,
// 0x10 and 0x20, and 9 gives 0. Only tkDownloadComponents asks for level 2. Refresh and program
// update are not gated, but ISO listing is.
TEST_F(TaskThreadTest, GateMasksFollowTheKind)
{
    const struct {
        TTaskKind Kind;
        std::uint8_t PEVersion, Mask, Level;
    } cases[] = {
        {tkRestoreSpace, 3, 0x04, 0}, {tkMakeBootDisk, 3, 0x02, 0}, {tkUpgradeBootDisk, 3, 0x02, 0},
        {tkInstallLocal, 1, 0x08, 0}, {tkInstallLocal, 2, 0x10, 0}, {tkInstallLocal, 3, 0x20, 0},
        {tkInstallLocal, 9, 0x00, 0}, {tkCustomizeMenu, 3, 0x40, 0}, {tkDownloadComponents, 3, 0x03, 2},
        {tkPrepareDism, 3, 0x04, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Kind));
        TEngineFixture f;
        f.Config.WinPEVer = c.PEVersion;
        TWorkThread worker(f.Services);
        TTaskThread task(worker, c.Kind);
        EXPECT_TRUE(task.RunComponentGate());
        ASSERT_EQ(f.Updater.Checks.size(), 1u); // offline: one queueing check
        EXPECT_EQ(f.Updater.Checks[0].Mask, c.Mask);
        EXPECT_EQ(f.Updater.Checks[0].Level, c.Level);
    }
    EXPECT_FALSE(IsGatedKind(tkRefreshDisks));
    EXPECT_FALSE(IsGatedKind(tkUpdateProgram));
    EXPECT_TRUE(IsGatedKind(tkListIsoImages));
}

// Execute for a refresh calls the disk service once, with the task's StopEvent as the ambient stop
// event. That event is cleared again once Execute returns.
TEST_F(TaskThreadTest, TheTasksRunsWaitOnItsStopEvent)
{
    TWorkThread worker(Services);
    TTaskThread task(worker, tkRefreshDisks);
    task.Execute();
    EXPECT_EQ(Disks.Calls, 1);
    EXPECT_EQ(Disks.StopSeen, &task.StopEvent);
    EXPECT_EQ(AmbientStopEvent(), nullptr) << "the task's event ends with the task";
}

// Online with Basic missing, the gate first posts a download notice carrying the task's kind and
// then waits. Stop ends the wait with false and sets AbortFlag to 1. Even after ProcessPending,
// OnTaskDone never fires.
TEST_F(TaskThreadTest, StopEndsTheGatesWaitForDownloadsWithoutCompletion)
{
    Updater.Basic = false;
    TWorkThread worker(Services);
    worker.SetOnline(true);
    TTaskThread task(worker, tkMakeBootDisk);
    int done = 0, notices = 0;
    task.OnTaskDone = [&](TTaskThread&) { ++done; };
    worker.OnDownloadNotice = [&](TWorkThread&, int kind) {
        EXPECT_EQ(kind, tkMakeBootDisk);
        ++notices;
    };
    auto gate = std::async(std::launch::async, [&] { return task.RunComponentGate(); });
    // The notice about missing components comes before the wait.
    ASSERT_TRUE(PumpUntil([&] { return notices == 1; }));
    EXPECT_EQ(gate.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout); // waiting
    task.Stop();
    ASSERT_EQ(gate.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_FALSE(gate.get());
    Ui.ProcessPending();
    EXPECT_EQ(done, 0);
    EXPECT_EQ(task.AbortFlag, 1);
}

// With Option set and VersionChanged true, the gate asks through OnDownloadNotice first. A decline
// makes one check and leaves LastError empty, while an accept makes three checks and still fails
// offline with an error. In both cases the task is done once, VersionChanged is cleared and
// DownloadAgreed is reset to false.
TEST_F(TaskThreadTest, AutomaticDownloadAsksFirstAndEndsWhenDeclined)
{
    Updater.Basic = false;
    Config.VersionChanged = true;
    TWorkThread worker(Services);
    for (const bool accept : {false, true}) {
        SCOPED_TRACE(accept);
        Updater.Checks.clear();
        worker.OnDownloadNotice = [&](TWorkThread& w, int) { w.DownloadAgreed = accept; };
        TTaskThread task(worker, tkDownloadComponents);
        task.Option = true;
        int done = 0;
        task.OnTaskDone = [&](TTaskThread&) { ++done; };
        EXPECT_EQ(task.RunComponentGate(), false); // offline: still missing afterwards, or declined
        EXPECT_EQ(done, 1);
        EXPECT_FALSE(Config.VersionChanged);
        EXPECT_FALSE(worker.DownloadAgreed);
        EXPECT_EQ(Updater.Checks.size(), accept ? 3u : 1u);
        EXPECT_EQ(task.LastError.empty(), !accept);
    }
}

} // namespace
