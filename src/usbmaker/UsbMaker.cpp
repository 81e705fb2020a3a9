/*
 * Runs the stick jobs: a fresh make by one of two layout schemes, an upgrade write, the space
 * restore, and the question asked before an upgrade is queued. Each public call builds a TAttempt
 * over the task, its disk manager and its tools. An attempt lays out partitions, hands over to the
 * boot-content writer, and then gives the data partition a letter again. It waits for the disk
 * with WaitDiskReady between disk steps. A failure leaves LastError, and often Failed, for
 * NextAttempt, which asks NextMakeAttempt for the next settings.
 */
#include "usbmaker/UsbMaker.h"

#include "base/Format.h"
#include "base/Text.h"
#include "core/AppConfig.h"
#include "disk/DiskManager.h"
#include "disk/PartitionManager.h"
#include "engine/EngineTexts.h"
#include "engine/TaskThread.h"
#include "engine/WorkThread.h"
#include "platform/FileSystem.h"
#include "platform/SystemInfo.h"
#include "tools/DiskTools.h"
#include "usbmaker/BootContent.h"
#include "usbmaker/EfiPartition.h"
#include "usbmaker/MakeRetry.h"
#include "net/UsageCode.h"

#include <chrono>
#include <thread>

namespace {

constexpr const char* kVerifyFailedText = "文件校验失败，请重新下载。";
constexpr const char* kLockQuestion = "U盘被其他程序占用，U盘文件关闭或安全软件扫描完成后，是否重试？";
constexpr const char* kDiskBusyText = "U盘被其他程序占用，请使用检查U盘可用性或更换USB接口后重试。";
constexpr const char* kCreateUdText = "创建UD区失败。";
constexpr const char* kCreateUdAgainText = "创建UD区失败。请使用检查U盘可用性后更换USB接口或重启系统后重试。";
constexpr const char* kCreateEfiText = "创建EFI区失败。";
constexpr const char* kCreateEfiAgainText = "创建EFI区失败。建议执行初始化U盘后重试。";
constexpr const char* kFormatText = "格式化分区失败。如果重试后问题依旧，请使用FAT32格式。";
constexpr const char* kFormatExFatText = "格式化分区失败。";
constexpr const char* kWipeText = "初始化U盘失败。";
constexpr const char* kClearUdText = "清理旧的UD区失败。";
constexpr const char* kClearEfiText = "清理旧的EFI区失败。";
// Arguments: the progress position as a whole percent, then a line break.
constexpr const char* kUnfinishedFormat =
    "U盘启动盘制作未完成(%d%%)，出现未知错误。%s如果重试后问题依旧，请联系客服。";
constexpr const char* kUnusableText = "U盘当前不可使用，请使用检查U盘可用性或更换USB接口后重试。";
constexpr const char* kDeviceInUseText =
    "该设备正在使用中，请关闭可能使用该设备的所有程序或窗口，然后重试。";
constexpr const char* kUpgradeTitle = "升级U盘中的启动文件";
// Arguments: the stick's caption, then line breaks.
constexpr const char* kUpgradePlainFormat =
    "%s%s即将升级U盘中的启动文件，不影响U盘中的用户数据。%s您确定要免格升级吗？";
constexpr const char* kUpgradeAddEfiFormat =
    "%s%s即将升级U盘中的启动文件，不影响U盘中的用户数据。%s新版本支持EFI启动，是否扩展EFI启动支持？";
constexpr const char* kUpgradeNoRoomFormat =
    "%s%s即将升级U盘中的启动文件，不影响U盘中的用户数据。%s但由于U盘剩余空间不足，无法扩展EFI启动。"
    "若需要支持EFI启动，请使用更大容量U盘制作。%s您确定要免格升级吗？";
// A second partition of the user's own is kept as it is: the upgrade adds no
// EFI partition then, and says why.
constexpr const char* kUpgradeUsersPartitionFormat =
    "%s%s即将升级U盘中的启动文件，不影响U盘中的用户数据。%sU盘中的第二个分区不是启动盘的EFI分区，"
    "将保留该分区及其中的数据，本次升级不扩展EFI启动。%s您确定要免格升级吗？";
constexpr const char* kNotMadeText = "未安装或空间不足，请使用全新制作。";

// The space restore's own ends: without them a restore that could not run
// would read as a success.
constexpr const char* kRestoreUnpreparedText = "还原U盘空间失败，请重新插拔U盘后重试。";

constexpr const char* kCheckStage = "正在检查U盘，请稍候...";
constexpr const char* kPrepareStage = "正在准备U盘，请稍候...";
constexpr const char* kCreateUdStage = "正在创建UD区，请稍候...";
constexpr const char* kCreateEfiStage = "正在创建EFI区，请稍候...";
constexpr const char* kFormatStage = "正在格式化分区，请稍候...";

} // namespace

