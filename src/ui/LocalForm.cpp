/*
 * The local install page: Create builds its labels, three lists, two boot-method radios, two
 * edits, three buttons and a status row, wires user actions to presenter_, and ends with
 * DisksRefreshed. The ILocalPageView methods let the presenter read and change these controls, so
 * they need Create to have succeeded first, because they use the handles it stores. Focus on the
 * password box is handled later through the posted kPasswordFocused. While starting_ is set,
 * WM_SETCURSOR keeps the app-starting cursor over the page.
 */
#include "ui/LocalForm.h"

#include "platform/win32/ProcessWindows.h"
#include "platform/win32/WinText.h"
#include "res/ResourceIds.h"
#include "ui/PageControls.h"
#include "ui/logic/LocalPageTexts.h"

namespace {

// Control identifiers of the three lists.
enum : int { kPartitionList = 101, kHotkeyList, kWaitTimeList };

// The password box got the focus; handled once the edit's notice is over.
constexpr UINT kPasswordFocused = WM_APP + 1;

// Geometry inside the page, in pixels at 96 dots per inch.
constexpr int kLeft = 40;
constexpr int kLabelWidth = 80;
constexpr int kFieldLeft = kLeft + kLabelWidth;
constexpr int kRowHeight = 24;
constexpr int kEditHeight = 26;
// The rows are 44 pixels apart: 30, 74, 118, 162.
constexpr int kPartitionTop = 30, kMethodTop = 74, kWaitTop = 118, kMenuNameTop = 162;
constexpr int kRadioWidth = 96;
// The hotkey list sits right of both radios: 120 + 2 * 96 + 8 = 320.
constexpr int kHotkeyLeft = kFieldLeft + 2 * kRadioWidth + 8;
constexpr int kPasswordLabelLeft = kFieldLeft + 140;
// The password edit starts 52 right of its label: 260 + 52 = 312; Create gives it 200 - 52 = 148
// of width.
constexpr int kPasswordLeft = kPasswordLabelLeft + 52;
constexpr int kEditWidth = 200;
constexpr int kInstallTop = 220, kInstallWidth = 200, kInstallHeight = 60;
constexpr int kSmallButtonWidth = 104, kSmallButtonHeight = 34, kButtonGap = 12;
constexpr int kStatusTop = 310;

const Gdiplus::Color kLabelColour{255, 51, 51, 51};
const Gdiplus::Color kGreyColour{255, 160, 160, 160};
const Gdiplus::Color kRadioColour{255, 61, 128, 199};
const Gdiplus::Color kStatusColour{255, 61, 128, 199};

std::string ListText(HWND list)
{
    // With no selection (CB_ERR, -1) the text is empty.
    const int index = static_cast<int>(SendMessageW(list, CB_GETCURSEL, 0, 0));
    if (index < 0)
        return {};
    const int length = static_cast<int>(SendMessageW(list, CB_GETLBTEXTLEN, index, 0));
    // One extra character holds the terminating null that CB_GETLBTEXT writes; a failed length
    // query leaves a one-character buffer.
    std::wstring text(static_cast<std::size_t>(length > 0 ? length : 0) + 1, L'\0');
    SendMessageW(list, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text.data()));
    return Narrow(text.c_str());
}

} // namespace

