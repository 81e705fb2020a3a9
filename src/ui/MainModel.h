#pragma once

#include "ui/logic/MainPresenter.h"

class TAppConfig;
class TLocalPEManagerClass;
class TWorkThread;

// The main window's model for its presenter: answers from the worker and the
// configuration. The worker starts after the window first shows and ends
// before the window goes; without it only IsBusy may be asked.
class TMainModel : public IMainModel {
public:
    explicit TMainModel(TAppConfig& config) : config_(config) {}

    // in: the running worker and the local-mode flags beside it, or nullptr
    // for both once the worker has gone.
    void SetWorker(TWorkThread* worker, TLocalPEManagerClass* localPE)
    {
        worker_ = worker;
        localPE_ = localPE;
    }

    bool IsBusy() override;
    bool EngineHasActiveJobs() override;
    bool CanDownload() override;
    bool HasManifest() override;
    bool PETaskPending() override;
    bool ShortcutsOK() override;
    bool LocalModeInstalled() override;
    bool IsUefi() override;
    std::uint8_t MaxPEVersion() override;
    std::uint8_t WinPEVer() override;
    void SetWinPEVer(std::uint8_t version) override;
    void QueueDownloadComponents() override;
    void QueueUpdateCheck() override;
    void QueueCancelTask(bool fullRemoval) override;
    void CreateShortcuts() override;
    bool HideDownloadInfo() override;
    void SetHideDownloadInfo(bool hide) override;
    bool ManifestStored() override;
    void SetDownloadAgreed() override;
    std::string WebsiteAddress() override;
    void OpenInBrowser(const std::string& url) override;

private:
    TAppConfig& config_;
    TWorkThread* worker_ = nullptr;
    TLocalPEManagerClass* localPE_ = nullptr;
};
