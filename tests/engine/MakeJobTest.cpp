// Kinds 3 and 4 through the worker: the attempts of a job and their completion.
#include "disk/DiskManager.h"
#include "engine/EngineFakes.h"
#include "engine/TaskThread.h"
#include "engine/WorkThread.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace {

// Fails the first attempts it is told to and chains them with settings of its own.
class TFakeMaker : public IStickMaker {
public:
    // Records the task's kind, its settings, its job code and its file system. An attempt fails
    // while the count of attempts is at most FailFirst. With FailFirst 2, attempts 1 and 2 fail
    // with "attempt 1" and "attempt 2", and attempt 3 succeeds with an empty error.
    void Run(TTaskThread& task) override
    {
        std::lock_guard hold(mutex_);
        Seen.push_back(task.Kind);
        Attempts.push_back({task.UsbMode, task.Scheme, task.Efi, task.VerifyFailed, task.UserRetry,
                            task.RetryCount, task.SameRepeats, task.ModeRepeats});
        Codes.push_back(task.JobCode);
        FileSystems.push_back(task.FileSystem);
        const bool fail = Attempts.size() <= FailFirst;
        task.Failed = fail;
        task.LastError = fail ? "attempt " + std::to_string(Attempts.size()) : "";
    }
    void ConfirmUpgrade(TTaskThread& task) override { Record(task); }
    bool RestoreSpace(TTaskThread& task) override
    {
        Record(task);
        return true;
    }
    // ConfirmUpgrade and RestoreSpace record only the kind. This means Seen lists every call into
    // the fake, not just calls to Run.
    void Record(TTaskThread& task)
    {
        std::lock_guard hold(mutex_);
        Seen.push_back(task.Kind);
    }
    // A success ends the job by returning false. After a failure, next is reset and given Efi on,
    // Scheme and RetryCount one above the ended attempt's RetryCount, and ModeRepeats 1. Starting
    // from RetryCount 0, attempt i therefore carries Scheme i and RetryCount i.
    bool NextAttempt(const TTaskThread& ended, TMakeSettings& next) override
    {
        if (!ended.Failed)
            return false;
        next = {};
        next.Scheme = static_cast<std::uint8_t>(ended.RetryCount + 1);
        next.Efi = true;
        next.RetryCount = static_cast<std::uint8_t>(ended.RetryCount + 1);
        next.ModeRepeats = 1;
        return true;
    }

    std::mutex mutex_;
    std::vector<TTaskKind> Seen;
    std::vector<TMakeSettings> Attempts;
    std::vector<std::string> Codes;
    std::vector<std::uint8_t> FileSystems;
    // The number of leading attempts that fail. At 0 the first attempt succeeds.
    std::size_t FailFirst = 0;
};

class MakeJobTest : public ::testing::Test, public TEngineFixture {
protected:
    MakeJobTest() { Services.Maker = &Maker; }

    TFakeMaker Maker;
    TDiskInfo Disk;
};

} // namespace

// The first attempt uses the caller's settings, UsbMode 1 and Efi off. The two failures are never
// reported, and OnMakeDone fires once, with the empty error of the third attempt. Afterwards the
// progress position is 0.
TEST_F(MakeJobTest, FailedAttemptsAreRetriedSilentlyUntilTheMakerEndsTheJob)
{
    TWorkThread worker(Services);
    int done = 0;
    std::string outcome;
    worker.OnMakeDone = [&](TTaskThread&) {
        ++done;
        outcome = worker.LastError;
    };
    worker.SetActive(true);
    Maker.FailFirst = 2;
    TMakeSettings first;
    first.UsbMode = 1;
    first.Efi = false;
    // "job7" and 2 are the job code and the file system that every attempt is expected to carry.
    worker.QueueMakeBootDisk(&Disk, first, "job7", 2);
    ASSERT_TRUE(PumpUntil([&] { return done == 1; }));
    EXPECT_EQ(outcome, "");
    ASSERT_EQ(Maker.Attempts.size(), 3u);
    EXPECT_EQ(Maker.Attempts[0].UsbMode, 1);
    EXPECT_FALSE(Maker.Attempts[0].Efi);
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(Maker.Attempts[i].Scheme, i);
        EXPECT_TRUE(Maker.Attempts[i].Efi);
        EXPECT_EQ(Maker.Attempts[i].RetryCount, i);
        EXPECT_EQ(Maker.Attempts[i].ModeRepeats, 1);
    }
    // The job's disk, file system and code go with every attempt.
    EXPECT_EQ(Maker.Codes, (std::vector<std::string>{"job7", "job7", "job7"}));
    EXPECT_EQ(Maker.FileSystems, (std::vector<std::uint8_t>{2, 2, 2}));
    EXPECT_EQ(worker.ProgressSnapshot().Position, 0);
}

// With one failure, the upgrade write reports "attempt 1" straight to OnUpgradeWriteDone. Seen
// holds a single upgrade entry, so Run was called once and neither ConfirmUpgrade nor RestoreSpace
// was called.
TEST_F(MakeJobTest, AnUpgradeWriteIsNeverRetried)
{
    TWorkThread worker(Services);
    int done = 0;
    std::string outcome;
    worker.OnUpgradeWriteDone = [&](TTaskThread& task) {
        EXPECT_EQ(task.Kind, tkUpgradeBootDisk);
        EXPECT_TRUE(task.Efi);
        EXPECT_EQ(task.JobCode, "up1");
        ++done;
        outcome = worker.LastError;
    };
    worker.SetActive(true);
    Maker.FailFirst = 1;
    worker.QueueUpgradeWrite(&Disk, true, "up1");
    ASSERT_TRUE(PumpUntil([&] { return done == 1; }));
    EXPECT_EQ(outcome, "attempt 1");
    EXPECT_EQ(Maker.Seen, (std::vector<TTaskKind>{tkUpgradeBootDisk}));
}
