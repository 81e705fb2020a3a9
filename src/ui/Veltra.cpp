#include "ui/Veltra.h"

#include "Version.h"
#include "core/AppConfig.h"
#include "core/StopScope.h"
#include "core/WindowsFacts.h"
#include "engine/DiskToolSlots.h"
#include "engine/WorkThread.h"
#include "imaging/LocalPEManager.h"
#include "imaging/win32/WinWimgapi.h"
#include "localmode/LocalAdapters.h"
#include "net/VersionMarker.h"
#include "net/win32/WinUrlCombine.h"
#include "net/win32/WinXunleiSystem.h"
#include "platform/AppEnvironment.h"
#include "platform/win32/ProcessWindows.h"
#include "platform/win32/WinInetTransport.h"
#include "platform/win32/WinPower.h"
#include "platform/win32/WinShell.h"
#include "platform/win32/WinSystemInfo.h"
#include "platform/win32/WinText.h"
#include "res/ResourceIds.h"
#include "ui/HandOffView.h"
#include "ui/MessageBoxEx.h"
#include "ui/SupportForm.h"
#include "ui/WindowMessage.h"
#include "ui/logic/MainTexts.h"
#include "ui/model/HandOffModel.h"
#include "usbmaker/StickMaking.h"

#include <algorithm>

TContainerForm* USBPage = nullptr;
TContainerForm* LocalPage = nullptr;
TContainerForm* ReinstallPage = nullptr;
TContainerForm* BackupPage = nullptr;

namespace {

// Posted to itself: the download dialog shows from the window's own loop.
constexpr UINT kShowUpdateDialog = 0x1400;
constexpr UINT kEngineClosed = 0x1401;

// A stick job's question or notice, asked from the task's thread.
TStickAnswer AskStickQuestion(HWND owner, const std::string& caption, const TStickQuestion& question)
{
    using TButtons = TStickQuestion::TButtons;
    UINT flags = question.Question ? MB_ICONQUESTION : MB_ICONINFORMATION;
    switch (question.Buttons) {
    case TButtons::Ok:
        flags |= MB_OK;
        break;
    case TButtons::OkCancel:
        flags |= MB_OKCANCEL | (question.CancelDefault ? MB_DEFBUTTON2 : 0);
        break;
    case TButtons::YesNo:
        flags |= MB_YESNO;
        break;
    case TButtons::YesNoCancel:
        flags |= MB_YESNOCANCEL | (question.CancelDefault ? MB_DEFBUTTON3 : 0);
        break;
    }
    const std::string& title = question.Title.empty() ? caption : question.Title;
    switch (MessageBoxW(owner, Widen(question.Text).c_str(), Widen(title).c_str(), flags)) {
    case IDOK:
        return TStickAnswer::Ok;
    case IDYES:
        return TStickAnswer::Yes;
    case IDNO:
        return TStickAnswer::No;
    default:
        return TStickAnswer::Cancel;
    }
}

// Geometry of the main window, in pixels at 96 dots per inch.
constexpr int kWidth = 720, kHeight = 558;
constexpr int kFrame = 2;
constexpr int kHeaderHeight = 104; // the head picture: title bar, then the band of logo and page buttons
constexpr int kStripHeight = 28;   // the version and status line below the pages
constexpr int kStripTop = kHeight - kFrame - kStripHeight;
constexpr int kTabWidth = 80, kTabHeight = 60, kTabTop = 42;
constexpr int kLogoLeft = 18, kLogoTop = 48, kLogoSize = 48;
constexpr float kLabelPoints = 9; // the version label is a point smaller than the window's 10

constexpr Gdiplus::ARGB kStripTopColour = 0xFF28467F;
constexpr Gdiplus::ARGB kStripBottomColour = 0xFF1F3A6E;
constexpr Gdiplus::ARGB kWhite = 0xFFFFFFFF;
constexpr Gdiplus::ARGB kAlertRed = 0xFFFF6E64; // light enough to read on the strip

// Commands of pmMenu; a PE-version item carries its version above kPEVersionBase.
enum : UINT {
    kDownloadAll = 1001, // D1
    kCancelTask,         // C1
    kShortcuts,          // L1
    kAbout,              // H1
    kExit,               // X1
    kPEVersionBase = 1100,
};

const wchar_t* const kPanelClass = L"TPanel";

void SetTabPictures(TImageButton& button, int normal, int over, int down, int click)
{
    button.PngNormal = LoadPicture(normal);
    button.PngOver = LoadPicture(over);
    button.PngDown = LoadPicture(down);
    button.PngClick = LoadPicture(click);
    // The three top buttons have black captions, below the picture's glyph.
    button.FontColor = button.OverFontColor = Gdiplus::Color(255, 0, 0, 0);
    button.FontSize = 10;
    button.CaptionYOffset = 15;
}

void AppendItem(HMENU menu, UINT command, const char* text, bool checked = false)
{
    AppendMenuW(menu, MF_STRING | (checked ? MF_CHECKED : 0), command, Widen(text).c_str());
}

} // namespace

