#pragma once

#include "disk/win32/DiskNotifier.h"
#include "disk/win32/WinDiskLayer.h"
#include "engine/win32/WinConnectivity.h"
#include "engine/win32/WindowDispatcher.h"
#include "imaging/LocalPEManager.h"
#include "platform/win32/WinPower.h"
#include "platform/win32/WinRegistry.h"
#include "platform/win32/WinVolumeFiles.h"
#include "tools/SevenZipClass.h"
#include "ui/ContainerForm.h"
#include "ui/LocalForm.h"
#include "ui/MainModel.h"
#include "ui/UsbDevice.h"
#include "ui/controls/BaseSkin.h"
#include "ui/controls/SkinLabel.h"
#include "ui/logic/MainPresenter.h"
#include "ui/model/LocalPageModel.h"
#include "ui/model/UsbPageModel.h"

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
    // Set by the pages that run a check on their first showing.
    bool PagesVisited = false;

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
    std::unique_ptr<TLocalPEManagerClass> localPE_;
    std::unique_ptr<TWorkThread> worker_;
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