bool TLocalForm::Create(HWND host, const std::string& caption)
{
    if (!TContainerForm::Create(kWindowClass, host, caption))
        return false;
    // A negative height asks CreateFontW for the character height in pixels; adding 0.5 before
    // truncation rounds to the nearest pixel.
    const int listPixels = -static_cast<int>(PointsToPixels(9) + 0.5f);
    listFont_.Reset(CreateFontW(listPixels, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH,
                                SkinFontFace().c_str()));

    struct {
        TSkinLabel& label;
        const char* text;
        int x, y, width;
    } labels[] = {
        {lblPartition, kPartitionLabel, kLeft, kPartitionTop, kLabelWidth},
        {lblBootMethod, kBootMethodLabel, kLeft, kMethodTop, kLabelWidth},
        {lblWaitTime, kWaitTimeLabel, kLeft, kWaitTop, kLabelWidth},
        {lblSeconds, kWaitTimeUnit, kFieldLeft + 84, kWaitTop, 24},
        {lblPassword, kPasswordLabel, kPasswordLabelLeft, kWaitTop, 48},
        {lblMenuName, kMenuNameLabel, kLeft, kMenuNameTop, kLabelWidth},
    };
    for (auto& l : labels) {
        l.label.SetColour(kLabelColour);
        // Labels sit 2 pixels lower to line up with their fields; a failure returns false and
        // leaves the controls already made.
        if (!l.label.Create(handle_, l.text, l.x, l.y + 2, l.width, kRowHeight))
            return false;
    }

    cbbPartition = CreateList(kPartitionList, kFieldLeft, kPartitionTop, 480, false);
    cbbHotkey = CreateList(kHotkeyList, kHotkeyLeft, kMethodTop, 72, false);
    // Only the wait-time list is editable (CBS_DROPDOWN), so a time can be typed; WaitTimeText
    // reads that text.
    cbbWaitTime = CreateList(kWaitTimeList, kFieldLeft, kWaitTop, 80, true);
    if (!cbbPartition || !cbbHotkey || !cbbWaitTime)
        return false;
    FillList(cbbHotkey, TLocalPresenter::HotkeyTexts(), TLocalPresenter::kInitialHotkey);
    FillList(cbbWaitTime, TLocalPresenter::WaitTimeTexts(), TLocalPresenter::kInitialWaitTime);
    EnableWindow(cbbHotkey, FALSE); // the boot menu is the method chosen at start

    int x = kFieldLeft;
    for (auto* radio : {&rbMenu, &rbHotkey}) {
        radio->PngRadioButton = LoadPicture(IDP_RADIO_BUTTON);
        radio->Caption = radio == &rbMenu ? kMenuMethodCaption : kHotkeyMethodCaption;
        radio->FontColor = kRadioColour;
        // The two radios lie side by side at 120 and 216, 3 pixels below the row top.
        if (!radio->Create(handle_, x, kMethodTop + 3, kRadioWidth, 18))
            return false;
        SetWindowTextW(radio->Handle(), Widen(radio->Caption).c_str());
        x += kRadioWidth;
    }
    // The boot menu is checked to match the hotkey list that was disabled above.
    rbMenu.SetChecked(true);
    rbMenu.OnClick = [this] { presenter_.MenuMethodClicked(); };
    rbHotkey.OnClick = [this] { presenter_.HotkeyMethodClicked(); };

    if (!CreateEdit(edtPassword, kPasswordLeft, kWaitTop, kEditWidth - 52) ||
        !CreateEdit(edtMenuName, kFieldLeft, kMenuNameTop, kEditWidth + 128))
        return false;
    edtMenuName.SetText(kLocalMenuTitle);
    // The UEFI refusal shows a box: not from inside the edit's own focus notice.
    edtPassword.OnGetFocus = [this] { PostMessageW(handle_, kPasswordFocused, 0, 0); };
    // Leaving the menu name box lets the presenter check what was typed.
    edtMenuName.OnKillFocus = [this] { presenter_.MenuNameLeft(); };

    SetButtonPictures(btnInstall);
    btnInstall.Caption = kInstallButtonCaption;
    btnInstall.FontSize = 12;
    btnInstall.FontColor = btnInstall.OverFontColor = Gdiplus::Color(255, 255, 255, 255);
    if (!btnInstall.Create(handle_, kLeft, kInstallTop, kInstallWidth, kInstallHeight))
        return false;
    // The small buttons are centred on the install button: 220 + (60 - 34) / 2 = 233.
    const int smallTop = kInstallTop + (kInstallHeight - kSmallButtonHeight) / 2;
    // The first small button starts at 40 + 200 + 24 = 264, the second at 264 + 104 + 12 = 380.
    int buttonLeft = kLeft + kInstallWidth + 24;
    for (auto* button : {&btnUninstall, &btnCustom}) {
        SetButtonPictures(*button);
        button->Caption = button == &btnUninstall ? kUninstallButtonCaption : kLocalCustomButtonCaption;
        if (!button->Create(handle_, buttonLeft, smallTop, kSmallButtonWidth, kSmallButtonHeight))
            return false;
        buttonLeft += kSmallButtonWidth + kButtonGap;
    }
    // Window texts name the buttons for accessibility tools and tests.
    for (TImageButton* b : {&btnInstall, &btnUninstall, &btnCustom})
        SetWindowTextW(b->Handle(), Widen(b->Caption).c_str());
    btnInstall.OnClick = [this] { presenter_.InstallClicked(); };
    btnUninstall.OnClick = [this] { presenter_.UninstallClicked(); };
    btnCustom.OnClick = [this] { presenter_.CustomClicked(); };
    btnUninstall.SetEnabled(false); // until the Install flag says otherwise

    if (!imgScanning.Create(handle_, kLeft, kStatusTop, kRowHeight, kRowHeight))
        return false;
    imgScanning.SetVisible(false);
    lblStatus.SetColour(kStatusColour);
    if (!lblStatus.Create(handle_, "", kLeft + kRowHeight + 8, kStatusTop, 560, kRowHeight))
        return false;
    lblStatus.SetVisible(false);

    // This runs last, so the presenter can fill the partition list through ShowPartitions once
    // every control exists.
    presenter_.DisksRefreshed();
    return true;
}

