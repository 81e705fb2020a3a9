// Whole make and upgrade jobs through the worker, on the virtual stick with
// the tool stand-ins; the boot-content write is a fake that records what it
// was handed.
#include "usbmaker/UsbMaker.h"

#include "base/PathText.h"
#include "disk/DiskManager.h"
#include "disk/PartitionManager.h"
#include "engine/DiskToolSlots.h"
#include "engine/EngineFakes.h"
#include "engine/TaskThread.h"
#include "engine/WorkThread.h"
#include "platform/ArchiveExtractor.h"
#include "platform/ThreadError.h"
#include "support/FakeDiskIo.h"
#include "support/FakeShellFiles.h"
#include "support/FakeSystem.h"
#include "support/ShellLine.h"
#include "support/TempFolder.h"
#include "support/VirtualStick.h"
#include "support/standins/StandInLauncher.h"
#include "usbmaker/BootContent.h"
#include "usbmaker/StickRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

namespace {

constexpr std::uint64_t kMiB = 1 << 20;
// The stick is 7680 MiB, and services.Sizes hands the maker 512 MiB for the boot area and 128 MiB
// for the EFI partition; the layout checks compare against these.
constexpr std::uint64_t kStickMiB = 7680;
constexpr std::uint32_t kUdMiB = 512;
constexpr std::uint32_t kEfiMiB = 128;

// Records the stick as the boot-content write finds it, and fails on request.
class TFakeWriter : public IBootContentWriter {
public:
    explicit TFakeWriter(const TVirtualStick& stick) : stick_(stick) {}
    // First copies disk 1's layout as it is at this moment, so tests see what the maker laid out
    // before writing boot content. A pending FailWith is used once. It may mark the disk as not
    // responding, and it sets the task's message and Failed flag. The call returns false only
    // while EndsAttempt is set. TimedOut is set only when failing is flagged and the thread's last
    // error has that value.
    bool Write(TTaskThread& task) override
    {
        // Write runs on the job's thread while the test reads Layouts afterwards, so the copy and
        // the failure fields are handled under the lock.
        std::lock_guard hold(mutex_);
        Layouts.push_back(*stick_.Load().Disk(task.Disk->Number));
        task.ReportStage("正在写入UD区，请稍候...", 30, 180000, 70);
        if (FailWith) {
            if (Unplug)
                stick_.Update([&](TStickState& state) {
                    state.Disk(task.Disk->Number)->Responds = false;
                    return true;
                });
            task.LastError = *FailWith;
            task.Failed = FailFlag;
            task.TimedOut = FailFlag && ThreadLastError() == 258;
            FailWith.reset();
            return !EndsAttempt;
        }
        return true;
    }
    std::mutex mutex_;
    std::vector<TStickDisk> Layouts;
    // The message for the next write to fail with; reset after one use so that a retry's write
    // succeeds.
    std::optional<std::string> FailWith;
    bool FailFlag = true;
    // False lets the maker carry on after the failure instead of ending the attempt.
    bool EndsAttempt = true;
    // Also stops disk 1 answering, as if it had been pulled out during the write.
    bool Unplug = false;

private:
    // A reference to the fixture's stick, which is declared before the writer and so outlives it.
    const TVirtualStick& stick_;
};

// One attempt as seen from outside: the settings it started with, its message and flags after Run,
// and every progress text reported while it ran.
struct TAttemptSeen {
    TMakeSettings Settings;
    std::string LastError;
    bool Failed = false;
    bool TimedOut = false;
    std::vector<std::string> Stages;
};

// The maker under test, watched: every attempt's settings, stages and outcome.
class TWatchedMaker : public IStickMaker {
public:
    explicit TWatchedMaker(TUsbMaker& maker) : maker_(maker) {}
    // Copies the task's settings before running. It wraps OnTaskProgress to collect each text
    // while still passing it on to the previous handler. It puts the old handler back afterwards,
    // because the wrapper refers to the local stages vector, which ends with this call.
    void Run(TTaskThread& task) override
    {
        TAttemptSeen seen;
        // Aggregate initialisation: the values must follow the member order of TMakeSettings.
        seen.Settings = {task.UsbMode,   task.Scheme,     task.Efi,         task.VerifyFailed,
                         task.UserRetry, task.RetryCount, task.SameRepeats, task.ModeRepeats};
        std::vector<std::string> stages;
        const auto relay = task.OnTaskProgress;
        task.OnTaskProgress = [&stages, relay](TTaskThread& from, const TProgressInfo& info) {
            stages.push_back(info.Text);
            if (relay)
                relay(from, info);
        };
        maker_.Run(task);
        task.OnTaskProgress = relay;
        seen.LastError = task.LastError;
        seen.Failed = task.Failed;
        seen.TimedOut = task.TimedOut;
        seen.Stages = stages;
        // Attempts is filled on the job's thread and read by the test through Seen, hence the
        // lock.
        std::lock_guard hold(mutex_);
        Attempts.push_back(seen);
    }
    // Retry choice, upgrade confirmation and space restore pass straight to the maker; only Run is
    // recorded.
    bool NextAttempt(const TTaskThread& ended, TMakeSettings& next) override
    {
        return maker_.NextAttempt(ended, next);
    }
    void ConfirmUpgrade(TTaskThread& task) override { maker_.ConfirmUpgrade(task); }
    bool RestoreSpace(TTaskThread& task) override { return maker_.RestoreSpace(task); }
    // Returns a copy taken under the lock, so the test works on a stable vector.
    std::vector<TAttemptSeen> Seen()
    {
        std::lock_guard hold(mutex_);
        return Attempts;
    }