// One attempt: the task, the disk and the tools it works with.
class TUsbMaker::TAttempt {
public:
    // sizes_ is read once here, so the whole attempt works with one pair of UD and EFI sizes.
    // Without a Sizes service both are value-initialised.
    TAttempt(TUsbMaker& maker, TTaskThread& task, TDiskManager& disks, TDiskTools& tools)
        : maker_(maker), task_(task), disks_(disks), tools_(tools), partitions_(*maker.services_.Partitions),
          n_(task.Disk->Number), sizes_(maker.services_.Sizes ? maker.services_.Sizes() : TStickSizes{})
    {
    }

    // EndOfAttempt runs however Body returned, so each attempt ends either completed or with a
    // message.
    void Run()
    {
        Body();
        EndOfAttempt();
    }

    bool PrepareDisk()
    {
        // A disk without a first partition, or with one showing neither used nor free space, gets
        // a FAT32 primary partition. The list is read again only if that creation succeeded.
        const TPartitionRef first = disks_.FirstPartition(n_);
        if (!first || (first->Used == 0 && first->Free == 0)) {
            if (tools_.GDisk.CreatePrimary(Tool(), 0, fstFAT32))
                partitions_.ReadDisk(n_);
        }
        // The letter is given only once the disk answers, and the disk is waited on again before
        // the caller goes on.
        if (!task_.WaitDiskReady())
            return false;
        GiveLetter();
        return task_.WaitDiskReady();
    }

    // Progress runs 0, 10, 20, 90, 100 across the stages. Only the two disk waits and the two
    // preparations can end it early.
    bool RestoreSpace()
    {
        // end records the message but leaves Failed as it was.
        const auto end = [this](const char* message) {
            task_.LastError = message;
            return false;
        };
        Stage(kCheckStage, 0, 5000, 10);
        partitions_.CheckDiskVolumes(n_);
        if (!task_.WaitDiskReady())
            return end(kUnusableText);
        Stage(kPrepareStage, 10, 5000, 20);
        if (!PrepareDisk())
            return end(kRestoreUnpreparedText);
        Stage("正在还原空间，请稍候...", 20, 15000, 90);
        // A failed initialise only records its text and goes on. If the rest succeeds, the restore
        // returns true with that text still in LastError.
        if (!disks_.InitialiseDisk(n_))
            task_.LastError = kInitialiseDiskErrorText;
        if (!task_.WaitDiskReady())
            return end(kUnusableText);
        Stage("正在最后检查，请稍候...", 90, 10000, 100);
        if (!PrepareDisk())
            return end(kRestoreUnpreparedText);
        Stage("完成", 100, 0, 0);
        return true;
    }

private:
    // Order: temp folder cleared, then a pause or the component check, then the layout for the
    // kind or scheme, the content write, and a fresh letter for the data partition.
    void Body()
    {
        TAppConfig& config = task_.Owner.Config();
        config.ClearTempDir();
        // Only the first attempt checks the components; a retry shows its number, for example 2 on
        // RetryCount 2, and pauses five seconds.
        if (task_.RetryCount > 0) {
            Stage(Format("正在进行第%d次重试，请稍候...", static_cast<int>(task_.RetryCount)), 0, 5000, 5);
            Pause(5000);
        } else {
            Stage("正在初始化，请稍候...", 0, 1000, 5);
            if (!config.CheckComponents()) {
                task_.LastError = kVerifyFailedText;
                return;
            }
        }
        // A scheme other than 0 or 1 lays out nothing and goes straight to the write.
        bool ready = true;
        if (task_.Kind == tkUpgradeBootDisk)
            ready = PrepareUpgrade();
        else if (task_.Scheme == 0)
            ready = SchemeZero();
        else if (task_.Scheme == 1)
            ready = SchemeOne();
        // A refused layout or write ends the body. EndOfAttempt then supplies a message if none
        // was set.
        if (!ready || !maker_.services_.Writer->Write(task_))
            return;
        if (!task_.WaitDiskReady())
            return;
        // The EFI partition's letter is released and the data partition given one again before the
        // attempt counts as completed.
        disks_.ReleaseEfiLetter(n_);
        GiveLetter();
        task_.WaitDiskReady();
        completed_ = true;
        Stage("完成", 100, 0, 0);
    }

