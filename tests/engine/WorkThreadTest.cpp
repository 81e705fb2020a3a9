/*
 * Tests for TWorkThread, run on the engine fixture's fakes, covering its queue, its stops, disk
 * refresh, progress smoothing, connectivity status and task reports. Each test drives the worker
 * in one of two ways: SetActive(true) plus PumpUntil lets the loop run, while ServiceTasks starts
 * queued tasks directly. Results come back through the worker's On... callbacks, and the tests
 * collect them in local vectors or counters. Before a test asserts that nothing was reported, it
 * calls Ui().ProcessPending to drain any calls still waiting for the user-interface thread.
 */
#include "engine/WorkThread.h"

#include "core/Constants.h"
#include "core/ProcessRunner.h"
#include "engine/EngineFakes.h"
#include "engine/TaskThread.h"
#include "platform/ArchiveExtractor.h"
#include "support/FakeProcessLauncher.h"
#include "support/FakeSystem.h"
#include "tools/CustomDiyClass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// TEngineFixture supplies Services, Config, Env, Disks, Network, Checker, Updater, Clock and
// PumpUntil.
class WorkThreadTest : public ::testing::Test, public TEngineFixture {};

TEST_F(WorkThreadTest, RunsQueuedTasksOneAfterAnotherAndFreesThem)
{
    TWorkThread worker(Services);
    std::vector<int> done;
    // Restore tasks report through this callback with kind tkNoOp, as the queue listing below
    // shows.
    worker.OnSystemBackupDone = [&](TWorkThread&, int kind) { done.push_back(kind); };
    worker.QueueSystemRestore("a.wim", 1, 1);
    worker.QueueSystemRestore("b.wim", 1, 2);
    worker.QueueSystemRestore("c.wim", 1, 3);
    // Nothing runs before SetActive, so all three tasks are still queued in order.
    EXPECT_EQ(worker.QueuedKinds(), (std::vector<TTaskKind>{tkNoOp, tkNoOp, tkNoOp}));
    worker.SetActive(true);
    // The queue must be empty as well, which shows that each ended task was freed.
    ASSERT_TRUE(PumpUntil([&] { return done.size() == 3 && worker.QueuedKinds().empty(); }));
    EXPECT_EQ(done, (std::vector<int>{tkNoOp, tkNoOp, tkNoOp}));
    worker.SetActive(false);
}

// True when every kind of part appears in whole, in the same order (a queue
// loses only tasks that ended).
bool InOrderWithin(const std::vector<TTaskKind>& part, const std::vector<TTaskKind>& whole)
{
    // Greedy subsequence test: each kind in part consumes the first matching element of whole
    // after the previous match. For part {A,B} and whole {A,C,B}, A matches at 0 and B at 2, so
    // the result is true. For part {B,A}, nothing follows index 2, so the result is false. An
    // empty part is always true.
    std::size_t next = 0;
    for (const TTaskKind kind : part) {
        while (next < whole.size() && whole[next] != kind)
            ++next;
        if (next == whole.size())
            return false;
        // Steps past the match, so a repeated kind in part needs its own repeated occurrence in
        // whole.
        ++next;
    }
    return true;
}