    std::mutex mutex_;
    std::vector<TAttemptSeen> Attempts;

private:
    TUsbMaker& maker_;
};

class MakeStick : public ::testing::Test, public TEngineFixture {
protected:
    // Each tool file gets content and a recorded hash. The file check passes until a test changes
    // a file without recording it again.
    MakeStick()
    {
        for (const char* tool : {"fbinst.exe", "GDisk32.exe", "BOOTICEx86.exe", "PACmd.7z"}) {
            Env.Put(Config.BinDir + tool, std::string("the tool ") + tool);
            Config.RecordFileHash(Config.BinDir + tool);
        }
        TStickState state;
        // Disk 1 holds one FAT32 partition of MBR type 0x0C. It runs from 1 MiB to the end of the
        // 7680 MiB stick, and every job starts from that layout.
        TStickDisk disk = TVirtualStick::Stick(1, kStickMiB * kMiB);
        TVirtualStick::AddMbr(state, disk, kMiB, (kStickMiB - 1) * kMiB, 0x0C, "FAT32", "G:");
        state.Disks.push_back(disk);
        stick.Save(state);

        // The worker reaches the stick through these services, and reaches the maker only through
        // the watched wrapper, so every attempt is recorded.
        Services.Tools = {&runner, &Env, &system, &archive, &io};
        Services.DiskManager = &disks;
        Services.Maker = &watched;
    }

    // Called while maker is being initialised, so it may only hand out members declared above
    // maker; Questions, Answer and Paused are among them and are read later through this.
    TMakerServices MakerServices()
    {
        TMakerServices services;
        services.Partitions = &partitions;
        services.Writer = &writer;
        services.System = &system;
        services.Files = &Env.Files();
        services.Sizes = [] { return TStickSizes{kUdMiB, kEfiMiB}; };
        // Records each question's text and answers from Answer, so a test chooses Yes or No before
        // starting the job.
        services.Ask = [this](const TStickQuestion& question) {
            // The lock question: Yes and No, a question icon, the main window's caption.
            EXPECT_EQ(question.Buttons, TStickQuestion::TButtons::YesNo);
            EXPECT_TRUE(question.Question);
            EXPECT_EQ(question.Title, "");
            Questions.push_back(question.Text);
            return Answer ? TStickAnswer::Yes : TStickAnswer::No;
        };
        // Adds up the requested waits instead of sleeping, so tests can check the total without
        // any delay.
        services.Pause = [this](std::uint32_t ms) { Paused += ms; };
        return services;
    }