TVeltra::TVeltra() : model_(*AppConfig), presenter_(*this, model_) {}

TVeltra::~TVeltra()
{
    if (handle_)
        DestroyWindow(handle_);
    notifier_.reset();
    StopEngineViews();
    worker_.reset();
    USBPage = LocalPage = ReinstallPage = BackupPage = nullptr;
}

bool TVeltra::Create()
{
    if (!TBaseSkin::Create(kWindowClass, kMainCaption, nullptr, kWidth, kHeight))
        return false;
    // The taskbar shows the main window, which has no owner.
    SetWindowLongPtrW(handle_, GWL_EXSTYLE, GetWindowLongPtrW(handle_, GWL_EXSTYLE) | WS_EX_APPWINDOW);
    imgTop = LoadPicture(IDP_MAIN_HEADER);
    imgLogo = LoadPicture(IDP_HEADER_LOGO);
    // The menu button stays: the download suggestion sends users to the menu at the top right.

    const int tabsLeft = ClientWidth() - 16 - 3 * kTabWidth;
    struct {
        TImageButton& button;
        const char* caption;
        int normal, over, down, click;
    } tabs[] = {
        {btnUSB, kUsbButtonCaption, IDP_TAB_USB_NORMAL, IDP_TAB_USB_OVER, IDP_TAB_USB_DOWN,
         IDP_TAB_USB_CLICK},
        {btnLocal, kLocalButtonCaption, IDP_TAB_LOCAL_NORMAL, IDP_TAB_LOCAL_OVER, IDP_TAB_LOCAL_DOWN,
         IDP_TAB_LOCAL_CLICK},
        {btnWebsite, kWebsiteButtonCaption, IDP_TAB_WEBSITE_NORMAL, IDP_TAB_WEBSITE_OVER,
         IDP_TAB_WEBSITE_DOWN, IDP_TAB_WEBSITE_CLICK},
    };
    int x = tabsLeft;
    for (auto& tab : tabs) {
        SetTabPictures(tab.button, tab.normal, tab.over, tab.down, tab.click);
        tab.button.Caption = tab.caption;
        if (!tab.button.Create(handle_, x, kTabTop, kTabWidth, kTabHeight))
            return false;
        SetWindowTextW(tab.button.Handle(), Widen(tab.caption).c_str());
        x += kTabWidth;
    }
    for (TImageButton* page : {&btnUSB, &btnLocal}) {
        page->SetButtonType(TButtonType::btDown);
        page->GroupIndex = 1;
    }
    btnUSB.OnClick = [this] { presenter_.SelectPage(TMainPage::USB); };
    btnLocal.OnClick = [this] { presenter_.SelectPage(TMainPage::Local); };
    btnWebsite.OnClick = [this] { presenter_.WebsiteClicked(); };
    btnMenu.OnClick = [this] { PopupMenu(); };

    if (!RegisterWindowClass(kPanelClass, DefWindowProcW))
        return false;
    pnlContainer =
        CreateWindowExW(WS_EX_CONTROLPARENT, kPanelClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                        kFrame, kHeaderHeight, ClientWidth() - 2 * kFrame, kStripTop - kHeaderHeight, handle_,
                        nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!pnlContainer || !CreatePages())
        return false;

    // The strip below the pages: version, status and the update link, all a point smaller.
    const int labelTop = kStripTop + (kStripHeight - 20) / 2;
    for (TSkinLabel* label : {&lblVersion, &lblNewVersion, &lblDownNew})
        label->FontSize = kLabelPoints;
    lblDownNew.Underline = true;
    lblDownNew.Link = true;
    // The version sits in the middle of the strip; the status line ends at its right.
    lblVersion.Alignment = TTextAlign::Center;
    lblNewVersion.Alignment = TTextAlign::Right;
    if (!lblVersion.Create(handle_, kVersionPlaceholder, (ClientWidth() - 120) / 2, labelTop, 120, 20) ||
        !lblNewVersion.Create(handle_, kStatusPlaceholder, 0, labelTop, 0, 20) ||
        !lblDownNew.Create(handle_, kUpdateLinkText, 0, labelTop, 0, 20))
        return false;
    lblDownNew.SetVisible(false);
    lblVersion.SetText(VersionLabelText(VELTRA_VERSION_TEXT));
    PlaceStatusLine();
    return true;
}