    // Only an attempt that did not reach the end of Body is judged here.
    void EndOfAttempt()
    {
        if (completed_)
            return;
        // A disk that still responds and has no message gets Failed and the unfinished text, for
        // example "(30%)" at position 30.
        if (disks_.Responds(n_)) {
            if (task_.LastError.empty()) {
                task_.Failed = true;
                task_.LastError =
                    Format(kUnfinishedFormat, static_cast<int>(task_.Progress.Position), "\r\n");
            }
        } else {
            // A disk that no longer responds is marked not Failed, so NextAttempt plans no retry,
            // and the unusable text is put before any message already there.
            task_.Failed = false;
            task_.LastError = Trim(kUnusableText + task_.LastError);
        }
    }

    // Scheme 0: the boot area first, the EFI partition cut from the data
    // partition's end; a wrong EFI partition gets one space restore and a
    // second pass.
    bool SchemeZero()
    {
        // A second pass happens only through the continue after a space restore; every other path
        // returns during its pass.
        for (int pass = 1;; ++pass) {
            Stage(kCheckStage, 5, 5000, 10);
            partitions_.CheckDiskVolumes(n_);
            if (!task_.WaitDiskReady())
                return false;
            Stage(kPrepareStage, 10, 5000, 15);
            if (!PrepareDisk())
                return false;
            Stage(kCreateUdStage, 15, 5000, 20);
            // The UD size comes from the sizes read when the attempt began, and ZIP mode is passed
            // as a flag.
            if (!disks_.CreateBootArea(n_, task_.UsbMode == umZip, true, false, sizes_.UdMiB))
                return BootAreaRefused();
            if (!task_.WaitDiskReady())
                return false;
            // The list read while preparing: fbinst's data partition must show free space.
            const TPartitionRef first = partitions_.Items(n_, 0);
            // The first verification failure only sets VerifyFailed and fails, so EndOfAttempt
            // adds the unfinished text and the ladder toggles the USB mode. A second failure in a
            // row sets the stronger message and clears the flag.
            if (!first || first->Free == 0) {
                if (task_.VerifyFailed) {
                    task_.LastError = kCreateUdAgainText;
                    task_.VerifyFailed = false;
                    return false;
                }
                task_.VerifyFailed = true;
                return false;
            }
            if (task_.Efi) {
                Stage(kCreateEfiStage, 20, 15000, 25);
                // The first partition gives up EfiMiB from its right end; for example, 300 MiB is
                // passed as -300, making room for the EFI partition created next.
                if (!disks_.ResizePartition(n_, 0, "right", -static_cast<std::int64_t>(sizes_.EfiMiB)))
                    return Fail(kCreateEfiText + tools_.PartAssist.LastError);
                if (!task_.WaitDiskReady())
                    return false;
                GiveLetter();
                if (!task_.WaitDiskReady())
                    return false;
                if (!disks_.CreateEfiPartition(n_))
                    return Fail(kCreateEfiText + tools_.PartAssist.LastError);
                if (!task_.WaitDiskReady())
                    return false;
                const TPartitionRef efi = disks_.EfiPartition(n_);
                // Only MBR type 0x0B or 0x1B counts as FAT32 here. Anything else gets a space
                // restore and a second pass on the first pass, and fails on the second.
                const bool fat32 = efi && efi->LayoutEntry.Style == kStyleMbr &&
                                   (efi->LayoutEntry.MbrType == 0x0B || efi->LayoutEntry.MbrType == 0x1B);
                if (!fat32) {
                    if (pass > 1)
                        return Fail(kCreateEfiAgainText);
                    // The restore reports its own stages from 0, so the progress bar goes back
                    // before the second pass starts at 5 again.
                    RestoreSpace();
                    task_.WaitDiskReady();
                    // The restore's own outcome belongs to this pass only.
                    task_.LastError.clear();
                    continue;
                }
            } else {
                // fbinst's format replaced every partition; without a change of
                // letters the list still holds the old ones (the EFI partition
                // of an earlier make, which the write would then fill).
                if (!GiveLetter())
                    partitions_.ReadDisk(n_);
            }
            // Only a file system other than FAT32 has the data partition formatted again.
            if (task_.FileSystem != fstFAT32) {
                Stage(kFormatStage, 25, 5000, 30);
                if (!disks_.FormatDataPartition(n_, static_cast<TFileSystemType>(task_.FileSystem), ""))
                    return Fail(kFormatText);
                if (!task_.WaitDiskReady())
                    return false;
            }
            return true;
        }
    }