// Another thread queues while the loop walks the queue, starts tasks and frees
// the ended ones: every task stays in its place and runs exactly once.
TEST_F(WorkThreadTest, TasksQueuedFromAnotherThreadWhileTheLoopRunsEachRunOnce)
{
    constexpr int kPerRound = 150;
    std::vector<TTaskKind> queued; // what the queuing thread will queue, in order
    // Refresh wins when both rules hold. For example, i=3 gives refresh, i=5 gives cancel, i=16
    // gives cancel (16%11=5) and i=38 gives refresh (38%7=3 and 38%11=5).
    for (int i = 0; i < 2 * kPerRound; ++i)
        queued.push_back(i % 7 == 3 ? tkRefreshDisks : i % 11 == 5 ? tkCancelBackups : tkNoOp);
    const auto count = [&](TTaskKind kind) { return std::count(queued.begin(), queued.end(), kind); };
    const auto queueRound = [&](TWorkThread& worker, int round) {
        // The thread holds worker and queued by reference. Both live in this test and each thread
        // is joined before they go out of scope.
        return std::thread([&worker, &queued, round] {
            for (int i = round * kPerRound; i < (round + 1) * kPerRound; ++i) {
                if (queued[i] == tkRefreshDisks)
                    worker.QueueRefreshDisks(false, false);
                else if (queued[i] == tkCancelBackups)
                    worker.QueueCancelReinstall();
                else
                    worker.QueueSystemRestore("a.wim", 0, i);
                // Yields on every sixteenth append, e.g. at 0, 16 and 32.
                if (i % 16 == 0)
                    std::this_thread::yield(); // lets the loop walk between appends
            }
        });
    };

    // With Changes set, each refresh makes a single disk call. An unchanged list would start the
    // delayed retries shown in a later test, and the count check at the end would break.
    Disks.Changes = true; // every refresh is reported at once
    TWorkThread worker(Services);
    std::vector<TTaskKind> done;
    worker.OnSystemBackupDone = [&](TWorkThread&, int kind) { done.push_back(static_cast<TTaskKind>(kind)); };
    worker.OnDisksRefreshed = [&](TTaskThread&, int) { done.push_back(tkRefreshDisks); };
    worker.OnReinstallCancelled = [&](TWorkThread&, int) { done.push_back(tkCancelBackups); };
    int statuses = 0;
    worker.OnStatusChanged = [&](TWorkThread&, int) { ++statuses; };
    worker.SetActive(true);
    // The first pass reports the offline status and waits for this thread to take it.
    ASSERT_TRUE(PumpUntil([&] { return statuses == 1; }));

    // Round one: nothing is taken on this thread, so every started task waits to
    // report and none is freed; the queue is exactly what was queued.
    std::thread first = queueRound(worker, 0);
    // Joins before comparing, so all 150 appends of round one are in the queue.
    first.join();
    EXPECT_EQ(worker.QueuedKinds(), std::vector<TTaskKind>(queued.begin(), queued.begin() + kPerRound));

    // Round two: completions are taken and ended tasks freed while appends go on.
    std::thread second = queueRound(worker, 1);
    bool ordered = true;
    // Every pump snapshots the queue and checks it against the queued order. Once ordered turns
    // false, it stays false.
    const bool finished = PumpUntil([&] {
        const std::vector<TTaskKind> now = worker.QueuedKinds();
        ordered = ordered && InOrderWithin(now, queued);
        // Finishes only when every task has reported and the queue has emptied, meaning ended
        // tasks were freed.
        return done.size() >= queued.size() && now.empty();
    });
    second.join();
    EXPECT_TRUE(finished) << done.size() << " of " << queued.size() << " tasks reported";
    EXPECT_TRUE(ordered) << "the queue kept the order the tasks were queued in";
    worker.SetActive(false);
    // Drains reports still pending after deactivation, so a task that ran twice would raise
    // done.size() above queued.size().
    worker.Ui().ProcessPending();
    EXPECT_EQ(done.size(), queued.size()) << "no task ran twice";
    EXPECT_EQ(std::count(done.begin(), done.end(), tkNoOp), count(tkNoOp));
    EXPECT_EQ(std::count(done.begin(), done.end(), tkRefreshDisks), count(tkRefreshDisks));
    EXPECT_EQ(std::count(done.begin(), done.end(), tkCancelBackups), count(tkCancelBackups));
    // Each refresh task asked for the disk list exactly once, because Changes prevents retries.
    EXPECT_EQ(Disks.Calls.load(), count(tkRefreshDisks));
}