void TVeltra::StartEngine()
{
    ui_ = std::make_unique<TWindowUiDispatcher>();
    checker_ = std::make_unique<TWinConnectivityChecker>(*ui_);
    TWorkServices services;
    services.Ui = ui_.get();
    services.Config = AppConfig;
    services.Network = &network_;
    services.Checker = checker_.get();
    services.DiskManager = &disks_.Disks;
    services.Power = &power_;
    // The archives of every tool, through the library checked before each load.
    extractor_ = std::make_unique<TSevenZipClass>(*AppConfig, AppConfig->Environment());
    services.Tools = {
        &disks_.Runner, &AppConfig->Environment(), &disks_.System(), extractor_.get(), &disks_.Io(),
        &registry_,     &disks_.Redirection(),     &disks_.Disks};
    services.Programs = &disks_.Programs();
    services.AvailableMemory = ::AvailableMemory;
    // The stick jobs: their questions come from the task's thread, as boxes
    // the main window owns.
    TStickMakingServices making;
    making.Partitions = &disks_.Partitions;
    making.Volumes = &volumes_;
    making.Version = AppConfig->Environment().FileVersion(AppConfig->Environment().ExePath());
    making.Ask = [window = handle_, caption = Caption()](const TStickQuestion& question) {
        return AskStickQuestion(window, caption, question);
    };
    services.NewMaker = StickMakingFactory(making);
    // Local mode: the task file's flags, and its one question as a box the main window owns.
    taskVolumes_ = std::make_unique<TDiskTaskVolumes>(disks_.Disks, disks_.Partitions);
    localPE_ = std::make_unique<TLocalPEManagerClass>(
        *AppConfig, [this] { return IsWinPE(disks_.System(), registry_, AppConfig->Environment().Files()); },
        taskVolumes_.get());
    services.LocalPE = localPE_.get();
    TLocalModeParts localParts;
    localParts.Flags = localPE_.get();
    localParts.Volumes = &volumes_;
    localParts.Version = making.Version;
    localParts.AskYesNo = [window = handle_, caption = Caption()](const std::string& text) {
        return MessageBoxW(window, Widen(text).c_str(), Widen(caption).c_str(), MB_YESNO | MB_ICONQUESTION) ==
               IDYES;
    };
    localParts.LoadWimgapi = LoadWimgapi;
    localParts.WimgapiLoaded = WimgapiLoaded;
    localParts.Wimgapi = &Wimgapi();
    services.NewLocalMode = LocalModeFactory(localParts);
    // Imaging: wimlib and DISM stream through the launcher; ISO files mount as virtual disks.
    virtDisk_ = std::make_unique<TWinVirtDisk>(disks_.System().SystemDir());
    services.Imaging.Launcher = &disks_.Launcher();
    services.Imaging.Services = &serviceManager_;
    services.Imaging.VolumeFiles = &volumes_;
    services.Imaging.VirtDisk = virtDisk_.get();
    services.Imaging.Wimgapi = &Wimgapi();
    services.Imaging.WimgapiPath = AppConfig->BinDir + "wimgapi.dll";
    // Downloads: the engine library after its component check, and the updater
    // queueing with it; a check's pauses end with the stop of the task that checks.
    downloads_ =
        std::make_unique<TXunleiClass>(*AppConfig, WinXunleiSystem(*AppConfig, firewall_, disks_.Runner));
    TUpdateHostHooks hooks;
    hooks.Extract = [this](const std::string& archive, const std::string& folder,
                           const std::vector<std::string>& names, const std::string& password,
                           std::string& errorText) {
        return extractor_->Extract(archive, folder, names, password, errorText);
    };
    hooks.CanDownload = [this] { return worker_ && worker_->CanDownload(); };
    hooks.Stopping = [] { return StopRequested(); };
    hooks.Pause = [](std::uint32_t ms) { return !PauseUnlessStopped(ms); };
    hooks.BranchIndex = [this] { return localPE_->BranchIndex(); };
    hooks.CloseInstanceMutex = [this] {
        if (CloseInstanceMutex)
            CloseInstanceMutex();
    };
    updateHost_ = std::make_unique<TWinUpdateHost>(std::move(hooks));
    updater_ = std::make_unique<TUpdateClass>(*AppConfig, *downloads_, *updateHost_, MakeWinInetTransport(),
                                              AppConfig->Services.ManifestUrl(), WinCombineUrl);
    services.Update = updater_.get();
    services.Downloads = downloads_.get();
    worker_ = std::make_unique<TWorkThread>(services);
    // On the checking thread: the worker decides whether the prompt shows.
    updater_->OnUpdateAvailable = [this] { worker_->UpdateAvailable(); };
    model_.SetWorker(worker_.get(), localPE_.get());
    usbModel_ = std::make_unique<TUsbPageModel>(*worker_, disks_.Disks, disks_.Partitions, *AppConfig);
    TUsbPagePresenter* usb = &usbDevice_->Presenter();
    usb->SetModel(usbModel_.get());
    localModel_ =
        std::make_unique<TLocalPageModel>(*worker_, disks_.Disks, disks_.Partitions, *AppConfig, *localPE_);
    TLocalPresenter* local = &localForm_->Presenter();
    local->SetModel(localModel_.get());
    if (worker_->Tools())
        ConnectDiskTools(disks_.Disks, disks_.Partitions, *worker_->Tools());
    worker_->OnStatusChanged = [this](TWorkThread&, int status) { presenter_.StatusChanged(status); };
    worker_->OnDisksRefreshed = [usb, local](TTaskThread&, int) {
        local->DisksRefreshed();
        usb->DisksRefreshed();
    };
    // Runs while the reporting task holds the worker's lock: nothing here may ask the worker.
    worker_->OnProgress = [this, usb, local](TWorkThread&, const TProgressInfo& info) {
        presenter_.ProgressReported(info.Context);
        usb->ProgressReported(info.Context, info.Kind, info.Position, info.Total, info.Text);
        local->ProgressReported(info.Context, info.Kind, info.Position, info.Total, info.Text);
    };
    worker_->OnDownloadNotice = [this](TWorkThread&, int kind) { presenter_.DownloadNotice(kind); };
    // The stick jobs end on the USB page, which shows their outcome.
    worker_->OnMakeDone = [this, usb](TTaskThread&) {
        usb->MakeDone(worker_->LastError);
        presenter_.SetPageButtonsEnabled(true);
    };
    worker_->OnUpgradeWriteDone = [this, usb](TTaskThread&) {
        usb->UpgradeWriteDone(worker_->LastError);
        presenter_.SetPageButtonsEnabled(true);
    };
    worker_->OnRestoreSpaceDone = [this, usb](TTaskThread&) {
        usb->RestoreSpaceDone(worker_->LastError);
        presenter_.SetPageButtonsEnabled(true);
    };
    worker_->OnUpgradeDone = [this, usb](TWorkThread&, int continued) {
        usb->UpgradeDone(continued != 0, worker_->LastError);
    };
    worker_->OnTestBootDone = [this, usb](TTaskThread&, int) { usb->TestBootDone(worker_->LastError); };
    // The personalisation tool runs with the main window out of the way; the
    // page brings it back when the tool ends.
    worker_->OnHideMainWindow = [this](TWorkThread&, int) { ShowWindow(handle_, SW_HIDE); };
    worker_->OnCustomiseDone = [this, usb, local](TWorkThread&, int) {
        if (!local->CustomiseDone(worker_->LastError))
            usb->CustomiseDone(worker_->LastError);
    };
    // The local page's own tasks end there; those of the reinstall wizard (2)
    // and the backup page (4) only give the page buttons back until those pages exist.
    worker_->OnLocalInstallDone = [this, local](TWorkThread&, int context) {
        if (context == 0)
            local->InstallDone(worker_->LastError);
        presenter_.SetPageButtonsEnabled(true);
    };
    worker_->OnLocalRemoveDone = [this, local](TTaskThread&, int context) {
        if (context == 0)
            local->RemoveDone(worker_->LastError);
        presenter_.SetPageButtonsEnabled(true);
    };

    // The updater's downloads: the dialog shows through a posted message, so
    // the worker's call returns before the dialog's own loop runs.
    worker_->OnDownloadProgress = [this](TWorkThread&, const TDownloadSnapshot& download) {
        lastDownload_ = download;
        if (updateForm_) {
            updateForm_->Presenter().Progress(download);
        } else if (!dialogPending_) {
            dialogPending_ = true;
            PostMessageW(handle_, kShowUpdateDialog, 0, 0);
        }
    };
    worker_->OnDownloadFailureShown = [this](TWorkThread&, const TDownloadSnapshot& download) {
        lastDownload_ = download;
        if (updateForm_)
            updateForm_->Presenter().FailureShown(download);
    };
    worker_->OnDownloadBatchDone = [this](TWorkThread&) {
        if (updateForm_)
            updateForm_->ModalResult = IDOK;
        presenter_.RestoreStatus();
        // The new program takes over when this one ends.
        if (!updater_->SetAsideFile().empty())
            PostMessageW(handle_, WM_CLOSE, 0, 0);
    };
    worker_->OnDownloadAllDone = [this](TWorkThread&, int allPresent) {
        if (presenter_.DownloadAllDone(allPresent != 0, worker_->LastError,
                                       !updater_->SetAsideFile().empty()))
            PostMessageW(handle_, WM_CLOSE, 0, 0);
    };
    worker_->OnUpdatePrompt = [this](TWorkThread&) { presenter_.UpdateOffered(UpdateOffer()); };
    lblDownNew.OnClick = [this] { presenter_.UpdateOffered(UpdateOffer()); };
    // Posted: the worker's call must return before the window frees the worker.
    worker_->OnEngineClosed = [this](TWorkThread&) { PostMessageW(handle_, kEngineClosed, 0, 0); };

    notifier_ = std::make_unique<TDiskNotifier>();
    notifier_->OnDeviceArrival = [this](TDiskNotifier&) { worker_->DeviceArrived(); };
    notifier_->OnDeviceRemoval = [this](TDiskNotifier&) { worker_->DeviceRemoved(); };
}

