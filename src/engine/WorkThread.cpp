/*
 * Runs the worker's background loop. Each pass decides connectivity, frees ended tasks and starts
 * queued ones one at a time, pumps downloads, keeps the system awake while writing tasks exist,
 * advances smoothed progress, and then sleeps on wake_. The Queue methods build TTaskThread
 * objects and append them under lock_. Tasks call back through OnTaskDone and OnTaskProgress into
 * TaskDone and ReportProgress, and most page notices go through the UI dispatcher via OnUi.
 * SetActive starts and stops the loop. StopTasks stops tasks and parks those that outlive the
 * grace period in leftRunning_, so their objects are never freed under a running thread.
 */
#include "engine/WorkThread.h"

#include "base/Text.h"
#include "core/AppConfig.h"
#include "core/Constants.h"
#include "disk/DiskManager.h"
#include "engine/TaskThread.h"
#include "engine/UiDispatcher.h"
#include "imaging/DismClass.h"
#include "imaging/ISOClass.h"
#include "imaging/WimlibClass.h"
#include "imaging/WinImagingClass.h"
#include "net/Connectivity.h"
#include "net/XunleiClass.h"
#include "platform/Power.h"
#include "platform/SystemInfo.h"
#include "tools/CustomDiyClass.h"
#include "tools/GrubInstClass.h"
#include "tools/OscdimgClass.h"
#include "tools/QemuClass.h"
#include "tools/SevenZipClass.h"

#include <algorithm>
#include <chrono>

