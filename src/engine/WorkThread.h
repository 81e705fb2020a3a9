#pragma once

#include "engine/EngineServices.h"
#include "engine/ProgressInfo.h"
#include "engine/TaskKind.h"
#include "platform/Event.h"
#include "tools/BCDEditClass.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TGrubInstClass;
class TOscdimgClass;
class TQemuClass;
class TCustomDiyClass;
class TDismClass;
class TISOClass;
class TWimlibClass;
class TWinImagingClass;
class TSevenZipClass;
class TTaskThread;
class TXunleiClass;
struct TDiskInfo;
struct TDownloadSnapshot;

// How long StopTasks waits for stopped tasks to end. A task that is still
// running then (stuck in a call that no stop reaches) is left to its thread,
// so that closing the program never hangs on it.
constexpr std::uint32_t kStopGraceMs = 10000;

// The one background worker: it queues and runs the tasks, watches the
// network, smooths progress, and delivers every event to the handler slots on
// the user-interface thread.
class TWorkThread {
public:
    explicit TWorkThread(const TWorkServices& services);
    ~TWorkThread();
    TWorkThread(const TWorkThread&) = delete;
    TWorkThread& operator=(const TWorkThread&) = delete;

    // Handler slots, filled by the main window; an empty slot is skipped.
    using TTaskSlot = std::function<void(TTaskThread&, int)>;
    using TWorkerSlot = std::function<void(TWorkThread&, int)>;
    TTaskSlot OnDisksRefreshed;
    TWorkerSlot OnHotkeysLoaded;
    std::function<void(TTaskThread&)> OnRestoreSpaceDone;
    TWorkerSlot OnLocalInstallDone;
    TTaskSlot OnLocalRemoveDone;
    TTaskSlot OnTestBootDone;
    std::function<void(TTaskThread&)> OnMakeDone;
    std::function<void(TTaskThread&)> OnUpgradeWriteDone;
    TWorkerSlot OnUpgradeDone;
    std::function<void(TWorkThread&, const TProgressInfo&)> OnProgress;
    TWorkerSlot OnCustomiseDone;
    // Kind 9 hides the main window while the personalisation tool runs; its
    // completion (OnCustomiseDone) brings the window back.
    TWorkerSlot OnHideMainWindow;
    std::function<void(TWorkThread&)> OnUpdatePrompt;
    TWorkerSlot OnEnvironmentChecked;
    TWorkerSlot OnReinstallBackupDone;
    TWorkerSlot OnReinstallCancelled;
    TWorkerSlot OnFileBackupDone;
    TWorkerSlot OnSystemBackupDone;
    TWorkerSlot OnImageSearchDone;
    std::function<void(TWorkThread&, const std::vector<std::string>&)> OnIsoSearchDone;
    TWorkerSlot OnDownloadAllDone;
    TWorkerSlot OnDownloadNotice;
    TWorkerSlot OnStatusChanged;
    TWorkerSlot OnDismDone;
    // wimlib's lines and percentages, with the caller's tag (EventKind).
    std::function<void(TWorkThread&, std::uint8_t kind, const std::string& text)> OnWimText;
    std::function<void(TWorkThread&, std::uint8_t kind, int percent)> OnWimProgress;
    // The download engine's events (see PumpDownloads).
    using TDownloadSlot = std::function<void(TWorkThread&, const TDownloadSnapshot&)>;
    TDownloadSlot OnDownloadProgress;
    TDownloadSlot OnDownloadFailed;
    TDownloadSlot OnDownloadVerified;
    TDownloadSlot OnDownloadFailureShown;
    std::function<void(TWorkThread&)> OnDownloadBatchDone;
    // The engine has shut down after ShutdownDownloads: the window may go.
    std::function<void(TWorkThread&)> OnEngineClosed;

    // Outcome of the task whose completion is being handled; empty on success.
    // Written only on the user-interface thread.
    std::string LastError;
    std::atomic<bool> DownloadAgreed{false};
    std::uint8_t NoticeKind = 0;
    // Payload of the last imaging event; written only on the user-interface thread.
    std::uint8_t EventKind = 0;
    std::string EventText;

