/*
 * The USB page's view. Create builds the labels, three drop-down lists, the large make button and
 * four smaller buttons, the spinner and status line, five hint lines and the test menu, and wires
 * clicks and list changes to the presenter. The presenter answers through the IUsbPageView methods
 * below, which draw, enable or ask. filling_ keeps the device list's refill from reaching the
 * presenter as a choice. starting_ holds the application-start cursor over the page while the
 * presenter asks for it.
 */
#include "ui/UsbDevice.h"

#include "platform/win32/ProcessWindows.h"
#include "platform/win32/WinText.h"
#include "res/ResourceIds.h"
#include "ui/PageControls.h"
#include "ui/logic/UsbPageTexts.h"

namespace {

// Control identifiers of the three lists.
enum : int { kDeviceList = 101, kModeList, kFileSystemList };

// Geometry inside the page, in pixels at 96 dots per inch.
constexpr int kLeft = 40;
constexpr int kLabelWidth = 72;
constexpr int kListLeft = kLeft + kLabelWidth;
constexpr int kRowHeight = 24;
constexpr int kShortLabelWidth = 56;                  // "格式：" beside the mode list
// Worked: 40 + 72 = 112 for the lists, so the file-system label starts at 112 + 120 + 40 = 272.
constexpr int kFileSystemLeft = kListLeft + 120 + 40; // right of the mode list
constexpr int kMakeTop = 120, kMakeWidth = 180, kMakeHeight = 60;
constexpr int kSmallButtonWidth = 104, kSmallButtonHeight = 34, kButtonGap = 12;
constexpr int kStatusTop = 200;
constexpr int kHintTop = 250, kHintLine = 24;

const Gdiplus::Color kLabelColour{255, 51, 51, 51};
const Gdiplus::Color kHintColour{255, 110, 110, 110};
const Gdiplus::Color kStatusColour{255, 61, 128, 199};

} // namespace

TUSBDevice::~TUSBDevice()
{
    // The test menu is created by this page and never attached to a window, so the page destroys
    // it.
    if (pmTest)
        DestroyMenu(pmTest);
}

