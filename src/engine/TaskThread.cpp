#include "engine/TaskThread.h"

#include "base/Format.h"
#include "core/AppConfig.h"
#include "core/StopScope.h"
#include "disk/DiskManager.h"
#include "engine/EngineServices.h"
#include "engine/EngineTexts.h"
#include "engine/UiDispatcher.h"
#include "engine/WorkThread.h"
#include "imaging/DismClass.h"
#include "imaging/LocalPEManager.h"
#include "tools/CustomDiyClass.h"
#include "tools/QemuClass.h"

namespace {

class TUpdaterLock {
public:
    explicit TUpdaterLock(IComponentUpdater& update) : update_(update) { update_.Lock(); }
    ~TUpdaterLock() { Release(); }
    void Release()
    {
        if (held_)
            update_.Unlock();
        held_ = false;
    }

private:
    IComponentUpdater& update_;
    bool held_ = true;
};

struct TGateRequest {
    std::uint8_t Mask = 0;
    bool BasicOnly = false;
    std::uint8_t Level = 0;
};

TGateRequest GateRequest(TTaskKind kind, std::uint8_t peVersion)
{
    switch (kind) {
    case tkRestoreSpace:
    case tkTestBoot:
    case tkConfirmUpgrade:
    case tkCheckEnvironment:
    case tkSystemBackup:
    case tkDeleteRestorePoint:
    case tkRenameRestorePoint:
    case tkListIsoImages:
    case tkPrepareDism:
        return {0x04, true, 0};
    case tkMakeBootDisk:
    case tkUpgradeBootDisk:
        return {0x02, false, 0};
    case tkInstallLocal:
        return {static_cast<std::uint8_t>(peVersion == 1   ? 0x08
                                          : peVersion == 2 ? 0x10
                                          : peVersion == 3 ? 0x20
                                                           : 0),
                false, 0};
    case tkCustomizeMenu:
        return {0x40, false, 0};
    case tkDownloadComponents:
        return {0x03, false, 2};
    default:
        return {};
    }
}

std::string FormatIncomplete(const std::string& site)
{
    return Format(kComponentsIncompleteFormat, "\r\n", TAppConfig::kProductName, site.c_str());
}

} // namespace

bool IsGatedKind(TTaskKind kind)
{
    switch (kind) {
    case 2:
    case 3:
    case 4:
    case 5:
    case 7:
    case 9:
    case 10:
    case 11:
    case 18:
    case 20:
    case 21:
    case 23:
    case 24:
    case 25:
        return true;
    default:
        return false;
    }
}

std::string CutToCharacters(const std::string& text, std::size_t count)
{
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only a lead byte starts a character.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && characters++ == count)
            return text.substr(0, i);
    }
    return text;
}

TTaskThread::TTaskThread(TWorkThread& owner, TTaskKind kind) : Owner(owner), Kind(kind)
{
    Progress.Total = 100;
}

TTaskThread::~TTaskThread()
{
    Stop();
    if (thread_.joinable())
        thread_.join();
}

void TTaskThread::Start()
{
    started_ = true;
    thread_ = std::thread([this] {
        Execute();
        ended_ = true;
    });
}

void TTaskThread::Stop()
{
    terminated_ = true;
    StopEvent.Set();
    AbortFlag = 1;
}

void TTaskThread::ReportStage(const std::string& text, std::int64_t from, std::uint32_t duration,
                              std::int64_t to)
{
    Progress.Context = Context;
    Progress.Text = CutToCharacters(text, 255);
    Progress.Position = from;
    Progress.Target = to;
    Progress.Duration = duration;
    if (OnTaskProgress)
        OnTaskProgress(*this, Progress);
}

void TTaskThread::ReportDone()
{
    if (terminated_)
        return;
    // Checked again on the other side: a stop may come while the call waits
    // for the user-interface thread, which pumps it from inside StopTasks.
    Owner.Ui().Invoke([this] {
        if (!terminated_ && OnTaskDone)
            OnTaskDone(*this);
    });
}