    // fbinst could not format: a locked stick is asked about once per job.
    bool BootAreaRefused()
    {
        // Any refusal other than a lock fails at once with fbinst's own words.
        if (!tools_.Fbinst.DiskLocked)
            return Fail(kCreateUdText + tools_.Fbinst.LastError);
        TStickQuestion lockQuestion;
        lockQuestion.Buttons = TStickQuestion::TButtons::YesNo;
        lockQuestion.Question = true;
        lockQuestion.Text = kLockQuestion;
        // The question is asked only while UserRetry is clear. Yes formats the data partition as
        // FAT32 and sets UserRetry, so the ladder repeats the same settings, and a later refusal
        // skips the question.
        if (!task_.UserRetry && maker_.Ask(lockQuestion) == TStickAnswer::Yes) {
            task_.WaitDiskReady();
            disks_.FormatDataPartition(n_, fstFAT32, "");
            task_.WaitDiskReady();
            task_.UserRetry = true;
            return false;
        }
        // No, or a refusal after the question: the busy message is set and UserRetry cleared, so
        // the ladder moves on to its other rows.
        task_.LastError = kDiskBusyText;
        task_.UserRetry = false;
        return false;
    }

    // Scheme 1: the partitions first, behind a place-holder that keeps the
    // boot area's room, then the boot area.
    bool SchemeOne()
    {
        Stage(kCheckStage, 5, 5000, 10);
        partitions_.CheckDiskVolumes(n_);
        if (!task_.WaitDiskReady())
            return false;
        Stage("正在初始化U盘，请稍候...", 10, 5000, 15);
        // After the wipe the disk is empty; the EFI partition, when wanted, is created before the
        // data partitions.
        if (!tools_.GDisk.WipeDisk(Tool()))
            return Fail(kWipeText + tools_.GDisk.LastError);
        if (!task_.WaitDiskReady())
            return false;
        if (task_.Efi) {
            Stage(kCreateEfiStage, 15, 5000, 20);
            if (!tools_.GDisk.CreateEfi(Tool(), static_cast<int>(sizes_.EfiMiB)))
                return Fail(kCreateEfiText + tools_.GDisk.LastError);
            if (!task_.WaitDiskReady())
                return false;
        }
        Stage("正在创建数据分区，请稍候...", 20, 15000, 25);
        // The data-partition messages end in 1 to 4, telling which of the four steps failed.
        if (!tools_.GDisk.CreatePrimary(Tool(), static_cast<int>(sizes_.UdMiB), fstFAT32))
            return Fail("创建数据分区1。" + tools_.GDisk.LastError);
        if (!task_.WaitDiskReady())
            return false;
        if (!tools_.GDisk.CreatePrimary(Tool(), 0, static_cast<TFileSystemType>(task_.FileSystem)))
            return Fail("创建数据分区2。" + tools_.GDisk.LastError);
        if (!task_.WaitDiskReady())
            return false;
        // The adapter judges the delete by the layout read again: a
        // place-holder still there fails here.
        if (!tools_.GDisk.DeletePartition(Tool(), 0))
            return Fail("创建数据分区3。" + tools_.GDisk.LastError);
        if (!task_.WaitDiskReady())
            return false;
        if (!tools_.Bootice.SetFirstPartition(Tool(), 0))
            return Fail("创建数据分区4。" + tools_.Bootice.LastError);
        if (!task_.WaitDiskReady())
            return false;
        // GDisk formats FAT32 or NTFS only. The format waits for the
        // place-holder to go and the list to be read again: before that the
        // first partition of the list is the place-holder, or what the wipe
        // removed.
        if (task_.FileSystem == fstExFat) {
            Stage(kFormatStage, 25, 5000, 30);
            partitions_.ReadDisk(n_);
            if (!disks_.FormatDataPartition(n_, fstExFat, ""))
                return Fail(kFormatExFatText);
            if (!task_.WaitDiskReady())
                return false;
        }
        Stage(kCreateUdStage, 25, 5000, 30);
        if (!disks_.CreateBootArea(n_, task_.UsbMode == umZip, false, false, 0))
            return Fail(kCreateUdText + tools_.Fbinst.LastError);
        if (!task_.WaitDiskReady())
            return false;
        // The letter is tried only when PartAssist's list check passes. Either way the list is
        // read again before the write.
        if (tools_.PartAssist.ListCheck(Tool(), 0))
            tools_.Bootice.AssignLetter(Tool(), 0);
        if (!task_.WaitDiskReady())
            return false;
        partitions_.ReadDisk(n_);
        return true;
    }