TEST_F(WorkThreadTest, OwnsThePartitioningToolsWhenTheirServicesAreGiven)
{
    {
        TWorkThread worker(Services);
        // With no tool services given, the worker builds no partitioning tools.
        EXPECT_EQ(worker.Tools(), nullptr);
    }
    // The extractor always fails. The tools are still built, because only the presence of the
    // services is needed.
    struct TNoArchive : IArchiveExtractor {
        bool ExtractAll(const std::string&, const std::string&, const std::string&, std::string& error) override
        {
            error = "no archive";
            return false;
        }
    } archive;
    TFakeProcessLauncher launcher;
    TProcessRunner runner(launcher, Env);
    TFakeSystemInfo system;
    Services.Tools = {&runner, &Env, &system, &archive};
    TWorkThread worker(Services);
    ASSERT_NE(worker.Tools(), nullptr);
    // Tool paths are derived from Config.BinDir, e.g. BinDir + "fbinst.exe".
    EXPECT_EQ(worker.Tools()->Fbinst.ExePath, Config.BinDir + "fbinst.exe");
    EXPECT_EQ(worker.Tools()->PartAssist.Archive, Config.BinDir + "PACmd.7z");
}

TEST_F(WorkThreadTest, StopDuringTheRefreshDelayEndsTheTaskSilently)
{
    TWorkThread worker(Services);
    int refreshed = 0;
    worker.OnDisksRefreshed = [&](TTaskThread&, int) { ++refreshed; };
    worker.QueueRefreshDisks(false, true);
    worker.ServiceTasks(); // starts it; it now waits its second
    // A zero mask stops every kind, as StopTasks(0) emptying a mixed queue shows below.
    worker.StopTasks(0);
    EXPECT_TRUE(worker.QueuedKinds().empty()); // returned only after the thread ended, and freed it
    worker.Ui().ProcessPending();
    // Stopped during its delay, the task never reached the disk refresh.
    EXPECT_EQ(Disks.Calls, 0);
    EXPECT_EQ(refreshed, 0);
}

TEST_F(WorkThreadTest, StopTasksAlsoEndsTasksThatNeverStarted)
{
    TWorkThread worker(Services);
    worker.QueueRefreshDisks(true, false);
    worker.QueueSystemRestore("a.wim", 0, 0);
    // Only the unstarted restore matches the mask, so the refresh stays queued.
    worker.StopTasks(KindBit(tkNoOp));
    EXPECT_EQ(worker.QueuedKinds(), std::vector<TTaskKind>{tkRefreshDisks});
    worker.StopTasks(0);
    EXPECT_TRUE(worker.QueuedKinds().empty());
}

TEST_F(WorkThreadTest, StopTasksLeavesATaskThatIgnoresItsStopAfterTheGrace)
{
    // With Hang set, the disk call blocks until Disks.Release is set.
    Disks.Hang = true;
    TWorkThread worker(Services);
    worker.StopGraceMs = 300;
    int refreshed = 0;
    worker.OnDisksRefreshed = [&](TTaskThread&, int) { ++refreshed; };
    worker.QueueRefreshDisks(false, false);
    worker.ServiceTasks();
    // Waits until the task is inside the blocking call.
    ASSERT_TRUE(PumpUntil([&] { return Disks.Calls == 1; }));

    const auto start = std::chrono::steady_clock::now();
    worker.StopTasks(0);
    const auto waited = std::chrono::steady_clock::now() - start;
    // StopTasks waits out the whole 300 ms grace, with a 5 s upper bound, before giving up on the
    // stuck task.
    EXPECT_GE(waited, std::chrono::milliseconds(300));
    EXPECT_LT(waited, std::chrono::milliseconds(5000));
    EXPECT_TRUE(worker.QueuedKinds().empty());
    EXPECT_FALSE(worker.IsBusy());
    // The task has left the queue and the busy state but is counted as still running.
    EXPECT_EQ(worker.TasksLeftRunning(), 1u);

    // The stuck call returns: its task, still there, ends without a report,
    // and the worker frees it on its way out.
    Disks.Release.Set();
    // After release, the stuck call returns and the worker frees the task, bringing the count to
    // zero.
    ASSERT_TRUE(PumpUntil([&] { return worker.TasksLeftRunning() == 0; }));
    worker.Ui().ProcessPending();
    EXPECT_EQ(refreshed, 0);
}