void TTaskThread::Execute()
{
    // Every tool run and pause of this task, however deep, ends with its stop.
    const TStopScope scope(StopEvent);
    StartedEvent.Set();
    Progress.Kind = Kind;
    Progress.Disk = Disk;
    LastError.clear();
    bool reported = false;
    try {
        if (IsGatedKind(Kind) && !RunComponentGate())
            return;
        reported = RunHandler();
    } catch (...) {
        // A failure inside a handler must not read as success.
        if (!reported) {
            LastError = kTaskFailedText;
            ReportDone();
        }
    }
}

bool TTaskThread::RunHandler()
{
    switch (Kind) {
    case tkRefreshDisks:
        RefreshDisks();
        return true;
    case tkUpdateProgram:
        UpdateProgram();
        return true;
    case tkCancelBackups:
        CancelBackups();
        return true;
    case tkCustomizeMenu:
        CustomiseMenu();
        return true;
    case tkNoOp:
        ReportDone();
        return true;
    case tkDownloadComponents:
        DownloadComponents();
        return true;
    case tkTestBoot:
        TestBoot();
        return true;
    case tkLoadHotkeys:
        LoadHotkeys();
        return true;
    case tkPrepareDism:
        PrepareDism();
        return true;
    case tkMakeBootDisk:
    case tkUpgradeBootDisk:
    case tkConfirmUpgrade:
    case tkRestoreSpace:
        RunMaker();
        return true;
    case tkInstallLocal:
    case tkRemoveLocal:
        RunLocalMode();
        return true;
    default:
        // Kinds whose services are not part of this program yet are never queued.
        return false;
    }
}

bool TTaskThread::RunComponentGate()
{
    IComponentUpdater* update = Owner.Update();
    TAppConfig& config = Owner.Config();
    const bool mayRunAnyway = Kind == tkCheckEnvironment;
    if (!update) {
        // Without an updater there is no manifest: as if it were disabled.
        if (mayRunAnyway)
            return true;
        LastError = kOfflineFilesOnlyText;
        ReportDone();
        return false;
    }

    TUpdaterLock hold(*update);
    const TGateRequest request = GateRequest(Kind, config.WinPEVer);
    const auto complete = [&] {
        return request.BasicOnly ? update->BasicComplete()
                                 : update->BasicComplete() && update->BranchComplete();
    };
    // Failures are reported after the updater's lock is released: the
    // completion handler on the user-interface thread may ask the updater.
    const auto fail = [&](const std::string& message) {
        LastError = message;
        hold.Release();
        ReportDone();
        return false;
    };

    if (Kind == tkDownloadComponents && Option) {
        update->Check(request.Mask, true, 1, request.Level);
        if (update->Enabled()) {
            if (!complete()) {
                Owner.DownloadAgreed = false;
                Owner.AskDownload(Kind);
                if (!Owner.DownloadAgreed) {
                    config.SetVersionChanged(false);
                    hold.Release();
                    ReportDone();
                    return false;
                }
                Owner.DownloadAgreed = false;
            }
        }
        config.SetVersionChanged(false);
    } else if (!config.HideDownloadInfo() && Owner.Online()) {
        update->Check(request.Mask, true, 1, request.Level);
        if (update->Enabled() && !complete())
            Owner.AskDownload(Kind);
    }

    update->Check(request.Mask, false, 1, request.Level);
    if (Terminated())
        return false;

    if (update->Enabled()) {
        if (!complete()) {
            if (Owner.Online()) {
                // The downloads just queued finish on the engine's threads; a
                // stop request must end this wait as well.
                while (!update->IdleEvent().Wait(20))
                    if (Terminated())
                        return false;
            }
            if (Terminated())
                return false;
            update->Check(request.Mask, true, 1, request.Level);
            if (Terminated())
                return false;
            if (complete())
                config.SetBranch(update->ManifestText());
            else if (!mayRunAnyway)
                return fail(FormatIncomplete(config.Services.OfficialSite));
        } else {
            ResultFlag = true;
        }
    } else if (!mayRunAnyway) {
        return fail(Owner.Online() ? kServerMaintenanceText : kOfflineFilesOnlyText);
    }
    return true;
}