HWND TLocalForm::CreateList(int id, int x, int y, int width, bool editable)
{
    // The height includes the dropped-down part.
    HWND list = CreateWindowExW(0, L"COMBOBOX", L"",
                                WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL |
                                    (editable ? CBS_DROPDOWN : CBS_DROPDOWNLIST),
                                x, y, width, 200, handle_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                GetModuleHandleW(nullptr), nullptr);
    if (list)
        SendMessageW(list, WM_SETFONT, reinterpret_cast<WPARAM>(listFont_.Get()), FALSE);
    return list;
}

bool TLocalForm::CreateEdit(TImageEdit& edit, int x, int y, int width)
{
    edit.Background = LoadPicture(IDP_EDIT_BACK);
    return edit.Create(handle_, x, y, width, kEditHeight);
}

LRESULT TLocalForm::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
        // Only a selection change in the partition list reaches the presenter, and the index is -1
        // when nothing is selected; other commands go on to the base handler.
        if (HIWORD(wParam) == CBN_SELCHANGE && LOWORD(wParam) == kPartitionList) {
            presenter_.PartitionSelected(
                static_cast<int>(SendMessageW(reinterpret_cast<HWND>(lParam), CB_GETCURSEL, 0, 0)));
            return 0;
        }
        break;
    case kPasswordFocused:
        presenter_.PasswordFocused();
        return 0;
    case WM_SHOWWINDOW:
        if (wParam)
            presenter_.Shown();
        break;
    case WM_SETCURSOR:
        // Returning TRUE ends the cursor choice, so the arrow is not set again while the page is
        // starting.
        if (starting_) {
            SetCursor(LoadCursorW(nullptr, IDC_APPSTARTING));
            return TRUE;
        }
        break;
    default:
        break;
    }
    return TContainerForm::HandleMessage(message, wParam, lParam);
}

// ILocalPageView

TPageAnswer TLocalForm::Ask(const std::string& text, const std::string& caption, TPageButtons buttons,
                            TPageIcon icon, bool cancelDefault)
{
    return AskOnPage(handle_, text, caption, buttons, icon, cancelDefault);
}

void TLocalForm::ShowPartitions(const std::vector<std::string>& items, int selected)
{
    FillList(cbbPartition, items, selected);
    // Redrawn with erase so that the closed box shows the new selection.
    InvalidateRect(cbbPartition, nullptr, TRUE);
}

void TLocalForm::SetPartitionIndex(int index)
{
    // An index of -1 clears the selection.
    SendMessageW(cbbPartition, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void TLocalForm::SetBootMethod(bool hotkey)
{
    (hotkey ? rbHotkey : rbMenu).SetChecked(true);
}

void TLocalForm::SetUefiLook(bool uefi)
{
    // In the UEFI look the hotkey radio and password label turn grey; only colours change here,
    // and no control is disabled.
    rbHotkey.FontColor = uefi ? kGreyColour : kRadioColour;
    rbHotkey.Invalidate();
    lblPassword.SetColour(uefi ? kGreyColour : kLabelColour);
}

void TLocalForm::SetPageEnabled(bool enabled)
{
    EnablePageControls(handle_, enabled);
}

void TLocalForm::Focus(TLocalInput input)
{
    switch (input) {
    case TLocalInput::WaitTime:
        SetFocus(cbbWaitTime);
        break;
    case TLocalInput::Password:
        SetFocus(edtPassword.EditHandle());
        break;
    case TLocalInput::MenuName:
        SetFocus(edtMenuName.EditHandle());
        break;
    }
}

std::string TLocalForm::WaitTimeText()
{
    // The box may be typed in: its text, not its chosen item.
    const int length = GetWindowTextLengthW(cbbWaitTime);
    // length + 1 leaves room for the null, so GetWindowTextW copies the whole text.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowTextW(cbbWaitTime, text.data(), length + 1);
    return Narrow(text.c_str());
}

std::string TLocalForm::HotkeyText()
{
    return ListText(cbbHotkey);
}

void TLocalForm::SetBusyVisible(bool visible)
{
    lblStatus.SetVisible(visible);
    imgScanning.SetRunning(visible);
}

void TLocalForm::SetStartingCursor(bool starting)
{
    // Kept for WM_SETCURSOR, which otherwise would put back the normal cursor when the mouse
    // moves.
    starting_ = starting;
    // The cursor changes at once, not only at the mouse's next move.
    SetCursor(LoadCursorW(nullptr, starting ? IDC_APPSTARTING : IDC_ARROW));
}

void TLocalForm::BringMainWindowBack()
{
    // The root ancestor is the main window that holds this page; it is shown again and brought to
    // the front.
    HWND main = GetAncestor(handle_, GA_ROOT);
    ShowWindow(main, SW_SHOW);
    BringToFront(main);
}
