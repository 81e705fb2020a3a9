/*
 * Base of the skinned pop-up forms. Create makes a borderless, hidden window centred on the work
 * area, painting goes through GDI+ with a background that child controls can borrow, and ShowModal
 * runs its own message loop. Forms share one WH_GETMESSAGE hook: the first Create installs it,
 * formWindows counts the forms, and the last WM_NCDESTROY removes it. The hook keeps each form's
 * system drop shadow just beneath it in z-order. The whole client area drags the window, and a
 * modal form ends its loop when ModalResult turns non-zero or its window is destroyed.
 */
#include "ui/controls/BaseForm.h"

#include "platform/win32/WinText.h"

#include <algorithm>
#include <windowsx.h>

namespace {

#ifndef SPI_GETDROPSHADOW
#define SPI_GETDROPSHADOW 0x1024
#endif
#ifndef CS_DROPSHADOW
#define CS_DROPSHADOW 0x00020000
#endif

// True only when the user's drop-shadow setting is on and the system is at least version 5.1; a
// failed version query counts as no shadow.
bool SystemHasShadow()
{
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof(version);
    // The drop shadow arrived with Windows XP (5.1).
    if (!GetVersionExW(&version) ||
        (version.dwMajorVersion < 5 || (version.dwMajorVersion == 5 && version.dwMinorVersion < 1)))
        return false;
    BOOL enabled = FALSE;
    return SystemParametersInfoW(SPI_GETDROPSHADOW, 0, &enabled, 0) && enabled;
}

struct TShadowSearch {
    RECT formRect;
    HWND found;
};

// EnumWindows callback: takes the first SysShadow window whose top-left corner equals the form's,
// and returns FALSE to stop the enumeration there.
BOOL CALLBACK FindShadow(HWND window, LPARAM param)
{
    auto* search = reinterpret_cast<TShadowSearch*>(param);
    wchar_t name[32] = {};
    GetClassNameW(window, name, 32);
    RECT r{};
    if (lstrcmpW(name, L"SysShadow") == 0 && GetWindowRect(window, &r) && r.left == search->formRect.left &&
        r.top == search->formRect.top) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// One hook for the thread's windows: the shadow follows mouse moves and timer
// ticks anywhere in a form, including over its controls.
HHOOK messageHook = nullptr;
int formWindows = 0;

// Sees each message the thread retrieves; on a mouse move or timer tick the target is traced to
// its top-level window, and a form there re-seats its shadow. The next hook always gets the
// message.
LRESULT CALLBACK WatchMessages(int code, WPARAM wParam, LPARAM lParam)
{
    if (code == HC_ACTION) {
        const MSG* message = reinterpret_cast<const MSG*>(lParam);
        if (message->hwnd && (message->message == WM_MOUSEMOVE || message->message == WM_TIMER))
            if (TBaseForm* form = TBaseForm::FromHandle(GetAncestor(message->hwnd, GA_ROOT)))
                form->KeepShadowBelow();
    }
    return CallNextHookEx(messageHook, code, wParam, lParam);
}

BOOL CALLBACK EnableChild(HWND window, LPARAM enabled)
{
    EnableWindow(window, static_cast<BOOL>(enabled));
    return TRUE;
}

} // namespace

TBaseForm::~TBaseForm()
{
    // Still attached: the last form's destruction removes the message hook.
    if (handle_)
        DestroyWindow(handle_);
}

bool TBaseForm::Create(const wchar_t* className, const std::string& caption, HWND owner, int clientWidth,
                       int clientHeight)
{
    if (!RegisterWindowClass(className, &OwnerWindowProc<TBaseForm>,
                             LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1))))
        return false;
    caption_ = caption;
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // The size is clamped to the work area and the window centred in it: with a work area 1366
    // wide and clientWidth 800, x = (1366 - 800) / 2 = 283; with clientWidth 2000 the width
    // becomes 1366 and x = work.left.
    const int width = std::min(clientWidth, static_cast<int>(work.right - work.left));
    const int height = std::min(clientHeight, static_cast<int>(work.bottom - work.top));
    const int x = work.left + (work.right - work.left - width) / 2;
    const int y = work.top + (work.bottom - work.top - height) / 2;
    // System menu, minimise and maximise styles give the taskbar its window menu.
    handle_ = CreateWindowExW(0, className, Widen(caption).c_str(),
                              WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, x, y,
                              width, height, owner, nullptr, GetModuleHandleW(nullptr), this);
    if (!handle_)
        return false;
    // The hook is installed for the calling thread; a failed Create leaves the count unchanged.
    if (formWindows++ == 0)
        messageHook = SetWindowsHookExW(WH_GETMESSAGE, WatchMessages, nullptr, GetCurrentThreadId());
    return true;
}