bool TTaskThread::WaitDiskReady()
{
    TDiskManager* disks = Owner.DiskManager();
    if (!disks || !Disk)
        return false;
    const std::uint32_t number = Disk->Number;
    while (disks->InUse(number) && !StopEvent.Wait(100)) {
        // A pulled stick never comes free: the list, which refreshes do not
        // update while this task runs, still names it, and it cannot be opened.
        if (!disks->Present(number))
            return false;
    }
    if (terminated_)
        return false;
    // A disk that was just written to may take a moment before it answers.
    bool responds = false;
    for (int attempt = 0; attempt < 4; ++attempt) {
        responds = disks->Responds(number);
        if (responds || (attempt < 3 && StopEvent.Wait(1000)))
            break;
    }
    return responds;
}

void TTaskThread::RefreshDisks()
{
    if (DelayedStart && StopEvent.Wait(1000))
        return;
    IDiskRefresh* disks = Owner.Disks();
    DisksChanged = disks && disks->Refresh();
    if (!Option)
        MarkLocalInstalled();
    ReportDone();
}

void TTaskThread::MarkLocalInstalled()
{
    ILocalMode* local = Owner.LocalMode();
    TLocalPEManagerClass* flags = Owner.LocalPE();
    if (!local || !flags)
        return;
    // Only a plain entry is the user's: one that is the default may be there
    // for a pending PE task alone. The flag is never cleared here.
    if (flags->GetLocalBootState([local] { return local->BootState(); }) == lbsPresent ||
        local->MbrInstalled())
        flags->SetInstalled(true);
}

void TTaskThread::UpdateProgram()
{
    IComponentUpdater* update = Owner.Update();
    if (!update)
        return;
    TUpdaterLock hold(*update);
    if (!Option)
        Owner.Config().SetBranch(update->ManifestText());
    Owner.DownloadAgreed = true;
    update->Check(0x03, Option, 1, 1);
    Owner.DownloadAgreed = false;
    hold.Release();
    ReportDone();
}

void TTaskThread::CancelBackups()
{
    Owner.StopBackupTasks();
    ReportDone();
}

void TTaskThread::LoadHotkeys()
{
    // The memory figures come with the computer information; the probe is cached for the pages.
    if (TDismClass* dism = Owner.Dism()) {
        dism->AbortFlag = &AbortFlag;
        dism->Probe();
        if (dism->AbortFlag == &AbortFlag)
            dism->AbortFlag = nullptr;
    }
    ReportDone();
}

void TTaskThread::PrepareDism()
{
    TDismClass* dism = Owner.Dism();
    // Already probed: nothing to prepare, and nothing to report.
    if (!dism || dism->Probed())
        return;
    dism->AbortFlag = &AbortFlag;
    dism->Probe();
    if (dism->AbortFlag == &AbortFlag)
        dism->AbortFlag = nullptr;
    ReportDone();
}

void TTaskThread::CustomiseMenu()
{
    // The tool takes the screen; the window comes back with the completion.
    Owner.HideMainWindow();
    // Waits as long as the user works in the tool; the task's stop ends it.
    TCustomDiyClass* diy = Owner.CustomDiy();
    if (diy && !diy->RunTool())
        LastError = diy->TaskError;
    ReportDone();
}

void TTaskThread::DownloadComponents()
{
    IComponentUpdater* update = Owner.Update();
    if (update && update->BasicComplete() && update->BranchComplete())
        Owner.Config().SetBranch(update->ManifestText());
    ReportDone();
}

void TTaskThread::RunMaker()
{
    IStickMaker* maker = Owner.Maker();
    if (!maker)
        LastError = kTaskFailedText;
    else if (Kind == tkConfirmUpgrade)
        maker->ConfirmUpgrade(*this);
    else if (Kind == tkRestoreSpace)
        maker->RestoreSpace(*this);
    else
        maker->Run(*this);
    ReportDone();
}

void TTaskThread::RunLocalMode()
{
    ILocalMode* local = Owner.LocalMode();
    if (!local)
        LastError = kTaskFailedText;
    else if (Kind == tkInstallLocal)
        local->Install(*this, LocalInstall);
    else
        local->Remove(*this, LocalRemove);
    ReportDone();
}

void TTaskThread::TestBoot()
{
    // Blocks for as long as the emulator runs; a stop of this task ends it.
    TQemuClass* qemu = Owner.Qemu();
    if (!qemu || !Disk) {
        LastError = kTaskFailedText;
    } else {
        qemu->TestDisk(static_cast<int>(Disk->Number), static_cast<TBootMode>(TestFirmware));
        LastError = qemu->LastError;
    }
    ReportDone();
}