    // Runs one job from its first attempt to OnMakeDone; the worker's message then.
    std::string Make(std::uint8_t scheme, bool efi, std::uint8_t fileSystem = fstFAT32,
                     std::uint8_t mode = umHdd)
    {
        return RunJob([&](TWorkThread& worker) {
            // Only mode, scheme and EFI are set; the retry flags and counters start at their
            // defaults, as for a first attempt.
            TMakeSettings settings;
            settings.UsbMode = mode;
            settings.Scheme = scheme;
            settings.Efi = efi;
            worker.QueueMakeBootDisk(&diskInfo, settings, "job", fileSystem);
        });
    }
    std::string Upgrade(bool efi)
    {
        return RunJob([&](TWorkThread& worker) { worker.QueueUpgradeWrite(&diskInfo, efi, "job"); });
    }
    // Each job gets a fresh worker with the disk tools connected. fbinst's Sleep hook returns
    // false at once, with no real wait. The disk list and disk 1's layout are read again, so the
    // job sees the stick as the previous job or test left it.
    std::string RunJob(const std::function<void(TWorkThread&)>& queue)
    {
        TWorkThread worker(Services);
        ConnectDiskTools(disks, partitions, *worker.Tools());
        worker.Tools()->Fbinst.Sleep = [](std::uint32_t) { return false; };
        disks.Refresh();
        partitions.ReadDisk(1);
        bool done = false;
        std::string outcome;
        // One handler serves both job kinds; the worker's LastError becomes the job's outcome,
        // empty on success.
        worker.OnMakeDone = worker.OnUpgradeWriteDone = [&](TTaskThread&) {
            outcome = worker.LastError;
            done = true;
        };
        worker.SetActive(true);
        queue(worker);
        // EXPECT rather than ASSERT, so that the worker is still deactivated when a job never
        // finishes.
        EXPECT_TRUE(PumpUntil([&] { return done; }, 60000));
        worker.SetActive(false);
        return outcome;
    }

    // Disk 1 as saved now, after any job that has already run.
    TStickDisk Disk() { return *stick.Load().Disk(1); }
    // Arms the named fault for count uses; the tools use it up, so a count of 1 fails only the
    // first step that checks it.
    void Fault(const std::string& name, int count = 1)
    {
        stick.Update([&](TStickState& state) {
            state.Faults[name] = count;
            return true;
        });
    }
    std::string VolumeFile(const TStickPartition& p, const std::string& name)
    {
        return stick.VolumeFolder(p.Volume) + "/" + name;
    }

    // Members are built in declaration order, and each one takes references to members above it;
    // moving one up would hand out an object not yet built.
    TTempFolder temp;
    TVirtualStick stick{temp.Path("stick")};
    TMachineLauncher launcher{stick};
    TProcessRunner runner{launcher, Env};
    TFakeSystemInfo system;
    TToolArchive archive{Env};
    TFakeDiskIo io{stick};
    TDrivesWithC drives{io};
    TPartitionManager partitions{io, drives, runner, system, nullptr};
    TFakeShellFiles shell;
    TDiskManager disks{io, partitions, drives, system, shell};
    TFakeWriter writer{stick};
    std::vector<std::string> Questions;
    bool Answer = true;
    std::uint32_t Paused = 0;
    TUsbMaker maker{MakerServices()};
    TWatchedMaker watched{maker};
    // Only the number is set; every job and restore reaches disk 1 through it.
    TDiskInfo diskInfo = [] {
        TDiskInfo d;
        d.Number = 1;
        return d;
    }();
};

} // namespace

