#pragma once

#include "disk/win32/DiskNotifier.h"
#include "disk/win32/WinDiskLayer.h"
#include "engine/win32/WinConnectivity.h"
#include "engine/win32/WindowDispatcher.h"
#include "imaging/LocalPEManager.h"
#include "imaging/win32/WinVirtDisk.h"
#include "net/UpdateClass.h"
#include "net/XunleiClass.h"
#include "net/win32/WinUpdateHost.h"
#include "platform/win32/WinFirewallPolicy.h"
#include "platform/win32/WinPower.h"
#include "platform/win32/WinRegistry.h"
#include "platform/win32/WinServiceManager.h"
#include "platform/win32/WinVolumeFiles.h"
#include "tools/SevenZipClass.h"
#include "ui/ContainerForm.h"
#include "ui/LocalForm.h"
#include "ui/MainModel.h"
#include "ui/UpdateForm.h"
#include "ui/UsbDevice.h"
#include "ui/controls/BaseSkin.h"
#include "ui/controls/SkinLabel.h"
#include "ui/logic/MainPresenter.h"
#include "ui/logic/PEHandOff.h"
#include "ui/model/LocalPageModel.h"
#include "ui/model/UsbPageModel.h"

#include <functional>
#include <memory>
#include <string>

class TLocalPEManagerClass;
class TVersionMarker;
class TWorkThread;

// The main window: a title bar with the menu, the logo and the page buttons
// at the top, one page at a time in pnlContainer, the version and status line
// at the bottom. Its decisions are the presenter's; it draws and forwards.
class TVeltra : public TBaseSkin, private IMainView {
public:
    TVeltra();
    ~TVeltra() override;

    // Creates the window (hidden), its four pages and the worker.
    bool Create();
    // The first showing: the USB page, then the worker starts. bringToFront: a
    // copy that handed over started this one, so this window must come forward.
    void Show(int showCommand, bool bringToFront);

    // Every message of the main window goes through here.
    int ShowMessage(HWND owner, const std::string& text, UINT flags, const std::string& caption);
    // Shows the busy message and returns true while the worker works.
    bool CheckBusy() { return presenter_.CheckBusy(); }
    // Whether the USB and Local buttons react to clicks (their AllowClick).
    void SetPageButtonsEnabled(bool value) override;
    TMainPage CurrentPage() const { return presenter_.CurrentPage(); }
    TWorkThread* Worker() { return worker_.get(); }
    TUSBDevice& UsbDevice() { return *usbDevice_; }
    TLocalForm& LocalForm() { return *localForm_; }

    TPicture imgLogo;
    HWND pnlContainer = nullptr;
    TImageButton btnUSB, btnLocal, btnWebsite;
    TSkinLabel lblVersion, lblNewVersion, lblDownNew;
    // Restart Windows once the window is gone (a reinstall or restore chose it).
    bool RestartOnExit = false;
    // The last step of a hand-off to PE, once its local-mode install has
    // ended: the ready dialog over owner, the task written, and the restart
    // when the user chose it (see TPEHandOff::Run).
    THandOffOutcome HandOff(HWND owner, const std::string& caption, const std::string& installMessage,
                            const TPETask& task, const std::function<void(bool written)>& written = {});
    // Set by the pages that run a check on their first showing.
    bool PagesVisited = false;
    // Closes the single-instance mutex before a replaced program starts its successor.
    std::function<void()> CloseInstanceMutex;
    // After the last message: starts the program that replaced this one during
    // the run (or the old one back); true when one was started.
    bool StartReplacedProgram();

    static constexpr const wchar_t* kWindowClass = L"TVeltra";

protected:
    void PaintBackground(Gdiplus::Graphics& g, int width, int height) override;
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    bool CreatePages();
    void StartEngine();
    // Takes the worker away from the views before the worker goes.
    void StopEngineViews();
    void PlaceStatusLine();
    void PopupMenu();
    void ShowSupport();
    TContainerForm* Page(TMainPage page);
    // The updater's download dialog, shown modally while its downloads run.
    void ShowUpdateDialog();
    void DownloadLinkMenu();
    TUpdateOffer UpdateOffer();

    // IMainView
    void ShowInfo(const std::string& text) override;
    bool AskYesNo(const std::string& text, const std::string& caption) override;
    bool AskOkCancel(const std::string& text) override;
    void ShowNoticeWithCheck(const std::string& text, const std::string& buttonCaption,
                             const std::string& checkText, bool& checked) override;
    void SetStatus(const std::string& text, TStatusColour colour) override;
    void SetUpdateLinkVisible(bool visible) override;
    void SetPageButtonDown(TMainPage page, bool down) override;
    void ShowPage(TMainPage page, bool visible) override;
    void SelectSystemPartition() override;
    void SetPartitionListEnabled(bool enabled) override;

    TMainModel model_;
    TMainPresenter presenter_;
    // USB, Local, Reinstall, Backup; the first two are usbDevice_ and localForm_.
    std::unique_ptr<TContainerForm> pages_[4];
    TUSBDevice* usbDevice_ = nullptr;
    TLocalForm* localForm_ = nullptr;

    // The worker and what it reaches on this thread; the worker goes first.
    TWinDiskLayer disks_;
    std::unique_ptr<TWindowUiDispatcher> ui_;
    TWinNetworkStatus network_;
    std::unique_ptr<TWinConnectivityChecker> checker_;
    TWinRegistry registry_;
    TWinPower power_;
    TWinVolumeFiles volumes_;
    std::unique_ptr<TSevenZipClass> extractor_;
    std::unique_ptr<TDiskTaskVolumes> taskVolumes_;
    std::unique_ptr<TLocalPEManagerClass> localPE_;
    TWinServiceManager serviceManager_;
    std::unique_ptr<TWinVirtDisk> virtDisk_;
    // The download engine's adapter and the updater outlive the worker, which
    // takes their events; the updater goes before the adapter it queues with.
    TWinFirewallPolicy firewall_;
    std::unique_ptr<TXunleiClass> downloads_;
    std::unique_ptr<TWinUpdateHost> updateHost_;
    std::unique_ptr<TUpdateClass> updater_;
    std::unique_ptr<TWorkThread> worker_;
    // The download dialog while it shows, and what it shows first.
    class TDialogModel : public IUpdateDialogModel {
    public:
        explicit TDialogModel(TVeltra& owner) : owner_(owner) {}
        void Retry() override;
        void StopAll() override;
        bool Online() override;

    private:
        TVeltra& owner_;
    };
    TDialogModel dialogModel_{*this};
    std::unique_ptr<TUpdateForm> updateForm_;
    TDownloadSnapshot lastDownload_;
    bool dialogPending_ = false;
    // The close was accepted; the window waits hidden for the engine to shut down.
    bool closing_ = false;
    // The pages' views of the worker; they go before the worker.
    std::unique_ptr<TUsbPageModel> usbModel_;
    std::unique_ptr<TLocalPageModel> localModel_;
    // Device arrivals and removals refresh the disk list; it goes before the worker.
    std::unique_ptr<TDiskNotifier> notifier_;
};

// The pages, for the parts of the program that work with them; set while the
// main window lives.
extern TContainerForm* USBPage;
extern TContainerForm* LocalPage;
extern TContainerForm* ReinstallPage;
extern TContainerForm* BackupPage;