    // Kind 4: clears the old boot areas, and adds an EFI partition when asked.
    // Only a real EFI partition is cleared or replaced: a user's own second
    // partition stays as it is, and the stick then goes on without EFI.
    bool PrepareUpgrade()
    {
        // A failed clear fails the upgrade with LastError set but Failed left as it was.
        Stage("正在清理旧的UD区，请稍候...", 10, 5000, 15);
        if (!disks_.ClearBootArea(n_)) {
            task_.LastError = kClearUdText + tools_.Fbinst.LastError;
            return false;
        }
        if (!task_.WaitDiskReady())
            return false;
        // second is null on a one-partition disk. e is the EFI partition's total and stays 0 when
        // partition 1 is missing or the user's.
        const TPartitionRef second = partitions_.Items(n_, 1);
        const bool efiPartition = StickEfiPartition(partitions_, maker_.services_.Files, n_) != nullptr;
        const double e = efiPartition ? static_cast<double>(second->Total) : 0.0;
        const double wanted = static_cast<double>(sizes_.EfiMiB) * 1048576.0;
        // An EFI partition of at least 98% of the wanted size is cleared and kept. For example,
        // 300 MiB wanted is 314572800 bytes, so 308281344 bytes or more is enough.
        if (efiPartition && e >= 0.98 * wanted) {
            Stage("正在清理旧的EFI区，请稍候...", 15, 10000, 30);
            if (!disks_.ClearEfiPartition(n_)) {
                task_.LastError = kClearEfiText;
                return false;
            }
            return task_.WaitDiskReady();
        }
        // A partition behind the EFI partition is the user's as well.
        if (!task_.Efi || (second && !efiPartition) || partitions_.Count(n_) > 2)
            return true;
        Stage(kCreateEfiStage, 15, 15000, 30);
        // A stick EFI partition that is too small is deleted first and the list read again.
        if (e > 0) {
            tools_.PartAssist.DeletePartition(Tool(), 1);
            if (!task_.WaitDiskReady())
                return false;
            partitions_.ReadDisk(n_);
        }
        // A failed zero resize is passed over; only after a success is the disk waited for.
        if (disks_.ResizePartition(n_, 0, "right", 0) && !task_.WaitDiskReady())
            return false;
        // Then the first partition gives up EfiMiB at its right end for the new EFI partition.
        if (!disks_.ResizePartition(n_, 0, "right", -static_cast<std::int64_t>(sizes_.EfiMiB))) {
            task_.LastError = kCreateEfiText + tools_.PartAssist.LastError;
            return false;
        }
        if (!task_.WaitDiskReady())
            return false;
        if (!disks_.CreateEfiPartition(n_)) {
            task_.LastError = kCreateEfiText + tools_.PartAssist.LastError;
            return false;
        }
        return task_.WaitDiskReady();
    }