TEST_F(MakeStick, EachSchemeLaysOutTheStickForEachFileSystem)
{
    struct TCase {
        std::uint8_t Scheme;
        bool Efi;
        std::uint8_t FileSystem;
        const char* DataFs;
    };
    const TCase cases[] = {
        {0, true, fstFAT32, "FAT32"},  {0, true, fstExFat, "exFAT"}, {0, true, fstNTFS, "NTFS"},
        {0, false, fstFAT32, "FAT32"}, {0, false, fstNTFS, "NTFS"},  {1, true, fstFAT32, "FAT32"},
        {1, true, fstExFat, "exFAT"},  {1, true, fstNTFS, "NTFS"},   {1, false, fstNTFS, "NTFS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "scheme " << int(c.Scheme) << " efi " << c.Efi << " " << c.DataFs);
        // Both records are cleared so that each case sees only its own attempt and write.
        writer.Layouts.clear();
        watched.Attempts.clear();
        EXPECT_EQ(Make(c.Scheme, c.Efi, c.FileSystem), "");
        const auto seen = watched.Seen();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_FALSE(seen[0].Failed);
        ASSERT_FALSE(seen[0].Stages.empty());
        EXPECT_EQ(seen[0].Stages.back(), "完成");
        ASSERT_EQ(writer.Layouts.size(), 1u);
        TStickDisk at = writer.Layouts[0];
        // Sorted by offset because saved order need not follow disk order; the data partition
        // comes first and the EFI partition last.
        std::sort(at.Partitions.begin(), at.Partitions.end(),
                  [](const auto& a, const auto& b) { return a.Offset < b.Offset; });
        EXPECT_TRUE(at.BootArea.Present);
        ASSERT_EQ(at.Partitions.size(), c.Efi ? 2u : 1u);
        EXPECT_EQ(at.Partitions[0].FileSystem, c.DataFs);
        // The data partition lies behind a boot area of the branch's size.
        EXPECT_GE(static_cast<std::uint64_t>(at.Partitions[0].Offset), kUdMiB * kMiB);
        // The boot area's primary and extended sectors, at 512 bytes each, must also reach at
        // least kUdMiB.
        EXPECT_GE((at.BootArea.PrimarySectors + at.BootArea.ExtendedSectors) * 512, kUdMiB * kMiB);
        if (c.Efi) {
            const TStickPartition& efi = at.Partitions[1];
            // Any of these FAT32 MBR type codes is accepted for the EFI partition.
            const std::set<int> fat32{0x0B, 0x0C, 0x1B, 0x1C};
            EXPECT_EQ(fat32.count(efi.MbrType), 1u) << int(efi.MbrType);
            EXPECT_EQ(efi.FileSystem, "FAT32");
            EXPECT_EQ(efi.Label, "EFI");
            EXPECT_EQ(static_cast<std::uint64_t>(efi.Length), kEfiMiB * kMiB);
            // The EFI partition is exactly kEfiMiB long and ends at the last byte of the stick.
            EXPECT_EQ(static_cast<std::uint64_t>(efi.Offset + efi.Length), kStickMiB * kMiB);
        }
    }
}

TEST_F(MakeStick, EachFailingStepLeavesItsMessage)
{
    struct TCase {
        const char* Fault;
        int Count;
        std::uint8_t Scheme;
        bool Efi;
        std::uint8_t FileSystem;
        const char* Message; // the first attempt's, up to the tool's own text
        bool Failed;
    };
    const TCase cases[] = {
        {"fbinst.fail", 1, 0, false, fstFAT32, "创建UD区失败。Fbinst", true},
        // The listing before the resize takes the first failure.
        {"partassist.fail", 2, 0, true, fstFAT32, "创建EFI区失败。", true},
        {"FORMAT", 1, 0, false, fstExFat, "格式化分区失败。如果重试后问题依旧，请使用FAT32格式。", true},
        // Scheme 1 with EFI is retried as scheme 0 without it.
        {"gdisk.fail", 1, 1, true, fstFAT32, "初始化U盘失败。", true},
        // The place-holder still there after a delete that said it worked.
        {"gdisk.keep", 1, 1, true, fstFAT32, "创建数据分区3。Partition delete error", true},
        {"bootice.fail", 1, 1, true, fstFAT32, "创建数据分区4。", true},
        {"FORMAT", 1, 1, true, fstExFat, "格式化分区失败。", true},
    };
    // Each fault count is chosen so that the first attempt fails and the retry finds the fault
    // used up.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Fault << " scheme " << int(c.Scheme));
        watched.Attempts.clear();
        Fault(c.Fault, c.Count);
        // The fault is used up: the retry makes the stick.
        EXPECT_EQ(Make(c.Scheme, c.Efi, c.FileSystem), "");
        const auto seen = watched.Seen();
        ASSERT_GE(seen.size(), 2u);
        // rfind from position 0 checks that LastError starts with the expected text, so a tool's
        // own message may follow it.
        EXPECT_EQ(seen[0].LastError.rfind(c.Message, 0), 0u) << seen[0].LastError;
        EXPECT_EQ(seen[0].Failed, c.Failed);
        // The retry's first progress text is the retry notice with its count.
        EXPECT_EQ(seen[1].Stages.front(), "正在进行第1次重试，请稍候...");
    }
    // The total of the waits between attempts is a multiple of 5000 and not zero, so at least one
    // pause happened.
    EXPECT_EQ(Paused % 5000, 0u);
    EXPECT_GT(Paused, 0u);
}

