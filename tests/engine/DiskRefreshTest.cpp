/*
 * Tests the worker thread against the real disk layer, a TDiskScene built over a virtual stick.
 * Refreshes, the boot-disk mark, device notices and disk waits all run against a saved state that
 * the test edits with Stick.Save or Stick.Update. The fixture keeps TEngineFixture's faked
 * services but swaps the faked disk refresh for the scene's disk list. Worker callbacks to the
 * user-interface side run only while PumpUntil pumps, so most waits go through it; the disk-wait
 * tests instead use extra threads to change the stick during a blocking call.
 */
#include "disk/DiskScene.h"
#include "engine/DiskToolSlots.h"
#include "engine/EngineFakes.h"
#include "engine/TaskThread.h"
#include "engine/WorkThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace {

// The worker with the real disk layer over a virtual stick.
class DiskRefreshTest : public ::testing::Test, public TEngineFixture {
protected:
    DiskRefreshTest()
    {
        // Clears the faked refresh and hands the worker the scene's disk list, so every refresh
        // reads the virtual stick.
        Services.Disks = nullptr;
        Services.DiskManager = &Scene.Disks;
    }

    // Drops the last disk of the machine-with-stick scene; the first test expects exactly one disk
    // to remain.
    static TStickState MachineOnly()
    {
        TStickState state = MachineWithStick();
        state.Disks.pop_back();
        return state;
    }

    TDiskScene Scene;
};

TEST_F(DiskRefreshTest, PluggingAStickRefreshesAfterADelayAndReportsOnce)
{
    Scene.Build(MachineOnly());
    TWorkThread worker(Services);
    int refreshed = 0;
    worker.OnDisksRefreshed = [&](TTaskThread&, int) { ++refreshed; };
    worker.QueueRefreshDisks(true, false);
    worker.SetActive(true);
    ASSERT_TRUE(PumpUntil([&] { return refreshed == 1; }));
    EXPECT_EQ(Scene.Disks.Count(), 1u);

    // Saving the state that has the stick stands for plugging it in; the list changes only at the
    // next refresh.
    Scene.Stick.Save(MachineWithStick());
    const auto plugged = std::chrono::steady_clock::now();
    // The refresh that follows is expected to come no sooner than 1000 ms after this notice.
    worker.DeviceArrived();
    ASSERT_TRUE(PumpUntil([&] { return refreshed == 2; }));
    EXPECT_GE(std::chrono::steady_clock::now() - plugged, std::chrono::milliseconds(1000));
    EXPECT_EQ(Scene.Disks.Count(), 2u);
    EXPECT_EQ(Scene.Partitions.Count(1), 2u) << "the new list's partitions are read";
    // The change was seen at once, so nothing is retried.
    PumpUntil([] { return false; }, 1500);
    EXPECT_EQ(refreshed, 2);
    EXPECT_TRUE(worker.QueuedKinds().empty());
    worker.SetActive(false);
}