    // Control.
    void SetActive(bool value);
    bool Active() const { return active_; }
    bool IsBusy();
    // Stops the tasks of the kinds in kindMask (bit = kind; 0 = all) and
    // returns when every one of them has ended, or after StopGraceMs. A task
    // still running then leaves the list without being freed (its thread still
    // uses it); it reports no completion and no longer counts as busy.
    void StopTasks(std::uint32_t kindMask);
    std::uint32_t StopGraceMs = kStopGraceMs;
    // Tasks that StopTasks left running and whose threads have not ended yet.
    std::size_t TasksLeftRunning();
    void StopBackupTasks();
    // The main window is closing: the download engine stops everything and
    // OnEngineClosed follows (at once without an engine).
    void ShutdownDownloads();
    // The updater found something while checking: the update prompt, when the
    // user agreed to downloads and nothing is busy.
    void UpdateAvailable();
    void StopImageSearch();
    bool CanDownload();
    bool Terminating() const { return terminating_; }

    // The device notifier's events: a device arrived (its disk may need a
    // moment before it answers, so the refresh is delayed) or went away.
    // Neither queues anything while a disk task runs.
    void DeviceArrived();
    void DeviceRemoved();

    // Queue operations of the kinds whose services exist.
    void QueueRefreshDisks(bool initial, bool delay);
    void QueueUpdateCheck(bool automatic);
    void QueueCancelReinstall();
    void QueueSystemRestore(const std::string& file, std::uint8_t kind, std::int32_t index);
    void QueueDownloadComponents(bool automatic);
    // firmware: a TBootMode. Only when the emulator's services were given.
    void QueueTestBoot(const TDiskInfo* disk, std::uint8_t firmware);
    void QueueCustomise();
    // The start-up load (kind 1) and the DISM preparation (kind 25).
    void QueueLoadHotkeys();
    void QueueDism();
    // A make attempt (kind 3) and an upgrade write (kind 4); only with a stick maker.
    void QueueMakeBootDisk(const TDiskInfo* disk, const TMakeSettings& settings, const std::string& jobCode,
                           std::uint8_t fileSystem);
    void QueueUpgradeWrite(const TDiskInfo* disk, bool efi, const std::string& jobCode);
    // The upgrade decision (kind 10) for the stick the page shows as caption,
    // and the space restore (kind 2); only with a stick maker.
    void QueueUpgrade(const TDiskInfo* disk, const std::string& caption);
    void QueueRestoreSpace(const TDiskInfo* disk);
    // The local-mode install (kind 5) and removal (kind 6); only with a local
    // mode. The task's Context is the request's Origin.
    void QueueLocalInstall(const TLocalInstallRequest& request);
    void QueueLocalRemove(const TLocalRemoveRequest& request);
    // Kind 5 on the Windows volume with the fixed settings of the reinstall
    // wizard and the backup page; false when no partition matches.
    bool InstallPEToSystemDrive(std::uint8_t origin);

    // Connectivity.
    void SetOnline(bool value);
    bool Online() const { return online_; }
    bool Connected() const { return connected_; }
    std::uint8_t Status() const { return status_; }
    void SetStatus(std::uint8_t status);

    // Progress relay, called on a task's thread (task null: a smoothing step).
    void ReportProgress(TTaskThread* task, const TProgressInfo& info);
    TProgressInfo ProgressSnapshot();
    void ClearProgress();
    // A task asks the user interface to show its component-download notice.
    void AskDownload(std::uint8_t kind);

    // One pass of the loop's parts, for the loop and for tests.
    void EvaluateConnectivity();
    void ServiceTasks();
    void AdvanceProgress();
    // Lets the download engine poll its tasks; its events come back through
    // the slots above on the user-interface thread.
    void PumpDownloads();

    // The kinds in the queue, oldest first.
    std::vector<TTaskKind> QueuedKinds();