bool TVeltra::CreatePages()
{
    struct {
        const wchar_t* className;
        const char* background;
        TContainerForm** global;
    } pages[] = {
        {L"TUSBDevice", "PAGEUSB", &USBPage},
        {L"TLocalForm", "PAGELOCAL", &LocalPage},
        {L"TReinstallMainForm", "PAGEREINSTALL", &ReinstallPage},
        {L"TBackupRestoreForm", "PAGEBACKUP", &BackupPage},
    };
    auto usb = std::make_unique<TUSBDevice>();
    if (!usb->Create(pnlContainer, Caption()))
        return false;
    usbDevice_ = usb.get();
    pages_[0] = std::move(usb);
    auto local = std::make_unique<TLocalForm>();
    if (!local->Create(pnlContainer, Caption()))
        return false;
    localForm_ = local.get();
    pages_[1] = std::move(local);
    for (int i = 0; i < 4; ++i) {
        if (i > 1) {
            pages_[i] = std::make_unique<TContainerForm>();
            if (!pages_[i]->Create(pages[i].className, pnlContainer, Caption()))
                return false;
        }
        pages_[i]->SetBackground(pages[i].background);
        *pages[i].global = pages_[i].get();
    }
    return true;
}

void TVeltra::StopEngineViews()
{
    if (usbDevice_)
        usbDevice_->Presenter().SetModel(nullptr);
    if (localForm_)
        localForm_->Presenter().SetModel(nullptr);
    usbModel_.reset();
    localModel_.reset();
    model_.SetWorker(nullptr, nullptr);
}