TEST_F(MakeStick, EndsWithoutRetryWhenTheFilesAreDamagedOrTheStickIsGone)
{
    // Changing fbinst's content after its hash was recorded fails the file check. The job ends
    // after one attempt, and that attempt is not flagged Failed.
    Env.Put(Config.BinDir + "fbinst.exe", "damaged");
    EXPECT_EQ(Make(0, true), "文件校验失败，请重新下载。");
    ASSERT_EQ(watched.Seen().size(), 1u);
    EXPECT_FALSE(watched.Seen()[0].Failed);
    // Recording the hash of the changed content makes the file check pass for the jobs that
    // follow.
    Config.RecordFileHash(Config.BinDir + "fbinst.exe");

    // Pulled during the boot-content write: its message follows the notice.
    watched.Attempts.clear();
    writer.FailWith = "文件写入EFI区失败。";
    writer.Unplug = true;
    EXPECT_EQ(Make(0, true), "U盘当前不可使用，请使用检查U盘可用性或更换USB接口后重试。文件写入EFI区失败。");
    ASSERT_EQ(watched.Seen().size(), 1u);
    EXPECT_FALSE(watched.Seen()[0].Failed);
}

TEST_F(MakeStick, AnAttemptEndingWithoutAMessageReportsWhereItStopped)
{
    // An empty message still fails the attempt; the maker supplies its own text, naming the 30
    // percent the writer's stage reached.
    writer.FailWith = "";
    system.Version = {5, 1, 3, 2600};
    // Windows XP: the failed attempt with EFI is made once more without it.
    EXPECT_EQ(Make(0, true), "");
    const auto seen = watched.Seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].LastError,
              "U盘启动盘制作未完成(30%)，出现未知错误。\r\n如果重试后问题依旧，请联系客服。");
    EXPECT_TRUE(seen[0].Failed);
    EXPECT_EQ(seen[1].Settings.Scheme, 0);
    EXPECT_FALSE(seen[1].Settings.Efi);
    // The retry without EFI leaves a single partition on the stick.
    EXPECT_EQ(Disk().Partitions.size(), 1u);
}