bool TUSBDevice::Create(HWND host, const std::string& caption)
{
    if (!TContainerForm::Create(kWindowClass, host, caption))
        return false;
    // A negative height asks for that character height, rounded to the nearest pixel; 12 pixels
    // becomes -12.
    const int listPixels = -static_cast<int>(PointsToPixels(9) + 0.5f);
    listFont_.Reset(CreateFontW(listPixels, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH,
                                SkinFontFace().c_str()));

    struct {
        TSkinLabel& label;
        const char* text;
        int x, y;
    } labels[] = {
        {lblDevice, kDeviceLabel, kLeft, 40},
        {lblMode, kModeLabel, kLeft, 80},
        {lblFileSystem, kFileSystemLabel, kFileSystemLeft, 80},
    };
    for (auto& l : labels) {
        l.label.SetColour(kLabelColour);
        // Labels at the left margin get the full 72 width; the file-system label beside the mode
        // list gets 56.
        if (!l.label.Create(handle_, l.text, l.x, l.y, l.x == kLeft ? kLabelWidth : kShortLabelWidth,
                            kRowHeight))
            return false;
    }
    cbbUSBDevice = CreateList(kDeviceList, kListLeft, 40, 480);
    cbbUSBMode = CreateList(kModeList, kListLeft, 80, 120);
    // The file-system list starts after its label plus 4 pixels: 272 + 56 + 4 = 332. A null list
    // from CreateList makes Create fail below.
    cbbFileSystem = CreateList(kFileSystemList, kFileSystemLeft + kShortLabelWidth + 4, 80, 120);
    if (!cbbUSBDevice || !cbbUSBMode || !cbbFileSystem)
        return false;
    FillList(cbbUSBMode, TUsbPagePresenter::UsbModeTexts(), TUsbPagePresenter::kInitialUsbMode);
    FillList(cbbFileSystem, TUsbPagePresenter::FileSystemTexts(), TUsbPagePresenter::kInitialFileSystem);

    SetButtonPictures(btnMake);
    btnMake.Caption = kMakeButtonCaption;
    btnMake.FontSize = 12;
    // White captions on the make button, both normal and under the mouse.
    btnMake.FontColor = btnMake.OverFontColor = Gdiplus::Color(255, 255, 255, 255);
    if (!btnMake.Create(handle_, kLeft, kMakeTop, kMakeWidth, kMakeHeight))
        return false;
    struct {
        TImageButton& button;
        const char* caption;
    } small[] = {
        {btnUpdate, kUpgradeButtonCaption},
        {btnReset, kResetButtonCaption},
        {btnTest, kTestButtonCaption},
        {btnCustom, kCustomButtonCaption},
    };
    // The small buttons start at 40 + 180 + 24 = 244 and step by 104 + 12, giving 244, 360, 476
    // and 592.
    int x = kLeft + kMakeWidth + 24;
    // Vertically centred on the make button: 120 + (60 - 34) / 2 = 133.
    const int smallTop = kMakeTop + (kMakeHeight - kSmallButtonHeight) / 2;
    for (auto& b : small) {
        SetButtonPictures(b.button);
        b.button.Caption = b.caption;
        if (!b.button.Create(handle_, x, smallTop, kSmallButtonWidth, kSmallButtonHeight))
            return false;
        x += kSmallButtonWidth + kButtonGap;
    }
    // Window texts name the buttons for accessibility tools and tests.
    for (TImageButton* b : {&btnMake, &btnUpdate, &btnReset, &btnTest, &btnCustom})
        SetWindowTextW(b->Handle(), Widen(b->Caption).c_str());
    btnMake.OnClick = [this] { presenter_.MakeClicked(); };
    btnUpdate.OnClick = [this] { presenter_.UpgradeClicked(); };
    btnReset.OnClick = [this] { presenter_.ResetClicked(); };
    // Test goes through OpenTestMenu, which asks the presenter before showing the menu.
    btnTest.OnClick = [this] { OpenTestMenu(); };
    btnCustom.OnClick = [this] { presenter_.CustomClicked(); };

    if (!imgScanning.Create(handle_, kLeft, kStatusTop, kRowHeight, kRowHeight))
        return false;
    // The spinner and status line stay hidden until SetBusyVisible shows them.
    imgScanning.SetVisible(false);
    lblStatus.SetColour(kStatusColour);
    // The status text starts right of the spinner: 40 + 24 + 8 = 72.
    if (!lblStatus.Create(handle_, "", kLeft + kRowHeight + 8, kStatusTop, 560, kRowHeight))
        return false;
    lblStatus.SetVisible(false);

    int hintTop = kHintTop;
    for (int i = 0; i < 5; ++i) {
        lblHints[i].SetColour(kHintColour);
        if (!lblHints[i].Create(handle_, kHintLines[i], kLeft, hintTop, 600, kRowHeight))
            return false;
        // The hints come in pairs of one sentence, and a last line on its own.
        hintTop += (i % 2 == 1) ? kHintLine + 8 : kHintLine;
    }

    pmTest = CreatePopupMenu();
    const auto tests = TUsbPagePresenter::TestMenuTexts();
    // Item i sends command kTestMenuBase + i, so 0 stays free for a dismissed menu.
    for (UINT i = 0; i < tests.size(); ++i)
        AppendMenuW(pmTest, MF_STRING, kTestMenuBase + i, Widen(tests[i]).c_str());

    // The empty list gets its placeholder at once.
    presenter_.DisksRefreshed();
    return true;
}

HWND TUSBDevice::CreateList(int id, int x, int y, int width)
{
    // The height includes the dropped-down part.
    HWND list = CreateWindowExW(
        0, L"COMBOBOX", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, x, y, width,
        200, handle_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr), nullptr);
    if (list)
        SendMessageW(list, WM_SETFONT, reinterpret_cast<WPARAM>(listFont_.Get()), FALSE);
    return list;
}