void TVeltra::Show(int showCommand, bool bringToFront)
{
    presenter_.SelectPage(TMainPage::USB);
    ShowWindow(handle_, showCommand);
    UpdateWindow(handle_);
    if (bringToFront)
        BringToFront(handle_);
    // The engine starts once the window is drawn: nothing on it waits for the engine.
    StartEngine();
    worker_->SetActive(true);
    worker_->QueueRefreshDisks(true, false);
    worker_->QueueLoadHotkeys();
}

int TVeltra::ShowMessage(HWND owner, const std::string& text, UINT flags, const std::string& caption)
{
    return ShowWindowMessage(handle_, owner, text, flags, caption);
}

TContainerForm* TVeltra::Page(TMainPage page)
{
    switch (page) {
    case TMainPage::USB:
        return pages_[0].get();
    case TMainPage::Local:
        return pages_[1].get();
    case TMainPage::Reinstall:
        return pages_[2].get();
    case TMainPage::Backup:
        return pages_[3].get();
    case TMainPage::None:
        break;
    }
    return nullptr;
}

void TVeltra::PlaceStatusLine()
{
    // The status text ends at the right margin, or 6 pixels before the update link: its
    // label fills the space right of the version and draws the text against its right edge.
    RECT version{};
    GetWindowRect(lblVersion.Handle(), &version);
    MapWindowPoints(nullptr, handle_, reinterpret_cast<POINT*>(&version), 2);
    int right = ClientWidth() - kFrame - 12;
    if (lblDownNew.Visible()) {
        const int linkWidth = lblDownNew.TextWidth();
        lblDownNew.SetBounds(right - linkWidth, version.top, linkWidth, 20);
        right -= linkWidth + 6;
    }
    const int left = version.right + 6;
    lblNewVersion.SetBounds(left, version.top, std::max(0, right - left), 20);
}