TEST_F(MakeStick, ALockedStickIsAskedAboutOncePerJob)
{
    struct TCase {
        bool Answer;
        int Locks;
        const char* Outcome;
        std::size_t Attempts;
    };
    // Locks is how many times the UD step meets a locked stick. With one lock and Yes, the repeat
    // succeeds; with two, the repeat fails as well. No ends the job after its first attempt.
    const TCase cases[] = {
        {true, 1, "", 2},
        {true, 2, "U盘被其他程序占用，请使用检查U盘可用性或更换USB接口后重试。", 2},
        {false, 1, "U盘被其他程序占用，请使用检查U盘可用性或更换USB接口后重试。", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "answer " << c.Answer << " locks " << c.Locks);
        watched.Attempts.clear();
        Questions.clear();
        Answer = c.Answer;
        Fault("fbinst.lock", c.Locks);
        EXPECT_EQ(Make(0, false), c.Outcome);
        // Only one question per job, even when the repeat meets the lock again.
        EXPECT_EQ(Questions,
                  std::vector<std::string>{"U盘被其他程序占用，U盘文件关闭或安全软件扫描完成后，是否重试？"});
        const auto seen = watched.Seen();
        ASSERT_EQ(seen.size(), c.Attempts);
        if (c.Attempts == 2) {
            // Yes repeats the job with its settings.
            EXPECT_TRUE(seen[0].Failed);
            EXPECT_TRUE(seen[1].Settings.UserRetry);
            EXPECT_EQ(seen[1].Settings.Scheme, 0);
            EXPECT_FALSE(seen[1].Settings.Efi);
        }
    }
}

TEST_F(MakeStick, AWrongEfiPartitionGetsOneSpaceRestoreAndASecondPass)
{
    // The restore's own failure belongs to the first pass only.
    Fault("partassist.lba");
    // The failing initialise only puts an error in the restore. The second pass then lays the
    // stick out within the same attempt, so one attempt shows one restore and two UD creations.
    Fault("partassist.init");
    EXPECT_EQ(Make(0, true), "");
    auto seen = watched.Seen();
    ASSERT_EQ(seen.size(), 1u);
    const auto& stages = seen[0].Stages;
    EXPECT_EQ(std::count(stages.begin(), stages.end(), "正在还原空间，请稍候..."), 1);
    EXPECT_EQ(std::count(stages.begin(), stages.end(), "正在创建UD区，请稍候..."), 2);

    // Wrong again: the suggestion to initialise the stick, then scheme 1.
    watched.Attempts.clear();
    // Two uses make the EFI partition wrong on both passes, so the attempt fails and the retry
    // switches to scheme 1 while keeping EFI.
    Fault("partassist.lba", 2);
    EXPECT_EQ(Make(0, true), "");
    seen = watched.Seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].LastError, "创建EFI区失败。建议执行初始化U盘后重试。");
    EXPECT_TRUE(seen[0].Failed);
    EXPECT_EQ(seen[1].Settings.Scheme, 1);
    EXPECT_TRUE(seen[1].Settings.Efi);
}

namespace {

// Builds the path from the bytes as UTF-8, so non-ASCII names such as the tests' work; a file that
// cannot be opened or read gives "<missing>", so the comparison fails visibly.
std::string ReadHostFile(const std::string& path)
{
    std::ifstream in(std::filesystem::path(std::u8string(path.begin(), path.end())), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return in ? text.str() : std::string("<missing>");
}

void WriteHostFile(const std::string& path, const std::string& text)
{
    // The temporary stream writes and closes at the end of this statement, so the file is complete
    // before the test goes on.
    std::ofstream(std::filesystem::path(std::u8string(path.begin(), path.end())), std::ios::binary) << text;
}

// Returns the partition at this position in disk order; at throws if the disk has fewer
// partitions.
TStickPartition ByOffset(const TStickDisk& disk, std::size_t position)
{
    std::vector<TStickPartition> sorted = disk.Partitions;
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.Offset < b.Offset; });
    return sorted.at(position);
}

} // namespace