TEST_F(WorkThreadTest, AWorkerThatGoesLeavesItsStuckTaskRunning)
{
    Disks.Hang = true;
    {
#if defined(__SANITIZE_ADDRESS__)
        // The stuck task is leaked on purpose.
        const __lsan::ScopedDisabler leaksAllowed;
#endif
        // Held in a unique_ptr, so destruction can be timed by reset().
        auto worker = std::make_unique<TWorkThread>(Services);
        worker->StopGraceMs = 300;
        worker->QueueRefreshDisks(false, false);
        worker->ServiceTasks();
        ASSERT_TRUE(PumpUntil([&] { return Disks.Calls == 1; }));
        const auto start = std::chrono::steady_clock::now();
        // Destruction waits only the grace period, not for the blocked call.
        worker.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5000))
            << "the worker waited for its stuck task";
    }
    // The stuck call returns on a thread whose task object is still there.
    Disks.Release.Set();
    // The released call finishes on a thread whose task object was never freed.
    ASSERT_TRUE(PumpUntil([&] { return Disks.Returned == 1; }));
}

TEST_F(WorkThreadTest, UnchangedDiskListEndsInRefreshedAfterThreeDelayedRetries)
{
    TWorkThread worker(Services);
    int refreshed = 0;
    worker.OnDisksRefreshed = [&](TTaskThread&, int) { ++refreshed; };
    // The disk list stays unchanged here, which yields four calls: the first refresh and three
    // delayed retries.
    worker.QueueRefreshDisks(true, false);
    worker.SetActive(true);
    // The 30 s limit covers the delays between retries.
    ASSERT_TRUE(PumpUntil([&] { return refreshed == 1; }, 30000));
    EXPECT_EQ(Disks.Calls, 4); // the first refresh and three retries
    worker.SetActive(false);

    // With a change reported, the next refresh completes after one call, taking Calls from 4 to 5.
    Disks.Changes = true;
    worker.QueueRefreshDisks(false, false);
    worker.SetActive(true);
    ASSERT_TRUE(PumpUntil([&] { return refreshed == 2; }));
    EXPECT_EQ(Disks.Calls, 5); // a change is reported at once
    worker.SetActive(false);
}

TEST_F(WorkThreadTest, SmoothingAdvancesOneUnitPerStepUpToOneBelowTheTarget)
{
    TWorkThread worker(Services);
    // The task is built directly, not queued. Its progress goes straight to the worker through
    // OnTaskProgress.
    TTaskThread task(worker, tkMakeBootDisk);
    task.OnTaskProgress = [&](TTaskThread& from, const TProgressInfo& info) { worker.ReportProgress(&from, info); };
    task.Progress.Kind = tkMakeBootDisk;
    std::vector<std::int64_t> shown;
    worker.OnProgress = [&](TWorkThread&, const TProgressInfo& info) { shown.push_back(info.Position); };

    const std::uint32_t stamp = Clock;
    // Start 10 and target 40 spread over 30000 ms means one unit per 1000 ms. At t = 15000 the
    // position is 10 + 15 = 25, and from t = 29000 it stays at 39, one below the target.
    task.ReportStage("正在写入", 10, 30000, 40);
    EXPECT_EQ(worker.ProgressSnapshot().Stamp, stamp);
    EXPECT_EQ(worker.ProgressSnapshot().Start, 10);
    // Steps of 100 ms up to 40000 ms, past the 30000 ms, so the cap at 39 is exercised.
    for (std::uint32_t t = 0; t <= 40000; t += 100) {
        Clock = stamp + t;
        worker.AdvanceProgress();
        const std::int64_t expected = std::min<std::int64_t>(10 + t / 1000, 39);
        ASSERT_EQ(worker.ProgressSnapshot().Position, expected) << "at " << t << " ms";
    }
    // The 401 advances produce only 29 callbacks, one per unit from 11 to 39. This shows
    // OnProgress fires when the position changes, not on every advance.
    EXPECT_EQ(shown.size(), 30u); // the report itself and 29 steps
    EXPECT_EQ(shown.back(), 39);
}