void TVeltra::PaintBackground(Gdiplus::Graphics& g, int width, int height)
{
    using namespace Gdiplus;
    TBaseSkin::PaintBackground(g, width, height);
    if (imgLogo)
        g.DrawImage(imgLogo.get(), kLogoLeft, kLogoTop, kLogoSize, kLogoSize);
    DrawSkinText(g, L"Veltra", RectF(kLogoLeft + kLogoSize + 10.0f, kLogoTop, 200, kLogoSize), FontFace(), 20,
                 FontColor, TTextAlign::Left, false, true);
    LinearGradientBrush strip(Point(0, kStripTop), Point(0, height), Gdiplus::Color(kStripTopColour),
                              Gdiplus::Color(kStripBottomColour));
    g.FillRectangle(&strip, 0, kStripTop, width, height - kStripTop);
}

void TVeltra::PopupMenu()
{
    const TMainMenuState state = presenter_.MenuOnPopup();
    HMENU menu = CreatePopupMenu();
    if (state.DownloadAllVisible)
        AppendItem(menu, kDownloadAll, kMenuDownloadAll);
    if (state.CancelTaskVisible)
        AppendItem(menu, kCancelTask, kMenuCancelTask);
    if (state.ShortcutsVisible)
        AppendItem(menu, kShortcuts, kMenuShortcuts);
    HMENU versions = CreatePopupMenu();
    for (const TPEMenuItem& item : state.PEVersions)
        AppendItem(versions, kPEVersionBase + item.Tag, item.Text.c_str(), item.Checked);
    AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(versions), Widen(kMenuPEVersion).c_str());
    if (state.SeparatorVisible)
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr); // N3
    AppendItem(menu, kAbout, kMenuAbout);
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr); // N4
    AppendItem(menu, kExit, kMenuExit);

    RECT button{};
    GetWindowRect(btnMenu.Handle(), &button);
    // The menu's own loop, and the command it returns, both end before the menu goes.
    const UINT command = static_cast<UINT>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN,
                                                          button.left, button.bottom, 0, handle_, nullptr));
    DestroyMenu(menu); // with its submenu
    switch (command) {
    case 0:
        break;
    case kDownloadAll:
        presenter_.DownloadAllClicked();
        break;
    case kCancelTask:
        presenter_.CancelTaskClicked();
        break;
    case kShortcuts:
        presenter_.ShortcutsClicked();
        break;
    case kAbout:
        ShowSupport();
        break;
    case kExit:
        Close();
        break;
    default:
        if (command > kPEVersionBase && command < kPEVersionBase + 256)
            presenter_.PEVersionClicked(static_cast<std::uint8_t>(command - kPEVersionBase));
        break;
    }
}