TEST_F(MakeStick, AnUpgradeKeepsTheUserFilesWhicheverStepFails)
{
    // A plain scheme-0 stick without EFI; its data volume and one user file are what every upgrade
    // below must keep.
    ASSERT_EQ(Make(0, false), "");
    const TStickPartition data = ByOffset(Disk(), 0);
    const std::string file = VolumeFile(data, "用户.txt");
    WriteHostFile(file, "the user's own");

    struct TCase {
        const char* Fault;
        bool Efi;
        const char* Outcome; // up to the tool's text
    };
    const TCase cases[] = {
        {"fbinst.fail", true, "清理旧的UD区失败。"},
        // The listing takes the first failure, the shrink the second.
        {"partassist.fail", true, "创建EFI区失败。"},
        {"", false, ""},
        {"", true, ""},
        // Now with an EFI partition of full size: it is cleared, not replaced.
        {"", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "fault " << c.Fault << " efi " << c.Efi);
        watched.Attempts.clear();
        // An empty name runs the upgrade with no fault armed.
        if (*c.Fault)
            Fault(c.Fault, std::string(c.Fault) == "partassist.fail" ? 2 : 1);
        const std::string outcome = Upgrade(c.Efi);
        EXPECT_EQ(outcome.rfind(c.Outcome, 0), 0u) << outcome;
        // Each case expects exactly one attempt, whether or not it failed.
        EXPECT_EQ(watched.Seen().size(), 1u);
        const TStickPartition now = ByOffset(Disk(), 0);
        // The same volume means the data partition was kept, not recreated.
        EXPECT_EQ(now.Volume, data.Volume);
        EXPECT_EQ(ReadHostFile(file), "the user's own");
    }
    // The last two upgrades gave the stick its EFI partition at the end.
    const TStickDisk disk = Disk();
    ASSERT_EQ(disk.Partitions.size(), 2u);
    const TStickPartition efi = ByOffset(disk, 1);
    EXPECT_EQ(efi.Label, "EFI");
    EXPECT_EQ(static_cast<std::uint64_t>(efi.Length), kEfiMiB * kMiB);
    EXPECT_EQ(static_cast<std::uint64_t>(efi.Offset + efi.Length), kStickMiB * kMiB);
}

TEST_F(MakeStick, AnUpgradeLeavesAUsersOwnSecondPartitionAlone)
{
    ASSERT_EQ(Make(0, false), "");
    // The user shrank the data partition and made a partition of their own behind it.
    std::uint32_t own = 0;
    // Shrinks the data partition by 1024 MiB and puts a FAT32 partition labelled MINE into the
    // freed space.
    stick.Update([&](TStickState& state) {
        TStickDisk& disk = *state.Disk(1);
        TStickPartition& first = disk.Partitions[0];
        first.Length -= static_cast<std::int64_t>(1024 * kMiB);
        TStickPartition& mine =
            TVirtualStick::AddMbr(state, disk, first.Offset + first.Length,
                                  static_cast<std::int64_t>(1024 * kMiB), 0x0C, "FAT32", "K:");
        mine.Label = "MINE";
        own = mine.Volume;
        return true;
    });
    stick.Save(stick.Load()); // creates the new volume's folder
    WriteHostFile(stick.VolumeFolder(own) + "/keep.txt", "mine");
    const TStickPartition before = ByOffset(Disk(), 1);

    // First with three uses of the partition-tool fault, then with none. Either way the upgrade
    // succeeds, and the second partition keeps its place, size, type, label and file.
    for (const char* fault : {"partassist.fail", ""}) {
        SCOPED_TRACE(fault);
        if (*fault)
            Fault(fault, 3);
        EXPECT_EQ(Upgrade(true), "");
        const TStickDisk disk = Disk();
        ASSERT_EQ(disk.Partitions.size(), 2u);
        const TStickPartition after = ByOffset(disk, 1);
        EXPECT_EQ(after.Offset, before.Offset);
        EXPECT_EQ(after.Length, before.Length);
        EXPECT_EQ(after.MbrType, before.MbrType);
        EXPECT_EQ(after.Label, "MINE");
        EXPECT_EQ(ReadHostFile(stick.VolumeFolder(own) + "/keep.txt"), "mine");
    }
}

