/*
 * Answers the main presenter's questions by forwarding them to the worker thread, its local-mode
 * manager and the configuration held by reference. SetWorker supplies or clears both pointers.
 * IsBusy, EngineHasActiveJobs, PETaskPending and LocalModeInstalled test them for null first. The
 * other worker calls dereference worker_ directly, so they need a running worker.
 */
#include "ui/MainModel.h"

#include "core/AppConfig.h"
#include "engine/WorkThread.h"
#include "imaging/LocalPEManager.h"
#include "net/XunleiClass.h"
#include "platform/win32/ModulePath.h"
#include "platform/win32/WinShell.h"
#include "platform/win32/WinSystemInfo.h"
#include "ui/ProgramShortcuts.h"

bool TMainModel::IsBusy()
{
    return worker_ && worker_->IsBusy();
}

bool TMainModel::EngineHasActiveJobs()
{
    // The download engine may be absent even with a worker, so Downloads() is tested before asking
    // it.
    return worker_ && worker_->Downloads() && worker_->Downloads()->IsBusy();
}

bool TMainModel::CanDownload()
{
    return worker_->CanDownload();
}

bool TMainModel::HasManifest()
{
    // Update() may give nullptr, which counts as no manifest.
    return worker_->Update() && worker_->Update()->HasManifest();
}

bool TMainModel::PETaskPending()
{
    return localPE_ && localPE_->IsTaskPending();
}

bool TMainModel::LocalModeInstalled()
{
    return localPE_ && localPE_->IsInstalled();
}

void TMainModel::QueueCancelTask(bool fullRemoval)
{
    TLocalRemoveRequest request;
    request.Origin = 4;
    request.FullRemoval = fullRemoval;
    worker_->QueueLocalRemove(request);
}

bool TMainModel::ShortcutsOK()
{
    // The check runs first, so the returned flag reflects the shortcuts as they are now.
    config_.CheckShortcuts();
    return config_.ShortcutsOK;
}

bool TMainModel::IsUefi()
{
    return IsUefiFirmware();
}

std::uint8_t TMainModel::MaxPEVersion()
{
    return config_.MaxPEVersion;
}

std::uint8_t TMainModel::WinPEVer()
{
    return config_.WinPEVer;
}

void TMainModel::SetWinPEVer(std::uint8_t version)
{
    config_.SetWinPEVer(version);
}

void TMainModel::QueueDownloadComponents()
{
    worker_->QueueDownloadComponents(false);
}

void TMainModel::QueueUpdateCheck()
{
    worker_->QueueUpdateCheck(false);
}

void TMainModel::CreateShortcuts()
{
    // The shortcuts point at the running executable's own path.
    CreateProgramShortcuts(config_, ExecutablePath());
}

bool TMainModel::HideDownloadInfo()
{
    return config_.HideDownloadInfo();
}

void TMainModel::SetHideDownloadInfo(bool hide)
{
    config_.SetHideDownloadInfo(hide);
}

bool TMainModel::ManifestStored()
{
    return config_.ManifestStored;
}

void TMainModel::SetDownloadAgreed()
{
    worker_->DownloadAgreed = true;
}

std::string TMainModel::WebsiteAddress()
{
    return config_.Services.OfficialSite;
}

void TMainModel::OpenInBrowser(const std::string& url)
{
    OpenDocument(url);
}