void TVeltra::ShowSupport()
{
    TSupportForm support;
    if (support.Create(handle_))
        support.ShowModal();
}

LRESULT TVeltra::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CLOSE:
        if (closing_ || !presenter_.CloseRequested(RestartOnExit))
            return 0;
        // Hidden at once: the window goes when the download engine has shut
        // down (OnEngineClosed), which may take a moment.
        closing_ = true;
        ShowWindow(handle_, SW_HIDE);
        if (worker_)
            worker_->ShutdownDownloads();
        else
            DestroyWindow(handle_);
        return 0;
    case kShowUpdateDialog:
        ShowUpdateDialog();
        return 0;
    case kEngineClosed:
        DestroyWindow(handle_);
        return 0;
    case WM_CONTEXTMENU:
        if (reinterpret_cast<HWND>(wParam) == lblDownNew.Handle()) {
            DownloadLinkMenu();
            return 0;
        }
        return TBaseSkin::HandleMessage(message, wParam, lParam);
    case WM_DESTROY:
        // The worker stops its tasks before the window and the program end; a
        // task stuck past the worker's grace period is left running and ends
        // with the program.
        notifier_.reset();
        StopEngineViews();
        worker_.reset();
        PostQuitMessage(0);
        if (RestartOnExit)
            RestartWindows();
        return 0;
    default:
        return TBaseSkin::HandleMessage(message, wParam, lParam);
    }
}

void TVeltra::ShowUpdateDialog()
{
    dialogPending_ = false;
    if (updateForm_ || closing_)
        return;
    updateForm_ = std::make_unique<TUpdateForm>(dialogModel_);
    if (!updateForm_->Create(handle_)) {
        updateForm_.reset();
        return;
    }
    updateForm_->Presenter().Progress(lastDownload_);
    if (lastDownload_.Failed)
        updateForm_->Presenter().FailureShown(lastDownload_);
    // Runs until the batch is done, the countdown closes it, or the user cancels.
    updateForm_->ShowModal();
    DestroyWindow(updateForm_->Handle());
    updateForm_.reset();
}

void TVeltra::TDialogModel::Retry()
{
    if (owner_.downloads_)
        owner_.downloads_->Retry();
}

void TVeltra::TDialogModel::StopAll()
{
    if (owner_.downloads_)
        owner_.downloads_->StopAll();
}

bool TVeltra::TDialogModel::Online()
{
    return owner_.worker_ && owner_.worker_->Online();
}

TUpdateOffer TVeltra::UpdateOffer()
{
    TUpdateOffer offer;
    const TModuleItem program = updater_->ProgramItem();
    offer.NewProgram = program.NeedsUpdate;
    offer.Forced = program.NeedsUpdate && program.Silent;
    offer.Version = program.Version;
    offer.Date = program.Time;
    offer.ProgramNotes = program.History;
    for (const std::string& line : updater_->HistoryLines())
        offer.ComponentNotes += (offer.ComponentNotes.empty() ? "" : "\r\n") + line;
    return offer;
}