    // Services, for the tasks.
    IUiDispatcher& Ui() { return *services_.Ui; }
    TAppConfig& Config() { return *config_; }
    IComponentUpdater* Update() { return services_.Update; }
    TXunleiClass* Downloads() { return services_.Downloads; }
    IDiskRefresh* Disks() { return services_.Disks; }
    IStickMaker* Maker() { return services_.Maker; }
    ILocalMode* LocalMode() { return services_.LocalMode; }
    TLocalPEManagerClass* LocalPE() { return services_.LocalPE; }
    TDiskManager* DiskManager() { return services_.DiskManager; }
    // The partitioning tool adapters; nullptr when their services were not given.
    TDiskTools* Tools() { return tools_.get(); }
    // What the tools above were built over.
    const TToolServices& ToolServices() const { return services_.Tools; }
    // The ISO and test-boot adapters; nullptr when their services were not given.
    TOscdimgClass* Oscdimg() { return oscdimg_.get(); }
    TQemuClass* Qemu() { return qemu_.get(); }
    // The BCD store editor; nullptr when the tools' services were not given.
    TBCDEditClass* BcdEdit() { return bcdEdit_.get(); }
    // The loader MBR and loader menu adapter; nullptr like the BCD editor.
    TGrubInstClass* GrubInst() { return grubInst_.get(); }
    // The archive and personalisation adapters; nullptr like the tools.
    TSevenZipClass* SevenZip() { return sevenZip_.get(); }
    TCustomDiyClass* CustomDiy() { return customDiy_.get(); }
    // The imaging adapters; nullptr when their services were not given (the
    // image-list reader always exists).
    TWimlibClass* Wimlib() { return wimlib_.get(); }
    TDismClass* Dism() { return dism_.get(); }
    TWinImagingClass& WinImaging() { return *winImaging_; }
    TISOClass* IsoFiles() { return isoFiles_.get(); }
    // Runs OnHideMainWindow on the user-interface thread and returns after it ran.
    void HideMainWindow();
    std::uint32_t Now();

    // The completion dispatcher, on the user-interface thread.
    void TaskDone(TTaskThread& task);

private:
    TTaskThread& NewTask(TTaskKind kind, bool progress);
    void Append(std::unique_ptr<TTaskThread> task);
    void Body();
    // Milliseconds the loop may sleep before its next pass.
    std::uint32_t NextPassIn();
    // The system stays awake while a task that writes is queued or running;
    // on the loop's thread only, since the request belongs to its thread.
    void HoldAwake(bool value);
    bool WritingWork();
    // Runs call on the user-interface thread; waits of that thread pump meanwhile.
    void OnUi(const std::function<void()>& call);
    void WaitPumping(TEvent& event);
    void WireDownloads();
    void WireImaging();
    void DownloadCompleted(const TDownloadSnapshot& download);

    TWorkServices services_;
    std::unique_ptr<IDiskRefresh> diskRefresh_; // serves the refresh from DiskManager
    TAppConfig* config_;
    std::unique_ptr<TDiskTools> tools_;
    std::unique_ptr<TOscdimgClass> oscdimg_;
    std::unique_ptr<TQemuClass> qemu_;
    std::unique_ptr<TBCDEditClass> bcdEdit_;
    std::unique_ptr<TGrubInstClass> grubInst_;
    std::unique_ptr<TSevenZipClass> sevenZip_;
    std::unique_ptr<TCustomDiyClass> customDiy_;
    std::unique_ptr<TWinImagingClass> winImaging_;
    std::unique_ptr<TWimlibClass> wimlib_;
    std::unique_ptr<TDismClass> dism_;
    std::unique_ptr<TISOClass> isoFiles_;
    std::unique_ptr<IStickMaker> maker_;    // built by NewMaker over the tools above
    std::unique_ptr<ILocalMode> localMode_; // built by NewLocalMode, like maker_
    std::mutex lock_;                       // guards tasks_ and progress_
    std::vector<std::unique_ptr<TTaskThread>> tasks_;
    // Left running by StopTasks: freed once their threads end, leaked when
    // the worker goes before that.
    std::vector<std::unique_ptr<TTaskThread>> leftRunning_;
    TProgressInfo progress_;
    std::uint32_t lastStep_ = 0;
    std::uint32_t lastProbe_ = 0;
    bool probed_ = false;
    bool checkerUsed_ = false;
    std::mutex stateLock_; // guards the decisions of SetOnline and SetStatus
    std::atomic<bool> online_{false};
    std::uint8_t lastReported_ = 255;
    std::atomic<bool> connected_{false};
    std::atomic<std::uint8_t> status_{0};
    std::uint8_t refreshRetries_ = 0;
    bool awake_ = false; // the loop's thread only
    std::atomic<bool> active_{false};
    std::atomic<bool> terminating_{false};
    std::atomic<bool> closingDownloads_{false};
    // Ends the loop's sleep: set by queue operations, progress reports and SetActive(false).
    TEvent wake_{TEvent::TReset::Auto};
    TEvent ended_;
    std::thread thread_;
};