    // PartAssist sees the stick's data partition without a letter: BOOTICE gives it one.
    // true when the list was read again.
    bool GiveLetter()
    {
        // Both tools must succeed before the list is read again; otherwise the caller decides
        // whether to read it.
        if (!tools_.PartAssist.ListCheck(Tool(), 0) || !tools_.Bootice.AssignLetter(Tool(), 0))
            return false;
        partitions_.ReadDisk(n_);
        return true;
    }

    // Unlike a bare LastError, Fail also sets Failed, which NextAttempt requires before it plans a
    // retry.
    bool Fail(const std::string& message)
    {
        task_.LastError = message;
        task_.Failed = true;
        return false;
    }

    void Stage(const std::string& text, std::int64_t from, std::uint32_t duration, std::int64_t to)
    {
        task_.ReportStage(text, from, duration, to);
    }

    // A Pause service replaces the real sleep, so the five-second retry pause need not block.
    void Pause(std::uint32_t ms)
    {
        if (maker_.services_.Pause)
            maker_.services_.Pause(ms);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }

    // The tools take the disk number as an int.
    int Tool() const { return static_cast<int>(n_); }

    TUsbMaker& maker_;
    TTaskThread& task_;
    TDiskManager& disks_;
    TDiskTools& tools_;
    TPartitionManager& partitions_;
    // The disk number, taken from task.Disk when the attempt is built.
    std::uint32_t n_;
    TStickSizes sizes_;
    bool completed_ = false;
};

TUsbMaker::TUsbMaker(const TMakerServices& services) : services_(services) {}

void TUsbMaker::Run(TTaskThread& task)
{
    // A missing disk, disk manager, tool set, partition manager or writer ends with the generic
    // failure text and no attempt.
    TDiskManager* disks = task.Owner.DiskManager();
    TDiskTools* tools = task.Owner.Tools();
    if (!task.Disk || !disks || !tools || !services_.Partitions || !services_.Writer) {
        task.LastError = kTaskFailedText;
        return;
    }
    TAttempt(*this, task, *disks, *tools).Run();
}

// Returns false without a message when a piece is missing.
bool TUsbMaker::PrepareDisk(TTaskThread& task)
{
    TDiskManager* disks = task.Owner.DiskManager();
    TDiskTools* tools = task.Owner.Tools();
    if (!task.Disk || !disks || !tools || !services_.Partitions)
        return false;
    return TAttempt(*this, task, *disks, *tools).PrepareDisk();
}

bool TUsbMaker::RestoreSpace(TTaskThread& task)
{
    TDiskManager* disks = task.Owner.DiskManager();
    TDiskTools* tools = task.Owner.Tools();
    if (!task.Disk || !disks || !tools || !services_.Partitions) {
        task.LastError = kTaskFailedText;
        return false;
    }
    return TAttempt(*this, task, *disks, *tools).RestoreSpace();
}

// Without an Ask service a Yes/No question answers No and any other Cancel. The lock question is
// thus declined and the upgrade question cancelled.
TStickAnswer TUsbMaker::Ask(const TStickQuestion& question)
{
    if (services_.Ask)
        return services_.Ask(question);
    return question.Buttons == TStickQuestion::TButtons::YesNo ? TStickAnswer::No : TStickAnswer::Cancel;
}