// The update link's menu: the program's address in the browser (web addresses
// only), and the engine's entry, which does nothing.
void TVeltra::DownloadLinkMenu()
{
    HMENU menu = CreatePopupMenu();
    AppendMenuW(menu, MF_STRING, 1, Widen(kPlainDownloadText).c_str());
    AppendMenuW(menu, MF_STRING, 2, Widen(kEngineDownloadText).c_str());
    POINT at{};
    GetCursorPos(&at);
    const UINT command = static_cast<UINT>(
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN, at.x, at.y, 0, handle_, nullptr));
    DestroyMenu(menu);
    if (command != 1 || !updater_)
        return;
    const std::string address = WebAddressOnly(updater_->ProgramItem().Url);
    if (!address.empty())
        OpenDocument(address);
}

THandOffOutcome TVeltra::HandOff(HWND owner, const std::string& caption, const std::string& installMessage,
                                 const TPETask& task, const std::function<void(bool written)>& written)
{
    if (!worker_ || !localPE_)
        return THandOffOutcome::NotStarted;
    TWinHandOffView view(handle_, owner, [this] {
        RestartOnExit = true;
        PostMessageW(handle_, WM_CLOSE, 0, 0);
    });
    THandOffModel model(*localPE_, *worker_);
    return TPEHandOff(view, model).Run(caption, installMessage, task, written);
}

bool TVeltra::StartReplacedProgram()
{
    if (!updater_)
        return false;
    const TProgramRestart restart = updater_->RestartAfterSwap();
    return restart == TProgramRestart::NewProgram || restart == TProgramRestart::OldProgram;
}

// IMainView

void TVeltra::ShowInfo(const std::string& text)
{
    ShowMessage(handle_, text, MB_OK | MB_ICONINFORMATION, Caption());
}

bool TVeltra::AskYesNo(const std::string& text, const std::string& caption)
{
    return ShowMessage(handle_, text, MB_YESNO | MB_ICONINFORMATION, caption.empty() ? Caption() : caption) ==
           IDYES;
}

bool TVeltra::AskOkCancel(const std::string& text)
{
    return ShowMessage(handle_, text, MB_OKCANCEL | MB_ICONINFORMATION, Caption()) == IDOK;
}

void TVeltra::ShowNoticeWithCheck(const std::string& text, const std::string& buttonCaption,
                                  const std::string& checkText, bool& checked)
{
    MessageBoxEx.CheckState = checked;
    MessageBoxEx.ShowWithCheck(Caption(), text, 0, checkText, {buttonCaption}, mbOK,
                               TMsgDlgType::mtInformation);
    checked = MessageBoxEx.CheckState;
}

void TVeltra::SetStatus(const std::string& text, TStatusColour colour)
{
    lblNewVersion.SetText(text);
    lblNewVersion.SetColour(Gdiplus::Color(colour == TStatusColour::Red ? kAlertRed : kWhite));
    PlaceStatusLine();
}

void TVeltra::SetUpdateLinkVisible(bool visible)
{
    lblDownNew.SetVisible(visible);
    PlaceStatusLine();
}

void TVeltra::SetPageButtonDown(TMainPage page, bool down)
{
    if (page == TMainPage::USB)
        btnUSB.SetDown(down);
    else if (page == TMainPage::Local)
        btnLocal.SetDown(down);
}

void TVeltra::SetPageButtonsEnabled(bool value)
{
    btnUSB.SetAllowClick(value);
    btnLocal.SetAllowClick(value);
}

void TVeltra::ShowPage(TMainPage page, bool visible)
{
    if (TContainerForm* form = Page(page))
        form->SetVisible(visible);
}

void TVeltra::SelectSystemPartition()
{
    localForm_->Presenter().SelectSystemPartition();
}

void TVeltra::SetPartitionListEnabled(bool enabled)
{
    localForm_->Presenter().SetPartitionListEnabled(enabled);
}
