#include "ui/MainModel.h"

#include "core/AppConfig.h"
#include "engine/WorkThread.h"
#include "platform/win32/ModulePath.h"
#include "platform/win32/WinShell.h"
#include "platform/win32/WinSystemInfo.h"
#include "ui/ProgramShortcuts.h"

bool TMainModel::IsBusy()
{
    return worker_ && worker_->IsBusy();
}

// There is no download engine yet, so it has no jobs.
bool TMainModel::EngineHasActiveJobs()
{
    return false;
}

bool TMainModel::CanDownload()
{
    return worker_->CanDownload();
}

bool TMainModel::HasManifest()
{
    return worker_->Update() && worker_->Update()->HasManifest();
}

// Without the PE task hand-off no task can wait for the next boot, and the
// local install flag is never set.
bool TMainModel::PETaskPending()
{
    return false;
}

bool TMainModel::LocalModeInstalled()
{
    return false;
}

// Reached only through "取消任务(&C)", which shows only while a task is pending.
void TMainModel::QueueCancelTask(bool) {}

bool TMainModel::ShortcutsOK()
{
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
