/*
 * A modal message box built from plain Win32 windows, with optional check boxes, tool tips and a
 * count-down button. Show measures every text in the system message font and hands the sizes to
 * the layout helpers. It then creates the popup and its children and runs its own message loop
 * until done_ is set. WindowProc routes messages to the instance given at creation, and
 * HandleMessage records result_ from a button, a close or the count-down. Check box states travel
 * both ways in CheckStates, and ShowWithCheck wraps the single-box case through CheckState.
 */
#include "ui/MessageBoxEx.h"

#include "platform/win32/GdiHandles.h"
#include "platform/win32/WinText.h"

#include <commctrl.h>

#include <algorithm>
#include <memory>

TMessageBoxEx MessageBoxEx;

namespace {

constexpr int kCheckIdBase = 1000; // check boxes; buttons carry their modal result as id

// Uses the message-box font from the non-client metrics, or nullptr if the query fails, in which
// case CreateChild leaves the controls' default font.
HFONT CreateMessageFont()
{
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0))
        return CreateFontIndirectW(&metrics.lfMessageFont);
    return nullptr;
}

// Width and height of text in the dialog's font; & marks an access key and takes no room.
SIZE Measure(HDC dc, const std::wstring& text, int maxWidth, bool wrap)
{
    // DT_CALCRECT grows the zero-height rectangle to fit. With wrap, lines break at maxWidth;
    // otherwise the text stays on one line.
    RECT r{0, 0, maxWidth, 0};
    DrawTextW(dc, text.c_str(), -1, &r, DT_CALCRECT | (wrap ? DT_WORDBREAK : DT_SINGLELINE));
    return SIZE{r.right - r.left, r.bottom - r.top};
}

const wchar_t* IconFor(TMsgDlgType type)
{
    // Each dialog type maps to its standard system icon. mtCustom gets nullptr, meaning no icon
    // and no icon room in the layout.
    switch (type) {
    case TMsgDlgType::mtWarning:
        return MAKEINTRESOURCEW(32515); // IDI_WARNING
    case TMsgDlgType::mtError:
        return MAKEINTRESOURCEW(32513); // IDI_ERROR
    case TMsgDlgType::mtInformation:
        return MAKEINTRESOURCEW(32516); // IDI_INFORMATION
    case TMsgDlgType::mtConfirmation:
        return MAKEINTRESOURCEW(32514); // IDI_QUESTION
    case TMsgDlgType::mtCustom:
        break;
    }
    return nullptr;
}

bool RegisterDialogClass(WNDPROC proc)
{
    // The static makes registration run once per process, with the proc from the first call. An
    // already registered class also counts as success.
    static const bool registered = [proc] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.lpfnWndProc = proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
        wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
        wc.lpszClassName = TMessageBoxEx::kWindowClass;
        return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    return registered;
}

HWND CreateChild(HWND parent, const wchar_t* cls, const std::wstring& text, DWORD style, const TBoxRect& r,
                 int id, HFONT font)
{
    // The id travels in the HMENU slot as the control id.
    HWND child = CreateWindowExW(0, cls, text.c_str(), WS_CHILD | WS_VISIBLE | style, r.Left, r.Top, r.Width,
                                 r.Height, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                 GetModuleHandleW(nullptr), nullptr);
    if (child && font)
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return child;
}

} // namespace

int TMessageBoxEx::ShowWithCheck(const std::string& caption, const std::string& text, int countButton,
                                 const std::string& checkText, const std::vector<std::string>& buttonCaptions,
                                 TMsgDlgButtons buttons, TMsgDlgType dialogType)
{
    // The single box opens with the last CheckState and its result is copied back, so the choice
    // carries over to the next call.
    CheckStates = {CheckState};
    const int result = Show(caption, text, countButton, {checkText}, buttonCaptions, buttons, dialogType);
    CheckState = !CheckStates.empty() && CheckStates[0];
    return result;
}