TEST_F(DiskRefreshTest, TheBootDiskMarkOutlivesTheRefreshTask)
{
    TStickState state = MachineOnly();
    // A fixed disk numbered 2 with 256 << 30 bytes, which is 256 GiB.
    TStickDisk second = TVirtualStick::FixedDisk(2, 256ull << 30, 1);
    // A single GPT system partition, 100 MiB long, starting at 1 MiB.
    TVirtualStick::AddGpt(state, second, MiB, 100 * MiB, kGptEsp, "FAT32", "");
    state.Disks.push_back(second);
    Scene.Build(state);
    Scene.ReadAll();
    // The BCD adapter is built from these tools, and the assert below checks that it exists.
    Services.Tools = {&Scene.Runner, &Env, &Scene.System, nullptr, &Scene.Io, nullptr, nullptr, &Scene.Disks};
    TWorkThread worker(Services);
    ASSERT_NE(worker.BcdEdit(), nullptr);
    // What the BCD adapter does once it found the boot manager on disk 2.
    Scene.Disks.SetBootDisk(2, kStyleGpt);
    ASSERT_EQ(Scene.Disks.SystemPartitionDisk(), 2u);

    int refreshed = 0;
    worker.OnDisksRefreshed = [&](TTaskThread&, int) { ++refreshed; };
    // The stick is added after the mark was set, so the refresh grows the list from 2 disks to 3.
    Scene.Stick.Update([](TStickState& s) {
        s.Disks.push_back(TVirtualStick::Stick(1, kTwoGbStick));
        return true;
    });
    worker.QueueRefreshDisks(false, false);
    worker.SetActive(true);
    ASSERT_TRUE(PumpUntil([&] { return refreshed == 1; }));
    worker.SetActive(false);
    EXPECT_EQ(Scene.Disks.Count(), 3u);
    // The mark set before the refresh must still be on disk 2's entry afterwards.
    EXPECT_TRUE(Scene.Disks.Items(2)->SystemDisk);
    EXPECT_EQ(Scene.Disks.SystemPartitionDisk(), 2u) << "the first pass still finds the marked disk";
}

TEST_F(DiskRefreshTest, DeviceNoticesQueueNothingWhileADiskTaskRuns)
{
    Scene.Build(MachineWithStick());
    TWorkThread worker(Services);
    worker.QueueSystemRestore("a.wim", 1, 1);
    // The restore starts here, but it cannot finish until this thread pumps, so the worker stays
    // busy for both notices.
    worker.ServiceTasks(); // started; its completion waits for this thread
    ASSERT_TRUE(worker.IsBusy());
    worker.DeviceArrived();
    worker.DeviceRemoved();
    // Both notices arrive while busy and add nothing; only the tkNoOp entry is queued.
    EXPECT_EQ(worker.QueuedKinds(), std::vector<TTaskKind>{tkNoOp});

    ASSERT_TRUE(PumpUntil([&] { return !worker.IsBusy(); }));
    // Once the worker is idle, a removal notice does queue a refresh at the end.
    worker.DeviceRemoved();
    EXPECT_EQ(worker.QueuedKinds().back(), tkRefreshDisks);
    worker.StopTasks(0);
}

TEST_F(DiskRefreshTest, WaitDiskReadyWaitsForTheDiskToBeFreeAndToAnswer)
{
    Scene.Build(MachineWithStick());
    Scene.Disks.Refresh();
    TWorkThread worker(Services);
    TTaskThread task(worker, tkNoOp);
    const TDiskInfo stick = *Scene.Disks.Items(1);
    // With Disk unset, the wait fails at once.
    EXPECT_FALSE(task.WaitDiskReady()) << "a task without a disk";
    task.Disk = &stick;
    EXPECT_TRUE(task.WaitDiskReady());

    // Held by another program for a while, then slow to answer twice.
    Scene.Stick.Update([](TStickState& s) {
        // Disks[1] is the stick in this scene: it is held, and its next two geometry calls fail.
        s.Disks[1].InUse = true;
        s.Faults["geometry"] = 2;
        return true;
    });
    // Releases the hold after 300 ms from another thread, so WaitDiskReady must keep polling until
    // then.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Scene.Stick.Update([](TStickState& s) {
            s.Disks[1].InUse = false;
            return true;
        });
    });
    // The wait has to outlast both the hold and the two failing geometry calls.
    EXPECT_TRUE(task.WaitDiskReady());
    release.join();
    // Both failures were used up, so the fault's key is gone from the saved state.
    EXPECT_EQ(Scene.Stick.Load().Faults.count("geometry"), 0u);

    // A disk that stays held ends the wait only with the task's stop.
    Scene.Stick.Update([](TStickState& s) {
        s.Disks[1].InUse = true;
        return true;
    });
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Stopping the task from another thread is the only thing that ends this wait.
        task.Stop();
    });
    EXPECT_FALSE(task.WaitDiskReady());
    stopper.join();
}