// Centres over owner, then pulls the window back inside the work area: an owner 400 wide at left 0
// and a window 600 wide give x = -100, which is clamped to work.left. Nothing moves without an
// owner.
void TBaseForm::CentreOnOwner(HWND owner)
{
    RECT ownerRect{}, window{}, work{};
    if (!owner || !GetWindowRect(owner, &ownerRect) || !GetWindowRect(handle_, &window))
        return;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int width = window.right - window.left;
    const int height = window.bottom - window.top;
    int x = ownerRect.left + (ownerRect.right - ownerRect.left - width) / 2;
    int y = ownerRect.top + (ownerRect.bottom - ownerRect.top - height) / 2;
    x = std::max<int>(work.left, std::min<int>(x, work.right - width));
    y = std::max<int>(work.top, std::min<int>(y, work.bottom - height));
    SetWindowPos(handle_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

TBaseForm* TBaseForm::FromHandle(HWND window)
{
    return WindowOwner<TBaseForm>(window);
}

void TBaseForm::SetShadow(bool shadow)
{
    if (shadow == shadow_)
        return;
    // shadow_ only becomes true when the system draws shadows; CS_DROPSHADOW is a class style, so
    // it reaches every window of this class.
    shadow_ = shadow && SystemHasShadow();
    const LONG_PTR style = GetClassLongPtrW(handle_, GCL_STYLE);
    SetClassLongPtrW(handle_, GCL_STYLE, shadow_ ? (style | CS_DROPSHADOW) : (style & ~CS_DROPSHADOW));
}

void TBaseForm::SetControlsEnabled(HWND container, bool enabled)
{
    EnableWindow(container, enabled);
    // EnumChildWindows walks the whole tree below the container.
    EnumChildWindows(container, EnableChild, enabled);
}

void TBaseForm::SetCaption(const std::string& caption)
{
    caption_ = caption;
    SetWindowTextW(handle_, Widen(caption).c_str());
    InvalidateRect(handle_, nullptr, FALSE);
}

void TBaseForm::Show()
{
    ShowWindow(handle_, SW_SHOW);
    UpdateWindow(handle_);
}

int TBaseForm::ShowModal()
{
    HWND owner = GetWindow(handle_, GW_OWNER);
    // An owner that was already disabled is left disabled afterwards.
    const bool ownerEnabled = owner && IsWindowEnabled(owner);
    if (ownerEnabled)
        EnableWindow(owner, FALSE);
    ModalResult = 0;
    modal_ = true;
    Show();
    MSG message;
    // Ends when ModalResult turns non-zero, when WM_NCDESTROY clears handle_, or on WM_QUIT or a
    // GetMessage error; the last cases return 0.
    while (ModalResult == 0 && handle_ && GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    if (message.message == WM_QUIT && ModalResult == 0)
        PostQuitMessage(static_cast<int>(message.wParam)); // the outer loop must see it too
    modal_ = false;
    // The owner first, so activation returns to it and not to another program.
    if (ownerEnabled)
        EnableWindow(owner, TRUE);
    if (handle_)
        ShowWindow(handle_, SW_HIDE);
    return ModalResult;
}

int TBaseForm::ClientWidth() const
{
    RECT r{};
    GetClientRect(handle_, &r);
    // The client rectangle always starts at 0, so right is the width.
    return r.right;
}

int TBaseForm::ClientHeight() const
{
    RECT r{};
    GetClientRect(handle_, &r);
    return r.bottom;
}

void TBaseForm::Render(Gdiplus::Graphics& g)
{
    PaintBackground(g, ClientWidth(), ClientHeight());
    PaintOver(g, ClientWidth(), ClientHeight());
}

void TBaseForm::PaintBackground(Gdiplus::Graphics& g, int width, int height)
{
    Gdiplus::SolidBrush back(Color);
    g.FillRectangle(&back, 0, 0, width, height);
}

void TBaseForm::Paint()
{
    PaintBuffered(handle_, ClientWidth(), ClientHeight(), [&](HDC memory) {
        Gdiplus::Graphics g(memory);
        g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
        Render(g);
    });
}

// A child control's background: this window's, shifted to the control's place.
void TBaseForm::PaintFor(HDC dc, HWND control)
{
    RECT r{};
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, handle_, reinterpret_cast<POINT*>(&r), 2);
    Gdiplus::Graphics g(dc);
    // A control at client position (120, 40) shifts drawing by (-120, -40), so the form's pixel
    // (120, 40) lands at the control's origin.
    g.TranslateTransform(static_cast<Gdiplus::REAL>(-r.left), static_cast<Gdiplus::REAL>(-r.top));
    g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    PaintBackground(g, ClientWidth(), ClientHeight());
}

void TBaseForm::KeepShadowBelow()
{
    if (!shadow_)
        return;
    if (!shadowSearched_) {
        // The system creates the shadow window when the form is first shown.
        TShadowSearch search{};
        GetWindowRect(handle_, &search.formRect);
        EnumWindows(FindShadow, reinterpret_cast<LPARAM>(&search));
        shadowWindow_ = search.found;
        // shadowSearched_ stays false until a match is found, so each later call searches again.
        shadowSearched_ = shadowWindow_ != nullptr;
    }
    if (shadowWindow_ && IsWindow(shadowWindow_))
        SetWindowPos(shadowWindow_, handle_, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TBaseForm::WheelScroll(WPARAM wParam)
{
    POINT point{};
    GetCursorPos(&point);
    // The innermost window under the mouse that scrolls.
    HWND target = WindowFromPoint(point);
    // Walks up from the window under the cursor to the first one with WS_VSCROLL; reaching the
    // form itself scrolls nothing.
    while (target && target != handle_ && !(GetWindowLongPtrW(target, GWL_STYLE) & WS_VSCROLL))
        target = GetParent(target);
    if (!target || target == handle_)
        return;
    UINT lines = 3;
    SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
    const int delta = GET_WHEEL_DELTA_WPARAM(wParam);
    // Only the sign of the delta counts: each wheel message sends the system's lines-per-notch as
    // line steps, three if the setting can't be read.
    const WPARAM step = delta > 0 ? SB_LINEUP : SB_LINEDOWN;
    for (UINT i = 0; i < lines; ++i)
        SendMessageW(target, WM_VSCROLL, step, 0);
}

LRESULT TBaseForm::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND window = handle_;
    switch (message) {
    case WM_ERASEBKGND:
        // Paint covers the whole client area, so erasing is skipped to avoid flicker.
        return 1;
    case WM_PAINT:
        Paint();
        return 0;
    case kSkinPaintBackground:
        PaintFor(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
        return 1;
    case kSkinModalResult:
        ModalResult = static_cast<int>(wParam);
        return 0;
    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE) {
            Close();
            return 0;
        }
        break;
    case WM_LBUTTONDOWN:
        // The whole window is its own caption.
        ReleaseCapture();
        // SC_MOVE with HTCAPTION starts the system's move loop as if the caption were dragged.
        SendMessageW(window, WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0);
        return 0;
    case WM_MOUSEWHEEL:
        WheelScroll(wParam);
        return 0;
    case WM_WINDOWPOSCHANGED:
        KeepShadowBelow();
        break;
    case WM_CLOSE:
        if (modal_) {
            ModalResult = IDCANCEL; // a modal window hides; its owner frees it
            return 0;
        }
        break;
    case WM_NCDESTROY:
        // The window's last message: clearing handle_ stops ShowModal's loop and keeps the
        // destructor from destroying it again.
        handle_ = nullptr;
        if (--formWindows == 0 && messageHook) {
            UnhookWindowsHookEx(messageHook);
            messageHook = nullptr;
        }
        break;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
