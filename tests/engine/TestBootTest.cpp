// Kind 7 through the worker: the test boot's emulator on fakes.
#include "core/ProcessRunner.h"
#include "disk/DiskManager.h"
#include "engine/EngineFakes.h"
#include "engine/TaskThread.h"
#include "platform/ArchiveExtractor.h"
#include "support/FakeProcessLauncher.h"
#include "support/FakeProgramStarter.h"
#include "support/FakeSystem.h"
#include "tools/OscdimgClass.h"
#include "tools/QemuClass.h"

#include <gtest/gtest.h>

namespace {

// Writes the emulator where it is extracted.
class TEmulatorArchive : public IArchiveExtractor {
public:
    // Keeps a reference to the fixture's environment, so the fixture must outlive this extractor.
    explicit TEmulatorArchive(TFakeAppEnvironment& env) : env_(env) {}
    bool ExtractAll(const std::string&, const std::string& folder, const std::string&, std::string&) override
    {
        // Ignores the archive and its other arguments and always succeeds, so the emulator file
        // appears in whatever folder the adapter extracts into.
        env_.Put(folder + "myqemu.exe", "emulator");
        return true;
    }

private:
    TFakeAppEnvironment& env_;
};

class TestBoot : public ::testing::Test, public TEngineFixture {
protected:
    TestBoot()
    {
        // The archive is present and its hash is recorded, so the first boot passes verification.
        // The first test later damages the archive to force a failure.
        Env.Put(Config.BinDir + "Qemu.7z", "archive");
        Config.RecordFileHash(Config.BinDir + "Qemu.7z");
        // With the tool services and Programs both set, the worker builds its emulator adapter.
        // The last test shows that a null Programs leaves Qemu() null.
        Services.Tools = {&runner, &Env, &system, &archive};
        Services.Programs = &starter;
        // 4 << 30 = 4294967296 bytes, which is 4 GiB.
        Services.AvailableMemory = [] { return std::uint64_t{4} << 30; };
        // Disk number 3 is the number the expected command line is built from.
        disk.Number = 3;
    }

    // Queues a test boot of the disk and waits for its completion.
    bool RunTestBoot(TWorkThread& worker, std::uint8_t firmware)
    {
        // Counts relative to the current value, so the helper can run several boots within one
        // test.
        const int before = done;
        worker.QueueTestBoot(&disk, firmware);
        return PumpUntil([&] { return done == before + 1; });
    }

    TFakeProcessLauncher launcher;
    // The runner is declared after launcher, so launcher is constructed first and can be passed in
    // here.
    TProcessRunner runner{launcher, Env};
    TFakeSystemInfo system;
    TEmulatorArchive archive{Env};
    TFakeProgramStarter starter;
    TDiskInfo disk;
    int done = 0;
    // Holds the worker's LastError as it stood when the completion callback ran.
    std::string outcome;
};

TEST_F(TestBoot, ClosingTheEmulatorCompletesTheTaskWithAnEmptyMessage)
{
    TWorkThread worker(Services);
    ASSERT_NE(worker.Qemu(), nullptr);
    ASSERT_NE(worker.Oscdimg(), nullptr);
    worker.OnTestBootDone = [&](TTaskThread& task, int) {
        EXPECT_EQ(task.Kind, tkTestBoot);
        outcome = worker.LastError;
        ++done;
    };
    worker.SetActive(true);
    // The fake program closes on its own after a few polls, so the task ends because the emulator
    // exited, not because it was stopped.
    starter.Program().CloseAtPoll = 4;
    ASSERT_TRUE(RunTestBoot(worker, bmUEFI32));
    EXPECT_EQ(outcome, "");
    ASSERT_EQ(starter.CommandLines.size(), 1u);
    // The launch must use the adapter's own command line for disk 3 with the 32-bit UEFI firmware.
    EXPECT_EQ(starter.CommandLines[0], worker.Qemu()->CommandLine(3, bmUEFI32));
    EXPECT_NE(starter.CommandLines[0].find("-bios efi32.bin"), std::string::npos);

    // The adapter's failure is the task's outcome.
    Env.Put(Config.BinDir + "Qemu.7z", "damaged");
    // Both the archive and the extracted executable are altered, so neither can verify. The task
    // fails before it launches anything, which is why the launch count stays at 1.
    Env.Put(worker.Qemu()->ExePath, "changed");
    ASSERT_TRUE(RunTestBoot(worker, bmBIOS));
    EXPECT_EQ(outcome, "File verify error");
    EXPECT_EQ(starter.CommandLines.size(), 1u);
    worker.SetActive(false);
}

TEST_F(TestBoot, StoppingTheTaskTerminatesTheEmulatorWithoutCompletion)
{
    TWorkThread worker(Services);
    worker.OnTestBootDone = [&](TTaskThread&, int) { ++done; };
    worker.QueueTestBoot(&disk, bmBIOS);
    worker.ServiceTasks();
    // Waits until the emulator is running and has been polled more than twice, so the stop lands
    // mid-run.
    ASSERT_TRUE(PumpUntil([&] { return starter.Started() && starter.Program().Polls > 2; }));
    EXPECT_TRUE(worker.IsBusy());
    worker.StopTasks(KindBit(tkTestBoot));
    EXPECT_TRUE(starter.Program().Terminated);
    EXPECT_TRUE(worker.QueuedKinds().empty());
    // Drains pending UI calls, so a stray completion would show up in done.
    worker.Ui().ProcessPending();
    EXPECT_EQ(done, 0);
}

TEST_F(TestBoot, NotQueuedWithoutTheEmulatorsServices)
{
    // Without Programs, no emulator adapter is built and QueueTestBoot queues nothing.
    Services.Programs = nullptr;
    TWorkThread worker(Services);
    EXPECT_EQ(worker.Qemu(), nullptr);
    worker.QueueTestBoot(&disk, bmBIOS);
    EXPECT_TRUE(worker.QueuedKinds().empty());
}

} // namespace