namespace {

// Kinds that do not make the program busy: they only read or refresh.
bool CountsAsBusy(TTaskKind kind)
{
    // IsBusy counts only started, unended tasks of kinds not listed here. So a running refresh or
    // update check never keeps DeviceArrived, DeviceRemoved or UpdateAvailable from acting.
    return kind != tkRefreshDisks && kind != tkLoadHotkeys && kind != tkUpdateProgram &&
           kind != tkCheckEnvironment && kind != tkDownloadComponents;
}

// Kinds that write a disk, an image or a download: the system must not sleep
// in the middle of one.
bool WritesData(TTaskKind kind)
{
    // WritingWork calls this for every unended task, and any match makes the loop ask the system
    // to stay awake.
    constexpr std::uint32_t writing =
        KindBit(tkRestoreSpace) | KindBit(tkMakeBootDisk) | KindBit(tkUpgradeBootDisk) |
        KindBit(tkInstallLocal) | KindBit(tkRemoveLocal) | KindBit(tkUpdateProgram) |
        KindBit(tkBackupSystem) | KindBit(tkFileBackupFull) | KindBit(tkFileBackup) | KindBit(tkFileRestore) |
        KindBit(tkSystemBackup) | KindBit(tkDeleteRestorePoint) | KindBit(tkRenameRestorePoint) |
        KindBit(tkDownloadComponents) | KindBit(tkPrepareDism);
    return (writing & KindBit(kind)) != 0;
}

// A smoothed report whose shown position may still move.
bool Smoothing(const TProgressInfo& p)
{
    // Only progress kinds 2 to 6 qualify, and only with a stamp (set when a task reported) and a
    // non-zero duration. The position stops one short of the target: with target 50 it climbs to
    // 49, and the task's own report brings 50.
    return p.Kind >= 2 && p.Kind <= 6 && p.Stamp != 0 && p.Duration != 0 && p.Position < p.Target - 1;
}

// The loop's pace while it has something to watch, and its longest sleep otherwise.
constexpr std::uint32_t kPassMs = 10;
// Also the spacing of connectivity decisions, which EvaluateConnectivity checks against the same
// 1000.
constexpr std::uint32_t kSecondMs = 1000;

std::uint32_t SteadyTicks()
{
    using namespace std::chrono;
    return static_cast<std::uint32_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The refresh of kind 0 by the disk manager: the disks, and when their list
// changed the partitions of every disk.
class TManagerRefresh : public IDiskRefresh {
public:
    explicit TManagerRefresh(TDiskManager& disks) : disks_(disks) {}
    // True from RefreshAll is what the refresh task reports as a changed disk list.
    bool Refresh() override { return disks_.RefreshAll(); }

private:
    TDiskManager& disks_;
};

} // namespace

// Any service left empty is filled from elsewhere: the global AppConfig, SteadyTicks, or adapters
// built and owned here. The tool classes exist only when the tool services are complete and a
// config exists, so later code tests them for null before queueing their tasks.
TWorkThread::TWorkThread(const TWorkServices& services)
    : services_(services), config_(services.Config ? services.Config : AppConfig)
{
    if (!services_.Ticks)
        services_.Ticks = SteadyTicks;
    if (services_.Tools.Complete() && config_) {
        const TToolServices& tools = services_.Tools;
        tools_ = std::make_unique<TDiskTools>(*config_, tools);
        bcdEdit_ = std::make_unique<TBCDEditClass>(*tools.Runner, *config_, *tools.System, tools.Registry,
                                                   tools.Redirection, tools.DiskManager, tools.DiskIo);
        grubInst_ =
            std::make_unique<TGrubInstClass>(*tools.Runner, *config_, tools.DiskManager, tools.DiskIo);
        oscdimg_ = std::make_unique<TOscdimgClass>(*tools.Runner, *config_, *tools.System);
        // Qemu also needs the program list and the memory query. Without them qemu_ stays null and
        // QueueTestBoot does nothing.
        if (services_.Programs && services_.AvailableMemory)
            qemu_ = std::make_unique<TQemuClass>(*config_, *tools.Files, tools.Archive, *services_.Programs,
                                                 services_.AvailableMemory);
        sevenZip_ = std::make_unique<TSevenZipClass>(*config_, *tools.Files);
        // customDiy_ takes sevenZip_ by reference, so sevenZip_ must be created first.
        customDiy_ = std::make_unique<TCustomDiyClass>(*tools.Runner, *config_, *tools.Files, *sevenZip_);
    }
    // A refresh supplied by the caller wins. Otherwise the adapter is owned here and
    // services_.Disks points into it.
    if (!services_.Disks && services_.DiskManager) {
        diskRefresh_ = std::make_unique<TManagerRefresh>(*services_.DiskManager);
        services_.Disks = diskRefresh_.get();
    }
    // NewMaker receives the worker itself, so the maker it returns can call back into it.
    if (!services_.Maker && services_.NewMaker) {
        maker_ = services_.NewMaker(*this);
        services_.Maker = maker_.get();
    }
    if (!services_.LocalMode && services_.NewLocalMode) {
        localMode_ = services_.NewLocalMode(*this);
        services_.LocalMode = localMode_.get();
    }
    WireImaging();
    WireDownloads();
}

// The Windows imaging adapter is always created. Wimlib, DISM and ISO handling need complete tool
// and imaging services and a config, and stay null otherwise.
void TWorkThread::WireImaging()
{
    const TImagingServices& imaging = services_.Imaging;
    winImaging_ = std::make_unique<TWinImagingClass>(imaging.Wimgapi, imaging.WimgapiPath);
    const TToolServices& tools = services_.Tools;
    if (!tools.Complete() || !config_ || !imaging.Complete())
        return;
    // A 64-bit build, or a 32-bit build running under WOW64, both mean 64-bit Windows.
    const bool windows64 = sizeof(void*) == 8 || tools.System->IsWow64();
    wimlib_ = std::make_unique<TWimlibClass>(*config_, *imaging.Launcher, *imaging.Services,
                                             *imaging.VolumeFiles, *winImaging_, windows64);
    dism_ = std::make_unique<TDismClass>(*tools.Runner, *config_, *tools.System, tools.Redirection);
    isoFiles_ = std::make_unique<TISOClass>(*imaging.VirtDisk, *tools.Runner, *config_, *tools.System);
    // wimlib reports on the task's thread; the pages hear it on theirs.
    wimlib_->OnOutput = [this](TWimlibClass&, int tag, const std::string& text) {
        OnUi([this, tag, text] {
            // EventKind and EventText are written on the UI thread, so handlers that read them
            // back from the worker see this event's values.
            EventKind = static_cast<std::uint8_t>(tag);
            EventText = text;
            if (OnWimText)
                OnWimText(*this, EventKind, text);
        });
    };
    wimlib_->OnPercent = [this](TWimlibClass&, int tag, int percent) {
        OnUi([this, tag, percent] {
            EventKind = static_cast<std::uint8_t>(tag);
            if (OnWimProgress)
                OnWimProgress(*this, EventKind, percent);
        });
    };
}

// Routes each download event. Fingerprints, removals and the updater's Clear run on the raising
// thread; only the page notices go through OnUi. Nothing is wired without a download adapter.
void TWorkThread::WireDownloads()
{
    TXunleiClass* downloads = services_.Downloads;
    if (!downloads)
        return;
    // Raised on the thread that pumps: the loop's, or the one that stopped them all.
    downloads->OnFingerprint = [this](const std::string& file) { return config_->FileHash(file); };
    downloads->OnCompleted = [this](const TDownloadSnapshot& download) { DownloadCompleted(download); };
    downloads->OnProgress = [this](const TDownloadSnapshot& download) {
        // Capturing the snapshot by reference is enough because Invoke returns only after the call
        // ran.
        OnUi([&] {
            if (OnDownloadProgress)
                OnDownloadProgress(*this, download);
        });
    };
    downloads->OnFailed = [this](const TDownloadSnapshot& download) {
        OnUi([&] {
            if (OnDownloadFailed)
                OnDownloadFailed(*this, download);
        });
    };
    downloads->OnFailureShown = [this](const TDownloadSnapshot& download) {
        OnUi([&] {
            if (OnDownloadFailureShown)
                OnDownloadFailureShown(*this, download);
        });
    };
    downloads->OnRemoved = [this](const TDownloadSnapshot& download) {
        if (services_.Update)
            services_.Update->Forget(download);
    };
    downloads->OnBatchDone = [this] {
        // Clearing sets the updater's idle event: the task waiting for the batch goes on.
        if (services_.Update)
            services_.Update->Clear();
        OnUi([this] {
            if (OnDownloadBatchDone)
                OnDownloadBatchDone(*this);
        });
    };
    // After every download has stopped, the updater is cleared and the ISO files are released. The
    // engine-closed notice goes out only when ShutdownDownloads started the stop.
    downloads->OnAllStopped = [this] {
        if (services_.Update)
            services_.Update->Clear();
        if (isoFiles_)
            isoFiles_->Release();
        if (!closingDownloads_)
            return;
        OnUi([this] {
            if (OnEngineClosed)
                OnEngineClosed(*this);
        });
    };
}

// Verifies a finished component download. Its file hash is compared with the module's hash by
// SameText, and an empty expected hash fails it. The pages hear OnDownloadVerified only when no
// updater is present or the updater's Install succeeds.
void TWorkThread::DownloadCompleted(const TDownloadSnapshot& download)
{
    // Reached only from OnCompleted, which is wired only when the adapter exists, so the adapter
    // is present here.
    TXunleiClass& downloads = *services_.Downloads;
    // Windows images and catalogue programs have owners of their own that this
    // program does not have yet; a component or the program is the updater's.
    if (download.Kind != 0 || !download.Module)
        return;
    if (download.Module->Hash.empty() ||
        !SameText(config_->FileHash(download.LocalPath), download.Module->Hash)) {
        downloads.FailVerified(download.Key);
        return;
    }
    downloads.MarkVerified(download.Key);
    // The updater marks what it installed, and fails what it could not.
    if (services_.Update && !services_.Update->Install(download))
        return;
    OnUi([&] {
        if (OnDownloadVerified)
            OnDownloadVerified(*this, download);
    });
}

void TWorkThread::PumpDownloads()
{
    if (services_.Downloads)
        services_.Downloads->Pump();
}

// Without a download adapter the close finishes at once on the calling thread. With one,
// closingDownloads_ makes OnAllStopped send OnEngineClosed, and the stop is pumped either right
// here or by the loop, which wake_ rouses.
void TWorkThread::ShutdownDownloads()
{
    if (!services_.Downloads) {
        if (isoFiles_)
            isoFiles_->Release();
        if (OnEngineClosed)
            OnEngineClosed(*this);
        return;
    }
    closingDownloads_ = true;
    services_.Downloads->Shutdown();
    if (!active_) {
        // No loop to pump: stop them here.
        services_.Downloads->Pump();
        return;
    }
    wake_.Set();
}

// The prompt needs the user's download consent, no busy task running, and a loop that is not
// stopping.
void TWorkThread::UpdateAvailable()
{
    if (!DownloadAgreed || IsBusy() || terminating_)
        return;
    SetStatus(nsOnline);
    OnUi([this] {
        if (OnUpdatePrompt)
            OnUpdatePrompt(*this);
    });
}

// Arrival queues a delayed refresh and removal an immediate one; both happen only while no busy
// task runs.
void TWorkThread::DeviceArrived()
{
    if (!IsBusy())
        QueueRefreshDisks(false, true);
}

void TWorkThread::DeviceRemoved()
{
    if (!IsBusy())
        QueueRefreshDisks(false, false);
}

// Stops the loop and every task, then detaches the download callbacks. Tasks still running after
// the grace period are released from their owners along with every tool adapter, so none is
// destroyed under a running thread.
TWorkThread::~TWorkThread()
{
    SetActive(false);
    // SetActive stops tasks only when the loop was active. This call covers a worker that was
    // never activated.
    StopTasks(0);
    if (TXunleiClass* downloads = services_.Downloads) {
        // The adapter outlives the worker: its last events must not reach it.
        downloads->OnFingerprint = nullptr;
        downloads->OnCompleted = downloads->OnProgress = downloads->OnFailed = downloads->OnFailureShown =
            downloads->OnRemoved = downloads->OnStopped = nullptr;
        downloads->OnBatchDone = downloads->OnAllStopped = nullptr;
    }
    std::lock_guard hold(lock_);
    // Tasks that ended meanwhile are freed normally here.
    std::erase_if(leftRunning_, [](const std::unique_ptr<TTaskThread>& task) { return task->Ended(); });
    if (leftRunning_.empty())
        return;
    // Threads that still run use their task objects and may still be inside
    // an adapter: both stay for them until the program ends.
    for (auto& task : leftRunning_)
        (void)task.release();
    (void)tools_.release();
    (void)oscdimg_.release();
    (void)qemu_.release();
    (void)bcdEdit_.release();
    (void)customDiy_.release();
    (void)winImaging_.release();
    (void)wimlib_.release();
    (void)dism_.release();
    (void)isoFiles_.release();
    (void)sevenZip_.release();
    (void)maker_.release();
    (void)localMode_.release();
}

std::uint32_t TWorkThread::Now()
{
    return services_.Ticks();
}

// On the UI thread the call runs at once. Elsewhere it is queued and this thread waits until it
// has run.
void TWorkThread::OnUi(const std::function<void()>& call)
{
    services_.Ui->Invoke(call);
}

void TWorkThread::HideMainWindow()
{
    OnUi([this] {
        if (OnHideMainWindow)
            OnHideMainWindow(*this, 0);
    });
}

// On the UI thread the event is polled every 5 ms with pending dispatcher calls run in between.
// Other threads wait without a limit.
void TWorkThread::WaitPumping(TEvent& event)
{
    // Threads that wait in Invoke for the user-interface thread are served
    // while that thread waits for them.
    while (!event.Wait(services_.Ui->IsUiThread() ? 5 : kWaitInfinite))
        services_.Ui->ProcessPending();
}

// Starting resets both events and launches Body. Stopping sets terminating_, wakes the loop, waits
// for its end, joins it, and then stops the tasks.
void TWorkThread::SetActive(bool value)
{
    if (value == active_)
        return;
    if (value) {
        terminating_ = false;
        wake_.Reset();
        ended_.Reset();
        active_ = true;
        thread_ = std::thread([this] {
            Body();
            ended_.Set();
        });
        return;
    }
    terminating_ = true;
    wake_.Set();
    // The loop may be blocked in OnUi at this moment. Pumping while waiting lets it finish before
    // the join.
    WaitPumping(ended_);
    thread_.join();
    active_ = false;
    StopTasks(0);
}

// Queued but unstarted tasks and ended ones do not count.
bool TWorkThread::IsBusy()
{
    std::lock_guard hold(lock_);
    for (const auto& task : tasks_)
        if (task->Started() && !task->Ended() && CountsAsBusy(task->Kind))
            return true;
    return false;
}

// A kindMask of 0 selects every kind. Each pass asks every selected task to stop and ends once
// none is still running or StopGraceMs has passed; on the UI thread, dispatcher calls are run
// between passes. Survivors move to leftRunning_, and ended tasks and selected unstarted ones
// leave the queue.
void TWorkThread::StopTasks(std::uint32_t kindMask)
{
    const auto selected = [kindMask](const TTaskThread& task) {
        return kindMask == 0 || (kindMask & KindBit(task.Kind)) != 0;
    };
    const auto running = [](const TTaskThread& task) { return task.Started() && !task.Ended(); };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(StopGraceMs);
    for (;;) {
        bool allEnded = true;
        {
            std::lock_guard hold(lock_);
            for (const auto& task : tasks_) {
                if (!selected(*task))
                    continue;
                task->Stop();
                // A task never started will not run any more: waiting for
                // its end would never return once the loop has stopped.
                if (running(*task))
                    allEnded = false;
            }
        }
        if (allEnded || std::chrono::steady_clock::now() >= deadline)
            break;
        if (services_.Ui->IsUiThread())
            services_.Ui->ProcessPending();
        // 10 ms between checks until the deadline.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::lock_guard hold(lock_);
    // Earlier survivors that have since ended are freed first.
    std::erase_if(leftRunning_, [](const std::unique_ptr<TTaskThread>& task) { return task->Ended(); });
    for (auto& task : tasks_) {
        // The move leaves a null slot, which the erase below drops.
        if (selected(*task) && running(*task))
            leftRunning_.push_back(std::move(task));
    }
    std::erase_if(tasks_, [&](const std::unique_ptr<TTaskThread>& task) {
        return !task || task->Ended() || (!task->Started() && selected(*task));
    });
}

std::size_t TWorkThread::TasksLeftRunning()
{
    std::lock_guard hold(lock_);
    return static_cast<std::size_t>(std::count_if(leftRunning_.begin(), leftRunning_.end(),
                                                  [](const auto& task) { return !task->Ended(); }));
}

// Every download is stopped as well, before the two reinstall-backup kinds.
void TWorkThread::StopBackupTasks()
{
    if (services_.Downloads)
        services_.Downloads->StopAll();
    StopTasks(KindBit(tkBackupSystem) | KindBit(tkFileBackupFull));
}

void TWorkThread::StopImageSearch()
{
    StopTasks(KindBit(tkSearchImages));
}

// Needs the online edition plus either a confirmed internet link or just a connection.
bool TWorkThread::CanDownload()
{
    return config_->OnlineEdition && (online_ || connected_);
}

// The task is already queued when this returns, so the loop may start it as soon as wake_ is set.
TTaskThread& TWorkThread::NewTask(TTaskKind kind, bool progress)
{
    auto task = std::make_unique<TTaskThread>(*this, kind);
    task->OnTaskDone = [this](TTaskThread& done) { TaskDone(done); };
    if (progress)
        task->OnTaskProgress = [this](TTaskThread& from, const TProgressInfo& info) {
            ReportProgress(&from, info);
        };
    TTaskThread& result = *task;
    Append(std::move(task));
    return result;
}

void TWorkThread::Append(std::unique_ptr<TTaskThread> task)
{
    // Queued from the user-interface thread, the worker thread (SetOnline)
    // and task threads alike.
    {
        std::lock_guard hold(lock_);
        tasks_.push_back(std::move(task));
    }
    // Waking lets the loop start the task without waiting out its sleep.
    wake_.Set();
}

// initial is stored inverted in Option. No progress slot is set, so a refresh never touches the
// progress record.
void TWorkThread::QueueRefreshDisks(bool initial, bool delay)
{
    if (!services_.Disks)
        return;
    auto task = std::make_unique<TTaskThread>(*this, tkRefreshDisks);
    task->Option = !initial;
    task->DelayedStart = delay;
    task->OnTaskDone = [this](TTaskThread& done) { TaskDone(done); };
    Append(std::move(task));
}

void TWorkThread::QueueUpdateCheck(bool automatic)
{
    if (!services_.Update)
        return;
    auto task = std::make_unique<TTaskThread>(*this, tkUpdateProgram);
    task->Option = automatic;
    task->OnTaskDone = [this](TTaskThread& done) { TaskDone(done); };
    Append(std::move(task));
}

void TWorkThread::QueueCancelReinstall()
{
    NewTask(tkCancelBackups, false);
}

void TWorkThread::QueueCustomise()
{
    NewTask(tkCustomizeMenu, false);
}

void TWorkThread::QueueLoadHotkeys()
{
    NewTask(tkLoadHotkeys, false);
}

void TWorkThread::QueueDism()
{
    if (dism_)
        NewTask(tkPrepareDism, false);
}

// Queued as tkNoOp, and TaskDone reports it through OnSystemBackupDone.
void TWorkThread::QueueSystemRestore(const std::string& file, std::uint8_t kind, std::int32_t index)
{
    auto task = std::make_unique<TTaskThread>(*this, tkNoOp);
    task->FileName = file;
    task->BackupKind = kind;
    task->Index = index;
    task->OnTaskDone = [this](TTaskThread& done) { TaskDone(done); };
    Append(std::move(task));
}

void TWorkThread::QueueDownloadComponents(bool automatic)
{
    if (!services_.Update)
        return;
    auto task = std::make_unique<TTaskThread>(*this, tkDownloadComponents);
    task->Option = automatic;
    task->OnTaskDone = [this](TTaskThread& done) { TaskDone(done); };
    Append(std::move(task));
}

// Needs qemu_, which exists only with complete tools, a config, programs and the memory query.
void TWorkThread::QueueTestBoot(const TDiskInfo* disk, std::uint8_t firmware)
{
    if (!qemu_)
        return;
    auto task = std::make_unique<TTaskThread>(*this, tkTestBoot);
    task->Disk = disk;
    task->TestFirmware = firmware;
    task->OnTaskDone = [this](TTaskThread& done) { TaskDone(done); };
    Append(std::move(task));
}

// Copies the attempt's settings into the task. TaskDone calls this again with the maker's next
// settings for as long as NextAttempt allows.
void TWorkThread::QueueMakeBootDisk(const TDiskInfo* disk, const TMakeSettings& settings,
                                    const std::string& jobCode, std::uint8_t fileSystem)
{
    if (!services_.Maker)
        return;
    auto task = std::make_unique<TTaskThread>(*this, tkMakeBootDisk);
    task->Disk = disk;
    task->UsbMode = settings.UsbMode;
    task->Scheme = settings.Scheme;
    task->Efi = settings.Efi;
    task->VerifyFailed = settings.VerifyFailed;
    task->UserRetry = settings.UserRetry;
    task->RetryCount = settings.RetryCount;
    task->SameRepeats = settings.SameRepeats;
    task->ModeRepeats = settings.ModeRepeats;
    task->JobCode = jobCode;
    task->FileSystem = fileSystem;
    task->OnTaskDone = [this](TTaskThread& done) { TaskDone(done); };
    task->OnTaskProgress = [this](TTaskThread& from, const TProgressInfo& info) {
        ReportProgress(&from, info);
    };
    Append(std::move(task));
}

void TWorkThread::QueueUpgradeWrite(const TDiskInfo* disk, bool efi, const std::string& jobCode)
{
    if (!services_.Maker)
        return;
    auto task = std::make_unique<TTaskThread>(*this, tkUpgradeBootDisk);
    task->Disk = disk;
    task->Efi = efi;
    task->JobCode = jobCode;
    task->OnTaskDone = [this](TTaskThread& done) { TaskDone(done); };
    task->OnTaskProgress = [this](TTaskThread& from, const TProgressInfo& info) {
        ReportProgress(&from, info);
    };
    Append(std::move(task));
}

// No progress slot is set: the result reaches OnUpgradeDone as ResultFlag.
void TWorkThread::QueueUpgrade(const TDiskInfo* disk, const std::string& caption)
{
    if (!services_.Maker)
        return;
    auto task = std::make_unique<TTaskThread>(*this, tkConfirmUpgrade);
    task->Disk = disk;
    task->DeviceCaption = caption;
    task->OnTaskDone = [this](TTaskThread& done) { TaskDone(done); };
    Append(std::move(task));
}

void TWorkThread::QueueRestoreSpace(const TDiskInfo* disk)
{
    if (!services_.Maker)
        return;
    auto task = std::make_unique<TTaskThread>(*this, tkRestoreSpace);
    task->Disk = disk;
    task->OnTaskDone = [this](TTaskThread& done) { TaskDone(done); };
    task->OnTaskProgress = [this](TTaskThread& from, const TProgressInfo& info) {
        ReportProgress(&from, info);
    };
    Append(std::move(task));
}

void TWorkThread::QueueLocalInstall(const TLocalInstallRequest& request)
{
    if (!services_.LocalMode)
        return;
    auto task = std::make_unique<TTaskThread>(*this, tkInstallLocal);
    task->LocalInstall = request;
    task->Partition = request.Partition.get();
    // Context carries the request's origin, so TaskDone can pass it to the completion handler.
    task->Context = request.Origin;
    task->OnTaskDone = [this](TTaskThread& done) { TaskDone(done); };
    task->OnTaskProgress = [this](TTaskThread& from, const TProgressInfo& info) {
        ReportProgress(&from, info);
    };
    Append(std::move(task));
}

void TWorkThread::QueueLocalRemove(const TLocalRemoveRequest& request)
{
    if (!services_.LocalMode)
        return;
    auto task = std::make_unique<TTaskThread>(*this, tkRemoveLocal);
    task->LocalRemove = request;
    task->Context = request.Origin;
    task->OnTaskDone = [this](TTaskThread& done) { TaskDone(done); };
    task->OnTaskProgress = [this](TTaskThread& from, const TProgressInfo& info) {
        ReportProgress(&from, info);
    };
    Append(std::move(task));
}

// Builds a default request for the Windows partition: boot method 0, the fixed menu title, a
// 5-second wait, made the default. Returns false when local mode, the disk manager or that
// partition is missing; true means only that the task was queued.
bool TWorkThread::InstallPEToSystemDrive(std::uint8_t origin)
{
    if (!services_.LocalMode || !services_.DiskManager)
        return false;
    TLocalInstallRequest request;
    request.Partition = services_.DiskManager->WindowsPartition();
    if (!request.Partition)
        return false;
    request.BootMethod = 0;
    request.MenuTitle = kLocalMenuTitle;
    request.WaitTime = 5;
    request.Origin = origin;
    request.MakeDefault = true;
    QueueLocalInstall(request);
    return true;
}

// A copy of the queue's kinds in queue order, taken under the lock.
std::vector<TTaskKind> TWorkThread::QueuedKinds()
{
    std::lock_guard hold(lock_);
    std::vector<TTaskKind> kinds;
    for (const auto& task : tasks_)
        kinds.push_back(task->Kind);
    return kinds;
}

// Each pass runs in a fixed order and then sleeps on wake_ for NextPassIn milliseconds. Queueing,
// a task's progress report, or a stop request cut the sleep short.
void TWorkThread::Body()
{
    // A stored manifest whose components fail the check is marked not stored before any offline
    // status is chosen from it.
    if (config_->ManifestStored && !config_->CheckComponents())
        config_->SetManifestStored(false);
    while (!terminating_) {
        EvaluateConnectivity();
        ServiceTasks();
        PumpDownloads();
        HoldAwake(WritingWork());
        AdvanceProgress();
        wake_.Wait(NextPassIn());
    }
    // The loop ends only when the worker stops, and its tasks are stopped next.
    HoldAwake(false);
}

// Only Ended is tested, so queued tasks that have not started count too.
bool TWorkThread::WritingWork()
{
    std::lock_guard hold(lock_);
    return std::any_of(tasks_.begin(), tasks_.end(),
                       [](const auto& task) { return !task->Ended() && WritesData(task->Kind); });
}

// Calls the power service only when the wanted state differs from the held one.
void TWorkThread::HoldAwake(bool value)
{
    if (!services_.Power || value == awake_)
        return;
    // A refused request is asked again on the next pass.
    if (services_.Power->KeepSystemAwake(value))
        awake_ = value;
}

// While tasks exist or smoothing runs, or downloads need pumping, the answer is 10 ms; an idle
// offline edition waits 1000 ms. Otherwise it is the time left to the next probe: 300 ms after a
// probe gives 700, and once a second has passed it gives 10.
std::uint32_t TWorkThread::NextPassIn()
{
    {
        // A running task is freed within a pass of its end, and smoothing
        // moves in steps of whole passes, as when the loop never slept longer.
        std::lock_guard hold(lock_);
        if (!tasks_.empty() || Smoothing(progress_))
            return kPassMs;
    }
    if (services_.Downloads && services_.Downloads->NeedsPump())
        return kPassMs;
    // Idle: nothing changes before the next connectivity decision unless a
    // queue operation or a progress report wakes the loop.
    if (!config_->OnlineEdition)
        return kSecondMs;
    // The unsigned subtraction keeps the gap correct across a tick wrap.
    const std::uint32_t since = Now() - lastProbe_;
    return since >= kSecondMs ? kPassMs : kSecondMs - since;
}

void TWorkThread::ServiceTasks()
{
    std::lock_guard hold(lock_);
    // Appends take the lock too, so the queue cannot change under this walk.
    for (std::size_t i = tasks_.size(); i-- > 0;) {
        TTaskThread& task = *tasks_[i];
        if (task.Started() && task.Ended())
            tasks_.erase(tasks_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    for (auto& task : tasks_) {
        // Once stopping, unstarted tasks are left for StopTasks to drop.
        if (task->Started() || terminating_)
            continue;
        // One at a time: each task is running before the next one starts.
        task->Start();
        // This waits while holding lock_, so a task must signal StartedEvent before anything that
        // takes lock_.
        task->StartedEvent.Wait(kWaitInfinite);
    }
}

// First derives connected_ and online_ from the system flag and, when the network list answers,
// its connected and internet flags. A failed list query falls back to the system flag, and a
// disconnected system clears online_. Then, at most once per 1000 ticks, it decides: offline
// without a connection, online when the list saw internet, otherwise an idle checker probes the
// update server and its answer calls SetOnline.
void TWorkThread::EvaluateConnectivity()
{
    INetworkStatus* network = services_.Network;
    const bool systemConnected = network && network->SystemConnected();
    if (network && network->HasNetworkList()) {
        bool listConnected = false, internet = false;
        if (!network->NetworkListState(listConnected, internet)) {
            connected_ = systemConnected;
        } else if (systemConnected) {
            connected_ = listConnected;
            online_ = listConnected && internet;
        } else {
            online_ = false;
        }
    } else {
        connected_ = systemConnected;
    }

    if (!config_->OnlineEdition) {
        SetStatus(nsComplete);
        return;
    }
    const std::uint32_t now = Now();
    // probed_ lets the first pass decide at once, whatever the tick value is.
    if (probed_ && now - lastProbe_ < 1000)
        return;
    if (!connected_ || !systemConnected) {
        SetOnline(false);
    } else if (online_) {
        SetOnline(true);
    } else if (services_.Checker && services_.Checker->Idle()) {
        // nsChecking is shown only before the first probe; later probes leave the status alone.
        if (!checkerUsed_) {
            checkerUsed_ = true;
            SetStatus(nsChecking);
        }
        services_.Checker->Start(
            ConnectivityProbeUrl(config_->Services.UpdateServer,
                                 static_cast<std::uint16_t>(config_->Services.UpdatePort)),
            [this](bool reachable) { SetOnline(reachable); });
    }
    probed_ = true;
    lastProbe_ = now;
}

// online_ is stored on every call, but the method acts only when the value differs from the last
// one reported. Going online queues the component download after a version change, or an update
// check otherwise. Going offline shows whether a stored manifest exists.
void TWorkThread::SetOnline(bool value)
{
    {
        std::lock_guard hold(stateLock_);
        online_ = value;
        if (lastReported_ == static_cast<std::uint8_t>(value))
            return;
        lastReported_ = static_cast<std::uint8_t>(value);
    }
    if (value) {
        SetStatus(nsFetchingUpdate);
        if (config_->VersionChanged)
            QueueDownloadComponents(true);
        else
            QueueUpdateCheck(true);
        // The usage reporter's start report and the driver installer join here once they exist.
    } else {
        SetStatus(config_->ManifestStored ? nsOfflineLocal : nsOfflineFilesOnly);
    }
}

// Duplicate statuses are dropped under stateLock_, and the notice goes out after the lock is
// released.
void TWorkThread::SetStatus(std::uint8_t status)
{
    {
        std::lock_guard hold(stateLock_);
        if (status_ == status)
            return;
        status_ = status;
    }
    OnUi([this, status] {
        if (OnStatusChanged)
            OnStatusChanged(*this, status);
    });
}

// A non-null task marks a task's own report: it stamps the record with the current time and takes
// its position as the smoothing start. A null task comes from AdvanceProgress and keeps the stamp
// and start.
void TWorkThread::ReportProgress(TTaskThread* task, const TProgressInfo& info)
{
    TProgressInfo copy;
    {
        std::lock_guard hold(lock_);
        progress_ = info;
        if (task) {
            progress_.Stamp = Now();
            progress_.Start = info.Position;
        }
        copy = progress_;
    }
    // A new report may start smoothing: the loop must not sleep through it.
    if (task)
        wake_.Set();
    // The user-interface thread may be waiting for this lock (IsBusy,
    // StopTasks), so the record goes over as a copy with the lock released.
    if (terminating_)
        return;
    OnUi([this, &copy] {
        if (OnProgress)
            OnProgress(*this, copy);
    });
}

TProgressInfo TWorkThread::ProgressSnapshot()
{
    std::lock_guard hold(lock_);
    return progress_;
}

void TWorkThread::ClearProgress()
{
    std::lock_guard hold(lock_);
    progress_ = TProgressInfo{};
}

// Moves the shown position one step every Duration/span milliseconds. For example, start 20,
// target 50 and duration 6000 give span 30 and step 200, so the position rises by one every 200 ms
// until it reaches 49.
void TWorkThread::AdvanceProgress()
{
    TProgressInfo copy;
    {
        std::lock_guard hold(lock_);
        TProgressInfo& p = progress_;
        if (!Smoothing(p))
            return;
        const auto span = static_cast<std::uint32_t>(p.Target - p.Start);
        if (span == 0)
            return;
        // A duration shorter than the span gives a step of 0, so the position rises by one on
        // every pass.
        const std::uint32_t step = p.Duration / span;
        // Compared as distances, so the tick counter may wrap.
        const std::uint32_t now = Now();
        // A newer report, whose stamp is later than the last step, restarts the step timer from
        // that stamp.
        if (static_cast<std::int32_t>(lastStep_ - p.Stamp) < 0)
            lastStep_ = p.Stamp;
        if (now - lastStep_ < step)
            return;
        ++p.Position;
        lastStep_ = now;
        copy = p;
    }
    // Published with no task, so Stamp and Start stay as they were.
    ReportProgress(nullptr, copy);
}

void TWorkThread::AskDownload(std::uint8_t kind)
{
    // Set before the notice, so handlers can also read it from the worker.
    NoticeKind = kind;
    OnUi([this, kind] {
        if (OnDownloadNotice)
            OnDownloadNotice(*this, kind);
    });
}

// Reached through each task's OnTaskDone. It copies the task's error into LastError, then calls
// the completion slot for the task's kind directly; the kinds that showed progress also clear the
// record first.
void TWorkThread::TaskDone(TTaskThread& task)
{
    LastError = task.LastError;
    IComponentUpdater* update = services_.Update;
    switch (task.Kind) {
    case tkRefreshDisks:
        // A refresh that found no change is retried after a delay up to three times. The next
        // unchanged result, or any change, sends the notice and resets the count.
        if (task.DisksChanged || refreshRetries_ > 2) {
            refreshRetries_ = 0;
            if (OnDisksRefreshed)
                OnDisksRefreshed(task, 0);
        } else {
            ++refreshRetries_;
            QueueRefreshDisks(false, true);
        }
        break;
    case tkLoadHotkeys:
        if (OnHotkeysLoaded)
            OnHotkeysLoaded(*this, 0);
        break;
    case tkRestoreSpace:
        ClearProgress();
        if (OnRestoreSpaceDone)
            OnRestoreSpaceDone(task);
        break;
    case tkMakeBootDisk: {
        // The usage report comes with the reporter. A retry keeps the page
        // showing progress: the user is told only when the job ends.
        TMakeSettings next;
        // When NextAttempt fills next and returns true, the job is queued again with the same
        // disk, job code and file system, and no completion is sent.
        if (services_.Maker && services_.Maker->NextAttempt(task, next)) {
            QueueMakeBootDisk(task.Disk, next, task.JobCode, task.FileSystem);
            break;
        }
        ClearProgress();
        if (OnMakeDone)
            OnMakeDone(task);
        break;
    }
    case tkUpgradeBootDisk:
        ClearProgress();
        if (OnUpgradeWriteDone)
            OnUpgradeWriteDone(task);
        break;
    case tkInstallLocal:
        ClearProgress();
        if (OnLocalInstallDone)
            OnLocalInstallDone(*this, task.Context);
        break;
    case tkRemoveLocal:
        ClearProgress();
        if (OnLocalRemoveDone)
            OnLocalRemoveDone(task, task.Context);
        break;
    case tkTestBoot:
        if (OnTestBootDone)
            OnTestBootDone(task, 0);
        break;
    case tkUpdateProgram:
        // With a manifest, a pending update or incomplete components leaves the status as it was.
        if (!online_ || !update || !update->HasManifest())
            SetStatus(nsServerDown);
        else if (!update->UpdatePending() && update->BasicComplete() && update->BranchComplete())
            SetStatus(nsOnline);
        break;
    case tkCustomizeMenu:
        if (OnCustomiseDone)
            OnCustomiseDone(*this, 0);
        break;
    case tkConfirmUpgrade:
        ClearProgress();
        if (OnUpgradeDone)
            OnUpgradeDone(*this, task.ResultFlag);
        break;
    case tkCheckEnvironment:
        if (OnEnvironmentChecked)
            OnEnvironmentChecked(*this, 0);
        break;
    case tkBackupSystem:
    case tkFileBackupFull:
        if (OnReinstallBackupDone)
            OnReinstallBackupDone(*this, task.Kind);
        break;
    case tkCancelBackups:
        if (OnReinstallCancelled)
            OnReinstallCancelled(*this, 0);
        break;
    case tkFileBackup:
    case tkFileRestore:
        if (OnFileBackupDone)
            OnFileBackupDone(*this, task.Kind);
        break;
    case tkSystemBackup:
    case tkNoOp:
    case tkDeleteRestorePoint:
    case tkRenameRestorePoint:
        if (OnSystemBackupDone)
            OnSystemBackupDone(*this, task.Kind);
        break;
    case tkSearchImages:
        if (OnImageSearchDone)
            OnImageSearchDone(*this, task.Context);
        break;
    case tkListIsoImages:
        if (OnIsoSearchDone)
            OnIsoSearchDone(*this, task.ResultList);
        break;
    case tkDownloadComponents:
        // Automatic downloads (Option) notify only when ResultFlag is false and the basic and
        // branch components are complete; requested ones always notify.
        SetStatus(online_ && update && update->HasManifest() ? nsOnline : nsServerDown);
        if (OnDownloadAllDone && (!task.Option || (!task.ResultFlag && update && update->BasicComplete() &&
                                                   update->BranchComplete())))
            OnDownloadAllDone(*this, task.ResultFlag);
        break;
    case tkPrepareDism:
        if (OnDismDone)
            OnDismDone(*this, 0);
        break;
    // Kinds without a completion slot end silently.
    default:
        break;
    }
}
