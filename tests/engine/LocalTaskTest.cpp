/*
 * Checks how the worker runs local-mode install and removal tasks through an ILocalMode fake, and
 * how the first disk refresh sets the local PE installed flag. The fake records each request under
 * its lock and copies its Message into the task's LastError, which the worker's done callbacks
 * read back. Each test plugs the fake into Services before it builds a TWorkThread. It then queues
 * work, calls SetActive(true), pumps until the callbacks have fired, and calls SetActive(false)
 * before it looks at what the fake recorded.
 */
#include "engine/EngineFakes.h"
#include "engine/TaskThread.h"
#include "engine/WorkThread.h"
#include "imaging/LocalPEManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace {

// Local mode as the worker sees it: what it was asked, and the state it reports.
class TFakeLocalMode : public ILocalMode {
public:
    // Reports one "installing" stage, so the test can see which context the worker's OnProgress
    // carries for an install. Remove reports no stage, which is why only the install's context 2
    // is expected.
    void Install(TTaskThread& task, const TLocalInstallRequest& request) override
    {
        std::lock_guard hold(lock);
        Installs.push_back(request);
        task.ReportStage("installing", 0, 1000, 50);
        task.LastError = Message;
    }
    void Remove(TTaskThread& task, const TLocalRemoveRequest& request) override
    {
        std::lock_guard hold(lock);
        Removals.push_back(request);
        task.LastError = Message;
    }
    // StateAsked counts every call, so the later-refresh case can prove that BootState was never
    // consulted. The test thread reads and resets the counter through an atomic.
    TLocalBootState BootState() override
    {
        ++StateAsked;
        return State;
    }
    bool MbrInstalled() override { return Mbr; }

    // Guards only Installs and Removals. BootState and MbrInstalled read their fields without it.
    std::mutex lock;
    std::vector<TLocalInstallRequest> Installs;
    std::vector<TLocalRemoveRequest> Removals;
    std::string Message;
    // The defaults describe a system where local mode is absent and there is no MBR entry.
    TLocalBootState State = lbsAbsent;
    bool Mbr = false;
    std::atomic<int> StateAsked{0};
};

class LocalTaskTest : public ::testing::Test, public TEngineFixture {
protected:
    LocalTaskTest() { Services.LocalMode = &Local; }
    TFakeLocalMode Local;
};

TEST_F(LocalTaskTest, InstallAndRemovalRunWithTheirRequestsAndReportToTheirOrigin)
{
    TWorkThread worker(Services);
    std::vector<std::pair<std::string, int>> done;
    std::vector<int> progressContexts;
    // The install callback receives the worker and the removal callback receives a task, yet both
    // read the worker's LastError. The task's error must therefore be on the worker by the time
    // either callback runs.
    worker.OnLocalInstallDone = [&](TWorkThread& w, int context) {
        done.emplace_back("install:" + w.LastError, context);
    };
    worker.OnLocalRemoveDone = [&](TTaskThread&, int context) {
        done.emplace_back("remove:" + worker.LastError, context);
    };
    worker.OnProgress = [&](TWorkThread&, const TProgressInfo& info) {
        if (info.Text == "installing")
            progressContexts.push_back(info.Context);
    };
    TLocalInstallRequest install;
    install.Partition = std::make_shared<TPartitionInfo>();
    install.Partition->Letter = "D:";
    install.MenuTitle = "title";
    install.Origin = 2;
    TLocalRemoveRequest remove;
    remove.Origin = 4;
    remove.FullRemoval = true;
    // Both tasks end with "failed". Each done entry then shows which Origin came back as its
    // context: 2 for the install and 4 for the removal.
    Local.Message = "failed";
    worker.QueueLocalInstall(install);
    worker.QueueLocalRemove(remove);
    // While the worker is inactive, queueing only stores the tasks in the order they were queued.
    // They run after SetActive(true).
    EXPECT_EQ(worker.QueuedKinds(), (std::vector<TTaskKind>{tkInstallLocal, tkRemoveLocal}));
    worker.SetActive(true);
    ASSERT_TRUE(PumpUntil([&] { return done.size() == 2; }));
    worker.SetActive(false);

    EXPECT_EQ(done, (std::vector<std::pair<std::string, int>>{{"install:failed", 2}, {"remove:failed", 4}}));
    EXPECT_EQ(progressContexts, std::vector<int>{2});
    ASSERT_EQ(Local.Installs.size(), 1u);
    EXPECT_EQ(Local.Installs[0].Partition->Letter, "D:");
    EXPECT_EQ(Local.Installs[0].MenuTitle, "title");
    ASSERT_EQ(Local.Removals.size(), 1u);
    EXPECT_TRUE(Local.Removals[0].FullRemoval);
}