int TMessageBoxEx::Show(const std::string& caption, const std::string& text, int countButton,
                        const std::vector<std::string>& checkTexts,
                        const std::vector<std::string>& buttonCaptions, TMsgDlgButtons buttons,
                        TMsgDlgType dialogType)
{
    if (!RegisterDialogClass(WindowProc))
        return mrNone;
    // Existing entries keep their values and new ones start unchecked, so a caller can preset
    // states. Entries beyond checkTexts are dropped.
    CheckStates.resize(checkTexts.size(), false);
    const std::vector<TStandardButton> standard = StandardButtons(buttons);
    // checks.Source[i] names the CheckStates entry behind displayed box i; every read and write
    // below goes through it.
    const TCheckItems checks = ParseCheckTexts(checkTexts);

    // The dialog's font owns its texts; everything is measured in it.
    const TGdiObject<HFONT> font(CreateMessageFont());
    const std::wstring message = Widen(text);
    TEXTMETRICW metrics{};
    // A button's caption: the caller's, else the standard one.
    std::vector<std::wstring> buttonTexts;
    TBaseDialogInput base;
    std::vector<int> checkWidths;
    {
        // Held only while measuring: the dialog runs modally below.
        const TWindowDc screen(nullptr);
        const TSelectedObject selected(screen.Get(), font.Get());
        const HDC dc = screen.Get();
        GetTextMetricsW(dc, &metrics);
        const SIZE letters =
            Measure(dc, L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 10000, false);
        // The message wraps at half the screen width, so 960 px on a 1920 px screen.
        const SIZE textSize = Measure(dc, message, GetSystemMetrics(SM_CXSCREEN) / 2, true);
        // 52 letters measure as 26 pairs, and +1 before halving rounds to the nearest pixel. For
        // example, 364 px gives 364/26=14, then (14+1)/2=7. The minimum is 1.
        base.AverageCharWidth = std::max(1L, (letters.cx / 26 + 1) / 2);
        base.CharHeight = metrics.tmHeight;
        base.IconSize = IconFor(dialogType) ? GetSystemMetrics(SM_CXICON) : 0;
        base.TextWidth = textSize.cx;
        base.TextHeight = textSize.cy;
        for (size_t i = 0; i < standard.size(); ++i) {
            // A caller's caption replaces the standard one by position, and only for indices it
            // covers.
            buttonTexts.push_back(Widen(i < buttonCaptions.size() ? buttonCaptions[i] : standard[i].Caption));
            // Room for the count-down's "(5)" as well.
            base.ButtonTextWidths.push_back(Measure(dc, buttonTexts.back() + L"(00)", 10000, false).cx);
        }
        for (const TCheckItem& item : checks.Items)
            checkWidths.push_back(Measure(dc, Widen(item.Caption), 10000, false).cx);
    }
    // Ten dialog units, the standard check box height (17 pixels with the classic 8-point font).
    const int checkHeight = std::max(17, static_cast<int>(metrics.tmHeight) * 10 / 8);

    const TDialogLayout layout =
        ApplyOptions(LayOutBaseDialog(base), buttonCaptions.size(), checks, checkWidths, checkHeight);

    // The window around the client area, centred on its owner (or the screen).
    HWND owner = GetActiveWindow();
    const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    const DWORD exStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
    RECT frame{0, 0, layout.ClientWidth, layout.ClientHeight};
    // This turns the laid-out client size into the outer window size, including caption and frame.
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    RECT area{};
    // With no owner, or when its rectangle can't be read, the dialog centres on the work area.
    if (!owner || !GetWindowRect(owner, &area))
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    // A 400 px wide dialog over a 0–1920 area gives x = 760.
    const int x = area.left + (area.right - area.left - width) / 2;
    const int y = area.top + (area.bottom - area.top - height) / 2;
    const std::string title = caption.empty() ? DialogTypeTitle(dialogType) : caption;

    // this goes in as the creation parameter, which WindowProc stores at WM_NCCREATE.
    HWND dialog = CreateWindowExW(exStyle, kWindowClass, Widen(title).c_str(), style, x, y, width, height,
                                  owner, nullptr, GetModuleHandleW(nullptr), this);
    if (!dialog)
        return mrNone;

    if (const wchar_t* icon = IconFor(dialogType)) {
        HWND picture = CreateChild(dialog, L"STATIC", L"", SS_ICON, layout.Icon, -1, nullptr);
        SendMessageW(picture, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconW(nullptr, icon)), 0);
    }
    // SS_NOPREFIX shows & in the message literally.
    CreateChild(dialog, L"STATIC", message, SS_LEFT | SS_NOPREFIX, layout.Text, -1, font.Get());

    const size_t defaultIndex = DefaultButtonIndex(standard);
    std::vector<HWND> buttonWindows;
    for (size_t i = 0; i < standard.size(); ++i) {
        const DWORD buttonStyle =
            WS_TABSTOP | (i == defaultIndex ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | (i == 0 ? WS_GROUP : 0);
        HWND button = CreateChild(dialog, L"BUTTON", buttonTexts[i], buttonStyle, layout.Buttons[i],
                                  standard[i].ModalResult, font.Get());
        // Hidden buttons still exist, so the count-down can still press them.
        if (!layout.ButtonVisible[i])
            ShowWindow(button, SW_HIDE);
        buttonWindows.push_back(button);
    }

    HWND tips = nullptr;
    std::vector<HWND> checkWindows;
    std::vector<std::wstring> hints; // tool tips keep a pointer to their text
    // Reserving prevents reallocation, which would move strings whose buffers the tool tips point
    // into.
    hints.reserve(checks.Items.size());
    for (size_t i = 0; i < checks.Items.size(); ++i) {
        HWND box = CreateChild(dialog, L"BUTTON", Widen(checks.Items[i].Caption),
                               WS_TABSTOP | BS_AUTOCHECKBOX | (i == 0 ? WS_GROUP : 0), layout.Checks[i],
                               kCheckIdBase + static_cast<int>(i), font.Get());
        SendMessageW(box, BM_SETCHECK, CheckStates[checks.Source[i]] ? BST_CHECKED : BST_UNCHECKED, 0);
        checkWindows.push_back(box);
        if (!checks.Items[i].Hint.empty()) {
            // The tool tip window is created only once the first box with a hint appears.
            if (!tips) {
                INITCOMMONCONTROLSEX classes{sizeof(classes), ICC_WIN95_CLASSES};
                InitCommonControlsEx(&classes);
                tips = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0,
                                       0, 0, 0, dialog, nullptr, GetModuleHandleW(nullptr), nullptr);
            }
            hints.push_back(Widen(checks.Items[i].Hint));
            TOOLINFOW tool{};
            tool.cbSize = sizeof(tool);
            // uId is the box handle, and TTF_SUBCLASS lets the tool tip watch the box's mouse
            // messages itself.
            tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
            tool.hwnd = dialog;
            tool.uId = reinterpret_cast<UINT_PTR>(box);
            tool.lpszText = hints.back().data();
            SendMessageW(tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
        }
    }

    // The count-down: caption "%s(%d)" now, one tick a second until pressed.
    std::unique_ptr<TCountDown> counter;
    CountButton = nullptr;
    Elapsed = 0;
    // countButton is 1-based; 0 or an index past the buttons means no count-down.
    if (countButton >= 1 && static_cast<size_t>(countButton) <= buttonWindows.size()) {
        CountButton = buttonWindows[static_cast<size_t>(countButton) - 1];
        counter = std::make_unique<TCountDown>(Narrow(buttonTexts[static_cast<size_t>(countButton) - 1]),
                                               CountDown);
        SetWindowTextW(CountButton, Widen(counter->Caption()).c_str());
        Timer = SetTimer(dialog, 1, TickInterval, nullptr);
    }
    // This stays null without a count-down, so HandleMessage ignores timer messages.
    countDown_ = counter.get();

    // The instance is reused across calls, so each run clears the previous outcome.
    result_ = mrNone;
    done_ = false;
    // The owner is disabled for modality and re-enabled afterwards only if it was enabled before.
    const bool ownerEnabled = owner && IsWindowEnabled(owner);
    if (ownerEnabled)
        EnableWindow(owner, FALSE);
    ShowWindow(dialog, SW_SHOW);
    if (!buttonWindows.empty() && layout.ButtonVisible[defaultIndex])
        SetFocus(buttonWindows[defaultIndex]);
    MSG msg;
    // IsDialogMessageW supplies Tab, Enter and Escape handling. The loop ends when HandleMessage
    // sets done_ or when WM_QUIT arrives.
    while (!done_ && GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (!IsDialogMessageW(dialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    // A WM_QUIT consumed here is posted again; the result then stays mrNone.
    if (msg.message == WM_QUIT && !done_)
        PostQuitMessage(static_cast<int>(msg.wParam)); // the outer loop ends too

    // States are read while the boxes still exist, before DestroyWindow.
    for (size_t i = 0; i < checkWindows.size(); ++i)
        CheckStates[checks.Source[i]] = SendMessageW(checkWindows[i], BM_GETCHECK, 0, 0) == BST_CHECKED;
    if (Timer) {
        KillTimer(dialog, Timer);
        Timer = 0;
    }
    countDown_ = nullptr;
    CountButton = nullptr;
    // The owner first, so activation returns to it and not to another program.
    if (ownerEnabled)
        EnableWindow(owner, TRUE);
    DestroyWindow(dialog);
    return result_;
}

LRESULT CALLBACK TMessageBoxEx::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Messages that arrive before WM_NCCREATE find no instance and go to DefWindowProcW.
    if (message == WM_NCCREATE)
        SetWindowLongPtrW(
            window, GWLP_USERDATA,
            reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    auto* self = reinterpret_cast<TMessageBoxEx*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    return self ? self->HandleMessage(window, message, wParam, lParam)
                : DefWindowProcW(window, message, wParam, lParam);
}

LRESULT TMessageBoxEx::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        // Escape arrives as IDCANCEL even without a cancel button, like closing the window.
        if (HIWORD(wParam) == BN_CLICKED && id > 0 && id < kCheckIdBase) {
            // Any id from 1 to 999 ends the dialog with that id. Check boxes (1000 up) and statics
            // (id -1, read as 65535) don't.
            result_ = id;
            done_ = true;
        }
        return 0;
    }
    case WM_CLOSE:
        // Not passing this on to DefWindowProcW keeps the window alive; Show destroys it after the
        // loop.
        result_ = mrCancel;
        done_ = true;
        return 0;
    case WM_TIMER:
        if (countDown_ && wParam == Timer) {
            // Tick returns true once the count runs out. Elapsed is copied so the caller can read
            // how long it ran.
            const bool press = countDown_->Tick();
            Elapsed = countDown_->Elapsed();
            SetWindowTextW(CountButton, Widen(countDown_->Caption()).c_str());
            if (press) {
                KillTimer(window, Timer);
                Timer = 0;
                // As a click of the button, also when the button is hidden.
                SendMessageW(window, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(CountButton), BN_CLICKED),
                             reinterpret_cast<LPARAM>(CountButton));
            }
        }
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}