TEST_F(WorkThreadTest, EveryReportReplacesTheWholeRecordExceptStampAndStart)
{
    TWorkThread worker(Services);
    TTaskThread task(worker, tkRestoreSpace);
    TProgressInfo info;
    info.Kind = 5;
    info.Text = "第二步";
    info.Total = 777;
    info.Position = 20;
    info.Target = 60;
    // Stamp and Start from the report are ignored. Stamp becomes the current Clock (5555) and
    // Start becomes the reported Position (20).
    info.Stamp = 3;
    info.Start = 4;
    info.Duration = 1234;
    info.Context = 4;
    info.ResultList = {"x.wim"};
    Clock = 5555;
    worker.ReportProgress(&task, info);
    TProgressInfo got = worker.ProgressSnapshot();
    EXPECT_EQ(got.Kind, 5);
    EXPECT_EQ(got.Text, "第二步");
    EXPECT_EQ(got.Total, 777);
    EXPECT_EQ(got.Position, 20);
    EXPECT_EQ(got.Target, 60);
    EXPECT_EQ(got.Duration, 1234u);
    EXPECT_EQ(got.Context, 4);
    EXPECT_EQ(got.ResultList, std::vector<std::string>{"x.wim"});
    EXPECT_EQ(got.Stamp, 5555u);
    EXPECT_EQ(got.Start, 20);

    // Outside the kinds 2..6 nothing is smoothed.
    info.Kind = 11;
    // Kind 11 falls outside 2..6, so the later clock jump leaves the position at 20.
    worker.ReportProgress(&task, info);
    Clock = 50000;
    worker.AdvanceProgress();
    EXPECT_EQ(worker.ProgressSnapshot().Position, 20);
}