TEST_F(MakeStick, TheSpaceRestoreGivesTheWholeStickBackOrSaysWhyNot)
{
    ASSERT_EQ(Make(0, true), "");
    // The worker only serves to build tasks; restores here call the maker directly and are not
    // queued.
    TWorkThread worker(Services);
    ConnectDiskTools(disks, partitions, *worker.Tools());
    worker.Tools()->Fbinst.Sleep = [](std::uint32_t) { return false; };
    // Each restore points the task at disk 1 and reads its layout again first.
    const auto restore = [&](TTaskThread& task) {
        task.Disk = &diskInfo;
        partitions.ReadDisk(1);
        return maker.RestoreSpace(task);
    };

    TTaskThread failing(worker, tkRestoreSpace);
    Fault("partassist.init");
    // A failed initialise still returns true, with the tool's error text left in LastError.
    EXPECT_TRUE(restore(failing));
    EXPECT_EQ(failing.LastError, "Initialize disk error");

    TTaskThread plain(worker, tkRestoreSpace);
    EXPECT_TRUE(restore(plain));
    EXPECT_EQ(plain.LastError, "");
    // After a plain restore the boot area is gone, and one FAT32 partition covers all of the stick
    // but at most 1 MiB.
    const TStickDisk disk = Disk();
    EXPECT_FALSE(disk.BootArea.Present);
    ASSERT_EQ(disk.Partitions.size(), 1u);
    EXPECT_EQ(disk.Partitions[0].FileSystem, "FAT32");
    EXPECT_GE(static_cast<std::uint64_t>(disk.Partitions[0].Length), (kStickMiB - 1) * kMiB);

    // A stick that stops answering ends the restore with a message, not silently.
    TTaskThread gone(worker, tkRestoreSpace);
    // Eight geometry faults keep the stick from answering for the whole restore, so it returns
    // false with the not-available message.
    Fault("geometry", 8);
    EXPECT_FALSE(restore(gone));
    EXPECT_EQ(gone.LastError, "U盘当前不可使用，请使用检查U盘可用性或更换USB接口后重试。");
}

TEST_F(MakeStick, AFirstPartitionWithoutFreeSpaceTogglesTheModeOnceThenEnds)
{
    // A first partition with no free space makes the UD step fail.
    stick.Update([](TStickState& state) {
        state.Disk(1)->Partitions[0].Free = 0;
        return true;
    });
    // The HDD attempt fails and the retry switches to ZIP with VerifyFailed set. That attempt is
    // not flagged Failed, yet the job still ends with the UD-area message.
    EXPECT_EQ(Make(0, false, fstFAT32, umHdd),
              "创建UD区失败。请使用检查U盘可用性后更换USB接口或重启系统后重试。");
    const auto seen = watched.Seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[0].Failed);
    EXPECT_EQ(seen[1].Settings.UsbMode, umZip);
    EXPECT_TRUE(seen[1].Settings.VerifyFailed);
    EXPECT_FALSE(seen[1].Failed);
}

TEST_F(MakeStick, OtherSchemeValuesWriteOntoTheStickAsItIs)
{
    // Scheme 2 matches neither layout, so the writer finds the original partition in place and no
    // boot area.
    const TStickDisk before = Disk();
    EXPECT_EQ(Make(2, true), "");
    ASSERT_EQ(writer.Layouts.size(), 1u);
    const TStickDisk at = writer.Layouts[0];
    EXPECT_FALSE(at.BootArea.Present);
    ASSERT_EQ(at.Partitions.size(), 1u);
    EXPECT_EQ(at.Partitions[0].Offset, before.Partitions[0].Offset);
    EXPECT_EQ(at.Partitions[0].Volume, before.Partitions[0].Volume);
}