void TUSBDevice::OpenTestMenu()
{
    // The presenter may refuse, and then no menu opens.
    if (!presenter_.TestClicked())
        return;
    RECT button{};
    GetWindowRect(btnTest.Handle(), &button);
    // TPM_RETURNCMD returns the chosen command instead of posting WM_COMMAND. The menu opens at
    // the button's lower left corner, in screen coordinates.
    const UINT command =
        static_cast<UINT>(TrackPopupMenu(pmTest, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN, button.left,
                                         button.bottom, 0, handle_, nullptr));
    // Only the first three commands reach the presenter, as 0-based positions; command 2 becomes
    // 1.
    if (command >= kTestMenuBase && command < kTestMenuBase + 3)
        presenter_.TestChosen(static_cast<int>(command - kTestMenuBase));
}

LRESULT TUSBDevice::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        // Only selection changes are handled. CB_GETCURSEL gives -1 when nothing is selected.
        if (HIWORD(wParam) == CBN_SELCHANGE) {
            const int index =
                static_cast<int>(SendMessageW(reinterpret_cast<HWND>(lParam), CB_GETCURSEL, 0, 0));
            switch (LOWORD(wParam)) {
            case kDeviceList:
                // While ShowDevices refills the list, a change notice is dropped.
                if (!filling_)
                    presenter_.DeviceSelected(index);
                break;
            case kModeList:
                presenter_.UsbModeSelected(index);
                break;
            case kFileSystemList:
                presenter_.FileSystemSelected(index);
                break;
            default:
                break;
            }
            // A handled selection change returns 0 without the base class.
            return 0;
        }
        break;
    case WM_SETCURSOR:
        if (starting_) {
            SetCursor(LoadCursorW(nullptr, IDC_APPSTARTING));
            // TRUE tells the default handling that the cursor is set, so it does not put the arrow
            // back.
            return TRUE;
        }
        break;
    default:
        break;
    }
    return TContainerForm::HandleMessage(message, wParam, lParam);
}

// IUsbPageView

TPageAnswer TUSBDevice::Ask(const std::string& text, const std::string& caption, TPageButtons buttons,
                            TPageIcon icon, bool cancelDefault)
{
    return AskOnPage(handle_, text, caption, buttons, icon, cancelDefault);
}

void TUSBDevice::ShowDevices(const std::vector<std::string>& items, int selected)
{
    // filling_ is raised only for the refill; the device list's change notices pass to the
    // presenter again afterwards.
    filling_ = true;
    FillList(cbbUSBDevice, items, selected);
    filling_ = false;
    // TRUE erases the background, so the list redraws fully with its new text.
    InvalidateRect(cbbUSBDevice, nullptr, TRUE);
}

void TUSBDevice::SetFileSystemIndex(int index)
{
    SendMessageW(cbbFileSystem, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void TUSBDevice::SetPageEnabled(bool enabled)
{
    // Nested controls are switched too, since the child enumeration reaches every descendant.
    EnablePageControls(handle_, enabled);
}

void TUSBDevice::SetBusyVisible(bool visible)
{
    lblStatus.SetVisible(visible);
    // The status text and the spinner show and hide together.
    imgScanning.SetRunning(visible);
}

void TUSBDevice::SetStartingCursor(bool starting)
{
    starting_ = starting;
    // The cursor changes at once, not only at the mouse's next move.
    SetCursor(LoadCursorW(nullptr, starting ? IDC_APPSTARTING : IDC_ARROW));
}

void TUSBDevice::BringMainWindowBack()
{
    // GA_ROOT gives the top-level window hosting the page, which is shown and raised after the
    // personalisation tool hid it.
    HWND main = GetAncestor(handle_, GA_ROOT);
    ShowWindow(main, SW_SHOW);
    BringToFront(main);
}