TEST_F(WorkThreadTest, ProgressReportsDoNotHangAUserInterfaceThatAsksIsBusy)
{
    TWorkThread worker(Services);
    TTaskThread task(worker, tkMakeBootDisk);
    // The UI callback itself calls IsBusy while another thread keeps reporting. This thread,
    // acting as the UI, alternates IsBusy with draining pending calls for at most 20 seconds.
    worker.OnProgress = [&](TWorkThread& w, const TProgressInfo&) { w.IsBusy(); };
    std::atomic<bool> finished{false};
    std::thread reporter([&] {
        TProgressInfo info;
        info.Kind = tkMakeBootDisk;
        for (int i = 0; i < 300; ++i) {
            info.Position = i % 100;
            worker.ReportProgress(&task, info);
        }
        finished = true;
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!finished && std::chrono::steady_clock::now() < end) {
        worker.IsBusy();
        worker.Ui().ProcessPending();
    }
    EXPECT_TRUE(finished);
    // Aborts instead of joining, since a stuck reporter would block join forever.
    if (!finished)
        std::abort(); // the reporter is stuck; joining would hang the suite
    reporter.join();
}

// One row of the status table: the config and network flags to set, and the expected status
// reports, queued kinds and whether a probe was made.
struct TStatusCase {
    const char* Name;
    bool OnlineEdition = false, ManifestStored = false, VersionChanged = false;
    bool System = false, List = false, ListConnected = false, Internet = false;
    std::vector<int> Statuses = {}; // OnStatusChanged after two evaluations a second apart
    std::vector<TTaskKind> Queued = {};
    bool Probed = false;
};

TEST_F(WorkThreadTest, ConnectivityDecidesTheStatusOnce)
{
    // A row names what holds; the fields it leaves out are false or empty.
    const TStatusCase cases[] = {
        {.Name = "full edition",
         .System = true,
         .List = true,
         .ListConnected = true,
         .Internet = true,
         .Statuses = {nsComplete}},
        {.Name = "offline", .OnlineEdition = true, .Statuses = {nsOfflineFilesOnly}},
        {.Name = "offline, manifest stored",
         .OnlineEdition = true,
         .ManifestStored = true,
         .Statuses = {nsOfflineLocal}},
        {.Name = "network list says internet",
         .OnlineEdition = true,
         .System = true,
         .List = true,
         .ListConnected = true,
         .Internet = true,
         .Statuses = {nsFetchingUpdate},
         .Queued = {tkUpdateProgram}},
        {.Name = "online after a version change",
         .OnlineEdition = true,
         .VersionChanged = true,
         .System = true,
         .List = true,
         .ListConnected = true,
         .Internet = true,
         .Statuses = {nsFetchingUpdate},
         .Queued = {tkDownloadComponents}},
        {.Name = "list not connected",
         .OnlineEdition = true,
         .System = true,
         .List = true,
         .Statuses = {nsOfflineFilesOnly}},
        {.Name = "connected, no list: probe",
         .OnlineEdition = true,
         .System = true,
         .Statuses = {nsChecking},
         .Probed = true},
    };
    for (const TStatusCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh fixture per row, so config, network, clock and checker state never carry over
        // between rows.
        TEngineFixture f;
        f.Config.OnlineEdition = c.OnlineEdition;
        f.Config.ManifestStored = c.ManifestStored;
        f.Config.VersionChanged = c.VersionChanged;
        f.Network.System = c.System;
        f.Network.List = c.List;
        f.Network.ListConnected = c.ListConnected;
        f.Network.Internet = c.Internet;
        TWorkThread worker(f.Services);
        std::vector<int> statuses;
        worker.OnStatusChanged = [&](TWorkThread&, int status) { statuses.push_back(status); };
        worker.EvaluateConnectivity();
        // The second evaluation comes a second later. A single expected status shows that the
        // status is not reported again.
        f.Clock += 1000;
        worker.EvaluateConnectivity();
        EXPECT_EQ(statuses, c.Statuses);
        EXPECT_EQ(worker.QueuedKinds(), c.Queued);
        // Only a connected system with no network list starts a probe.
        EXPECT_EQ(f.Checker.Urls.size(), c.Probed ? 1u : 0u);
    }
}

TEST_F(WorkThreadTest, ProbeVerdictGoesOnlineAndIsAskedAtMostOnceASecond)
{
    Network.System = true;
    TWorkThread worker(Services);
    // The fake updater sees the worker's flag. The check below records Agreed true, while the flag
    // ends false.
    Updater.AgreedFlag = &worker.DownloadAgreed;
    std::vector<int> statuses;
    worker.OnStatusChanged = [&](TWorkThread&, int status) { statuses.push_back(status); };
    worker.EvaluateConnectivity();
    // The first evaluation starts exactly one probe and reports nsChecking.
    ASSERT_EQ(Checker.Urls, std::vector<std::string>{"http://update.veltra.example:88/v1/ncsi.txt"});
    // A negative verdict leads to nsOfflineFilesOnly.
    Checker.Answer(false);
    // Within the same second, no new probe is started.
    worker.EvaluateConnectivity(); // within the second: nothing
    EXPECT_EQ(Checker.Urls.size(), 1u);
    Clock += 1000;
    worker.EvaluateConnectivity();
    ASSERT_EQ(Checker.Urls.size(), 2u);
    // The positive verdict arrives from another thread. Pumping on this thread carries it to the
    // status callback.
    std::thread checkerThread([&] { Checker.Answer(true); });
    ASSERT_TRUE(PumpUntil([&] { return statuses.size() == 3; }));
    checkerThread.join();
    EXPECT_EQ(statuses, (std::vector<int>{nsChecking, nsOfflineFilesOnly, nsFetchingUpdate}));
    EXPECT_EQ(worker.QueuedKinds(), std::vector<TTaskKind>{tkUpdateProgram});
    // Going online queues the update check and allows downloads.
    EXPECT_TRUE(worker.CanDownload());

    // The automatic update check ends the fetching state.
    worker.ServiceTasks();
    ASSERT_TRUE(PumpUntil([&] { return statuses.size() == 4; }));
    EXPECT_EQ(statuses.back(), nsOnline);
    ASSERT_EQ(Updater.Checks.size(), 1u);
    EXPECT_EQ(Updater.Checks[0].Mask, 0x03);
    EXPECT_TRUE(Updater.Checks[0].CheckOnly); // automatic: find out only
    EXPECT_TRUE(Updater.Checks[0].Agreed);
    // The agreement is consumed by the check.
    EXPECT_FALSE(worker.DownloadAgreed);
    worker.StopTasks(0);
}

TEST_F(WorkThreadTest, AFailureMessageSurvivesAnUpdateCheckThatRunsMeanwhile)
{
    // With the updater disabled, the download fails at its first check.
    Updater.IsEnabled = false; // the download fails at the gate
    TWorkThread worker(Services);
    std::vector<std::string> seen;
    worker.OnDownloadAllDone = [&](TWorkThread& w, int) { seen.push_back("download: " + w.LastError); };
    worker.OnStatusChanged = [&](TWorkThread& w, int) { seen.push_back("status: " + w.LastError); };
    worker.QueueDownloadComponents(false);
    // Queued after the download, so its status report follows the failure and must leave the
    // download's message intact.
    worker.QueueUpdateCheck(true); // starts after the failure was written
    worker.ServiceTasks();
    ASSERT_TRUE(PumpUntil([&] { return seen.size() == 2; }));
    EXPECT_NE(std::find(seen.begin(), seen.end(), std::string("download: 离线状态，仅文件备份还原可用")),
              seen.end());
    worker.StopTasks(0);
}

TEST_F(WorkThreadTest, CustomiseHidesTheWindowFirstAndReportsMissingDefaults)
{
    Updater.IsEnabled = Updater.Basic = Updater.Branch = true;
    struct TNoArchive : IArchiveExtractor {
        bool ExtractAll(const std::string&, const std::string&, const std::string&, std::string&) override
        {
            // The extractor fails without giving any reason.
            return false;
        }
    } archive;
    TFakeProcessLauncher launcher;
    TProcessRunner runner(launcher, Env);
    TFakeSystemInfo system;
    Services.Tools = {&runner, &Env, &system, &archive};
    const std::string tool = Config.BinDir + "Diy.exe";
    const struct {
        const char* label;
        bool toolVerified;
        std::string message; // the worker's LastError at completion
    } cases[] = {
        // The tool does not run, and that is all the user learns.
        {"changed tool", false, ""},
        // UD.7z is missing: the defaults cannot be extracted.
        {"no defaults", true, TCustomDiyClass::kDefaultsMissing},
    };
    for (const auto& c : cases) {
        Env.Put(tool, "the tool");
        // A verified tool keeps its real hash. The other case records a hash the file cannot
        // match.
        Config.SetFileHash(tool, c.toolVerified ? Config.FileHash(tool) : "0000");
        // A fresh worker per case, so LastError and callbacks start empty.
        TWorkThread worker(Services);
        ASSERT_NE(worker.CustomDiy(), nullptr);
        std::vector<std::string> seen;
        worker.OnHideMainWindow = [&](TWorkThread&, int) {
            // Records whether hiding happened on the user-interface thread.
            seen.push_back(Ui.IsUiThread() ? "hide on the window's thread" : "hide elsewhere");
        };
        worker.OnCustomiseDone = [&](TWorkThread& w, int) { seen.push_back("done: " + w.LastError); };
        worker.QueueCustomise();
        worker.ServiceTasks();
        ASSERT_TRUE(PumpUntil([&] { return seen.size() == 2; })) << c.label;
        // Hiding comes first, then completion with an empty LastError for a changed tool, or
        // kDefaultsMissing when the defaults cannot be extracted.
        EXPECT_EQ(seen, (std::vector<std::string>{"hide on the window's thread", "done: " + c.message})) << c.label;
        // Neither case launches a process.
        EXPECT_TRUE(launcher.Calls.empty()) << c.label;
        worker.StopTasks(0);
    }
}

} // namespace