// With Basic and Branch false the components are incomplete. The install stops at the component
// gate before Install is ever called, and its error is the incomplete-components text. The removal
// is not gated, so it runs and ends with an empty error.
TEST_F(LocalTaskTest, TheInstallPassesTheComponentGateTheRemovalDoesNot)
{
    Updater.Basic = Updater.Branch = false;
    TWorkThread worker(Services);
    std::vector<std::string> done;
    worker.OnLocalInstallDone = [&](TWorkThread& w, int) { done.push_back("install:" + w.LastError); };
    worker.OnLocalRemoveDone = [&](TTaskThread&, int) { done.push_back("remove:" + worker.LastError); };
    worker.QueueLocalInstall(TLocalInstallRequest{});
    worker.QueueLocalRemove(TLocalRemoveRequest{});
    worker.SetActive(true);
    ASSERT_TRUE(PumpUntil([&] { return done.size() == 2; }));
    worker.SetActive(false);
    EXPECT_TRUE(Local.Installs.empty());
    ASSERT_EQ(Local.Removals.size(), 1u);
    EXPECT_NE(done[0].find("程序组件不完整"), std::string::npos) << done[0];
    EXPECT_EQ(done[1], "remove:");
}

// Without a LocalMode service, both queue calls add nothing and InstallPEToSystemDrive returns
// false.
TEST_F(LocalTaskTest, WithoutLocalModeNothingIsQueued)
{
    Services.LocalMode = nullptr;
    TWorkThread worker(Services);
    worker.QueueLocalInstall(TLocalInstallRequest{});
    worker.QueueLocalRemove(TLocalRemoveRequest{});
    EXPECT_FALSE(worker.InstallPEToSystemDrive(2));
    EXPECT_TRUE(worker.QueuedKinds().empty());
}

// Each case uses a fresh flag manager and worker and runs one first refresh, with true as the
// first argument. The flag ends set when it was already set, when the state is lbsPresent, or when
// Mbr is true. For example, lbsDefault with Mbr set gives true, while lbsDefault without Mbr stays
// false.
TEST_F(LocalTaskTest, TheFirstRefreshMarksLocalModeInstalledWhenItIsThePlainEntryOrTheMbr)
{
    struct TCase {
        TLocalBootState State;
        bool Mbr;
        bool Before;
        bool After;
    };
    const TCase cases[] = {
        {lbsAbsent, false, false, false}, {lbsPresent, false, false, true}, {lbsDefault, false, false, false},
        {lbsAbsent, true, false, true},   {lbsDefault, true, false, true},  {lbsAbsent, false, true, true},
    };
    for (const TCase& c : cases) {
        TLocalPEManagerClass flags(Config, [] { return false; });
        flags.SetInstalled(c.Before);
        Services.LocalPE = &flags;
        Local.State = c.State;
        Local.Mbr = c.Mbr;
        TWorkThread worker(Services);
        int refreshed = 0;
        worker.OnDisksRefreshed = [&](TTaskThread&, int) { ++refreshed; };
        Disks.Changes = true;
        // Disks.Changes stays true for the rest of the test, including the later-refresh part
        // below.
        worker.QueueRefreshDisks(true, false);
        worker.SetActive(true);
        ASSERT_TRUE(PumpUntil([&] { return refreshed == 1; }));
        worker.SetActive(false);
        EXPECT_EQ(flags.IsInstalled(), c.After) << int(c.State) << " " << c.Mbr << " " << c.Before;
    }

    // Later refreshes leave the flag and the state alone.
    TLocalPEManagerClass flags(Config, [] { return false; });
    flags.SetInstalled(false);
    Services.LocalPE = &flags;
    Local.State = lbsPresent;
    // The loop above already called BootState, so the counter is zeroed before the non-first
    // refresh.
    Local.StateAsked = 0;
    TWorkThread worker(Services);
    int refreshed = 0;
    worker.OnDisksRefreshed = [&](TTaskThread&, int) { ++refreshed; };
    worker.QueueRefreshDisks(false, false);
    worker.SetActive(true);
    ASSERT_TRUE(PumpUntil([&] { return refreshed == 1; }));
    worker.SetActive(false);
    EXPECT_FALSE(flags.IsInstalled());
    EXPECT_EQ(Local.StateAsked, 0);
}

} // namespace