TEST_F(DiskRefreshTest, ToolSlotsAnswerFalseOnceTheWorkerThatOwnsTheToolsIsGone)
{
    Scene.Build(MachineWithStick());
    Scene.ReadAll();
    Services.Tools = {&Scene.Runner, &Env, &Scene.System, nullptr, &Scene.Io};
    auto worker = std::make_unique<TWorkThread>(Services);
    ASSERT_NE(worker->Tools(), nullptr);
    // Points the disk layer's operation slots at the worker's tools.
    ConnectDiskTools(Scene.Disks, Scene.Partitions, *worker->Tools());
    // While the worker lives the slots reach its tools (fbinst is no known component here).
    std::uint64_t bytes = 0;
    // The call fails, but the tool's LastError shows the slot did reach it.
    EXPECT_FALSE(Scene.Disks.BootAreaSize(1, bytes));
    EXPECT_EQ(worker->Tools()->Fbinst.LastError, "File verify error");

    // The disk layer outlives the worker.
    worker.reset();
    // With the worker destroyed, every slot must answer false and must not reach the freed tools.
    const TDiskOperations& slots = Scene.Disks.Operations;
    EXPECT_FALSE(slots.InitialiseDisk(1));
    EXPECT_FALSE(slots.CreateBootArea(1, false, true, false, 0));
    EXPECT_FALSE(slots.BootAreaSize(1, bytes));
    EXPECT_FALSE(slots.AddFile(1, "C:\\PE.wim", true, "PE.wim"));
    EXPECT_FALSE(slots.AddMenu(1, "C:\\menu"));
    EXPECT_FALSE(slots.ClearBootArea(1));
    EXPECT_FALSE(slots.CreateEfiPartition(1));
    EXPECT_FALSE(slots.ResizePartition(1, 0, "right", -200));
    EXPECT_FALSE(slots.DeletePartition(1, 1));
    EXPECT_FALSE(slots.ClearPartition(1, -1));
    EXPECT_FALSE(slots.CopyToPartition(1, -1, 1000, "", "C:\\x"));
    EXPECT_FALSE(slots.FormatPartition(1, 0, fstFAT32, "DATA"));
    // The disk list's own methods go through the same slots, so they fail the same way.
    EXPECT_FALSE(Scene.Disks.InitialiseDisk(1));
    EXPECT_FALSE(Scene.Disks.BootAreaSize(1, bytes));
}

TEST_F(DiskRefreshTest, WaitDiskReadyEndsWhenTheHeldDiskIsPulledOut)
{
    Scene.Build(MachineWithStick());
    Scene.Disks.Refresh();
    TWorkThread worker(Services);
    TTaskThread task(worker, tkNoOp);
    const TDiskInfo stick = *Scene.Disks.Items(1);
    task.Disk = &stick;
    Scene.Stick.Update([](TStickState& s) {
        s.Disks[1].InUse = true;
        return true;
    });
    // Runs the wait on its own thread so the test can change the stick while it blocks.
    auto wait = std::async(std::launch::async, [&] { return task.WaitDiskReady(); });
    // Held: the wait goes on.
    EXPECT_EQ(wait.wait_for(std::chrono::milliseconds(400)), std::future_status::timeout);
    // Pulled out; the list, not refreshed meanwhile, still names it.
    Scene.Stick.Update([](TStickState& s) {
        // Removes the stick from the saved state while the unrefreshed list still names disk 1.
        s.Disks.pop_back();
        return true;
    });
    ASSERT_TRUE(Scene.Disks.Known(1));
    const bool ended = wait.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    if (!ended)
        task.Stop(); // so that a failing wait does not hang the test
    EXPECT_TRUE(ended) << "the wait outlived the disk";
    EXPECT_FALSE(wait.get());
    // The wait ended because the disk left, not because the task was stopped.
    EXPECT_FALSE(task.Terminated());
}

} // namespace