void TUsbMaker::ConfirmUpgrade(TTaskThread& task)
{
    TDiskManager* disks = task.Owner.DiskManager();
    if (!task.Disk || !disks || !services_.Partitions)
        return;
    const std::uint32_t n = task.Disk->Number;
    TStickQuestion notice;
    // A device in use gets the notice and ends without queuing, with ResultFlag untouched.
    if (disks->InUse(n)) {
        notice.Text = kDeviceInUseText;
        Ask(notice);
        return;
    }
    // ResultFlag stays false on every path below until the upgrade is queued.
    task.ResultFlag = false;
    const TStickSizes sizes = services_.Sizes ? services_.Sizes() : TStickSizes{};
    // A capacity of 4 ends with the notice. Values 0 to 2 choose the question below, and any other
    // value queues the upgrade unasked without EFI.
    const std::uint8_t capacity = disks->CheckCapacity(n, 4, sizes.UdMiB, sizes.EfiMiB);
    if (capacity == 4) {
        notice.Text = kNotMadeText;
        Ask(notice);
        return;
    }
    TStickQuestion question;
    question.Question = true;
    question.CancelDefault = true;
    question.Title = kUpgradeTitle;
    question.Buttons = TStickQuestion::TButtons::OkCancel;
    const char* caption = task.DeviceCaption.c_str();
    const bool usersPartition = services_.Partitions->Count(n) >= 2 &&
                                !StickEfiPartition(*services_.Partitions, services_.Files, n);
    bool efi = false;
    // A user's second partition overrides capacities 0 to 2. Only capacity 1 offers Yes/No/Cancel,
    // where Yes adds EFI; the others answer Ok or Cancel, and Ok leaves efi false.
    if (capacity <= 2 && usersPartition) {
        question.Text = Format(kUpgradeUsersPartitionFormat, caption, "\r\n", "\r\n", "\r\n");
    } else if (capacity == 0) {
        question.Text = Format(kUpgradePlainFormat, caption, "\r\n", "\r\n");
    } else if (capacity == 1) {
        question.Buttons = TStickQuestion::TButtons::YesNoCancel;
        question.Text = Format(kUpgradeAddEfiFormat, caption, "\r\n", "\r\n");
    } else if (capacity == 2) {
        question.Text = Format(kUpgradeNoRoomFormat, caption, "\r\n", "\r\n", "\r\n");
    }
    // Cancel ends without queuing; any other answer queues the upgrade write with a new usage
    // code.
    if (!question.Text.empty()) {
        const TStickAnswer answer = Ask(question);
        if (answer == TStickAnswer::Cancel)
            return;
        efi = answer == TStickAnswer::Yes;
    }
    task.ResultFlag = true;
    task.Owner.QueueUpgradeWrite(task.Disk, efi, NewCode());
}

// Only a failed job on a disk that still responds is retried. Its retry state is copied into a
// TMakeSettings for the ladder.
bool TUsbMaker::NextAttempt(const TTaskThread& ended, TMakeSettings& next)
{
    TDiskManager* disks = ended.Owner.DiskManager();
    if (!ended.Failed || !ended.Disk || !disks || !disks->Responds(ended.Disk->Number))
        return false;
    TMakeSettings failed;
    failed.UsbMode = ended.UsbMode;
    failed.Scheme = ended.Scheme;
    failed.Efi = ended.Efi;
    failed.VerifyFailed = ended.VerifyFailed;
    failed.UserRetry = ended.UserRetry;
    failed.RetryCount = ended.RetryCount;
    failed.SameRepeats = ended.SameRepeats;
    failed.ModeRepeats = ended.ModeRepeats;
    // Without system information the Windows version counts as earlier than 6.
    const bool vista = services_.System && services_.System->WindowsVersion().Major >= 6;
    const auto decided =
        NextMakeAttempt(failed, ended.TimedOut, ended.Owner.Config().DefaultLayoutScheme, vista);
    if (!decided)
        return false;
    next = *decided;
    return true;
}
