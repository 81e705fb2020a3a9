#include "engine/WorkThread.h"

#include "engine/EngineFakes.h"
#include "platform/Power.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

// Records each request and the thread that made it.
class TFakePower : public IPower {
public:
    bool KeepSystemAwake(bool value) override
    {
        std::lock_guard hold(mutex_);
        calls_.push_back(value);
        threads_.insert(std::this_thread::get_id());
        return true;
    }
    std::vector<bool> Calls()
    {
        std::lock_guard hold(mutex_);
        return calls_;
    }
    std::set<std::thread::id> Threads()
    {
        std::lock_guard hold(mutex_);
        return threads_;
    }

private:
    std::mutex mutex_;
    std::vector<bool> calls_;
    std::set<std::thread::id> threads_;
};

class KeepAwakeTest : public ::testing::Test, public TEngineFixture {
protected:
    KeepAwakeTest() { Services.Power = &Power; }

    // Both requests come from the one thread that lives as long as the request
    // (the worker's loop), never from this one or a task's.
    void ExpectOneLoopThread()
    {
        const std::set<std::thread::id> threads = Power.Threads();
        EXPECT_EQ(threads.size(), 1u);
        EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
    }

    TFakePower Power;
};

TEST_F(KeepAwakeTest, HeldWhileAWritingTaskRunsButNotForARefresh)
{
    TWorkThread worker(Services);
    bool refreshed = false;
    worker.OnDisksRefreshed = [&](TTaskThread&, int) { refreshed = true; };
    Disks.Changes = true;
    Disks.Hang = true;
    worker.SetActive(true);

    worker.QueueRefreshDisks(false, false);
    ASSERT_TRUE(PumpUntil([&] { return Disks.Calls == 1; }));
    PumpUntil([] { return false; }, 50); // several passes of the loop while the refresh runs
    Disks.Release.Set();
    ASSERT_TRUE(PumpUntil([&] { return refreshed && worker.QueuedKinds().empty(); }));
    EXPECT_TRUE(Power.Calls().empty()) << "a refresh writes nothing";

    // The program update (kind 8) waits for the updater's lock, held here.
    Updater.Lock();
    worker.QueueUpdateCheck(false);
    ASSERT_TRUE(PumpUntil([&] { return Power.Calls() == std::vector<bool>{true}; }));
    PumpUntil([] { return false; }, 50);
    EXPECT_EQ(Power.Calls(), std::vector<bool>{true}) << "asked once, not on every pass";
    Updater.Unlock();
    ASSERT_TRUE(PumpUntil([&] {
        return Power.Calls() == std::vector<bool>{true, false};
    })) << "released when the task ended";
    EXPECT_TRUE(worker.QueuedKinds().empty());
    worker.SetActive(false);
    EXPECT_EQ(Power.Calls(), (std::vector<bool>{true, false}));
    ExpectOneLoopThread();
}

TEST_F(KeepAwakeTest, ReleasedWhenTheWorkerStopsDuringAWritingTask)
{
    TWorkThread worker(Services);
    worker.StopGraceMs = 50;
    Updater.Lock();
    worker.SetActive(true);
    worker.QueueUpdateCheck(false);
    ASSERT_TRUE(PumpUntil([&] { return Power.Calls() == std::vector<bool>{true}; }));

    // The task cannot end while the lock is held here: the stop leaves it running.
    worker.SetActive(false);
    EXPECT_EQ(Power.Calls(), (std::vector<bool>{true, false}));
    ExpectOneLoopThread();
    Updater.Unlock();
    ASSERT_TRUE(PumpUntil([&] { return worker.TasksLeftRunning() == 0; }));
}

} // namespace
