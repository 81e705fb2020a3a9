#include "ui/Veltra.h"

#include "Version.h"
#include "core/AppConfig.h"
#include "engine/WorkThread.h"
#include "platform/win32/WinText.h"
#include "ui/logic/MainPresenter.h"
#include "platform/win32/GdiPlus.h"
#include "res/ResourceIds.h"

#include <windowsx.h>

namespace {

constexpr const wchar_t* kWindowClass = L"TVeltra";
constexpr int kWidth = 760;
constexpr int kHeight = 480;
constexpr int kTitleHeight = 44;

int CALLBACK FontExists(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found)
{
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

// The preferred face when the system has it, else one every Windows has.
std::wstring ChooseFontFace()
{
    LOGFONTW query{};
    query.lfCharSet = DEFAULT_CHARSET;
    lstrcpynW(query.lfFaceName, L"微软雅黑", LF_FACESIZE);
    bool found = false;
    HDC dc = GetDC(nullptr);
    EnumFontFamiliesExW(dc, &query, FontExists, reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, dc);
    return found ? L"微软雅黑" : L"Tahoma";
}

} // namespace

TVeltra::TVeltra(HINSTANCE instance) : instance_(instance) {}

TVeltra::~TVeltra()
{
    worker_.reset();
    if (window_)
        DestroyWindow(window_);
}

bool TVeltra::Create()
{
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = CS_DROPSHADOW;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance_;
    wc.hIcon = LoadIconW(instance_, MAKEINTRESOURCEW(IDI_MAIN));
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
    wc.lpszClassName = kWindowClass;
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return false;

    fontFace_ = ChooseFontFace();
    logo_ = LoadPngResource(instance_, IDP_LOGO);

    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int x = work.left + (work.right - work.left - kWidth) / 2;
    const int y = work.top + (work.bottom - work.top - kHeight) / 2;
    window_ = CreateWindowExW(WS_EX_APPWINDOW, kWindowClass, kCaption, WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX, x,
                              y, kWidth, kHeight, nullptr, nullptr, instance_, this);
    if (!window_)
        return false;

    ui_ = std::make_unique<TWindowUiDispatcher>();
    checker_ = std::make_unique<TWinConnectivityChecker>(*ui_);
    TWorkServices services;
    services.Ui = ui_.get();
    services.Config = AppConfig;
    services.Network = &network_;
    services.Checker = checker_.get();
    worker_ = std::make_unique<TWorkThread>(services);
    worker_->OnStatusChanged = [this](TWorkThread&, int status) { ShowStatus(static_cast<std::uint8_t>(status)); };
    return true;
}

void TVeltra::ShowStatus(std::uint8_t status)
{
    const TStatusLine line = StatusLineFor(status);
    statusText_ = Widen(line.Text);
    statusAlert_ = line.Colour == TStatusColour::Red;
    InvalidateRect(window_, nullptr, FALSE);
}

void TVeltra::Show(int showCommand)
{
    ShowWindow(window_, showCommand);
    UpdateWindow(window_);
    worker_->SetActive(true);
}

LRESULT CALLBACK TVeltra::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* self = static_cast<TVeltra*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->window_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<TVeltra*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    return self ? self->HandleMessage(message, wParam, lParam) : DefWindowProcW(window, message, wParam, lParam);
}

RECT TVeltra::CloseButtonRect() const { return RECT{kWidth - 44, 0, kWidth, kTitleHeight}; }

LRESULT TVeltra::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NCHITTEST: {
        POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        ScreenToClient(window_, &point);
        const RECT close = CloseButtonRect();
        // The title band moves the window like a caption would.
        if (point.y < kTitleHeight && !PtInRect(&close, point))
            return HTCAPTION;
        return HTCLIENT;
    }
    case WM_LBUTTONUP: {
        const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        const RECT close = CloseButtonRect();
        if (PtInRect(&close, point))
            PostMessageW(window_, WM_CLOSE, 0, 0);
        return 0;
    }
    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE)
            PostMessageW(window_, WM_CLOSE, 0, 0);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window_, &ps);
        Paint(dc);
        EndPaint(window_, &ps);
        return 0;
    }
    case WM_CLOSE:
        // The worker ends its tasks before the window goes.
        if (worker_)
            worker_->SetActive(false);
        DestroyWindow(window_);
        return 0;
    case WM_DESTROY:
        window_ = nullptr;
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window_, message, wParam, lParam);
    }
}

void TVeltra::Paint(HDC dc)
{
    // Drawn off screen first so a repaint never flickers.
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, kWidth, kHeight);
    HGDIOBJ old = SelectObject(memory, bitmap);
    {
        using namespace Gdiplus;
        Graphics g(memory);
        g.SetSmoothingMode(SmoothingModeAntiAlias);
        g.SetTextRenderingHint(TextRenderingHintClearTypeGridFit);

        SolidBrush body(Color(255, 246, 248, 251));
        g.FillRectangle(&body, 0, 0, kWidth, kHeight);
        LinearGradientBrush title(Point(0, 0), Point(0, kTitleHeight), Color(255, 24, 98, 214),
                                  Color(255, 30, 140, 200));
        g.FillRectangle(&title, 0, 0, kWidth, kTitleHeight);
        if (logo_)
            g.DrawImage(logo_.get(), 10, 8, 28, 28);

        FontFamily family(fontFace_.c_str());
        Font captionFont(&family, 15, FontStyleRegular, UnitPixel);
        Font textFont(&family, 20, FontStyleRegular, UnitPixel);
        Font smallFont(&family, 12, FontStyleRegular, UnitPixel);
        SolidBrush white(Color(255, 255, 255, 255));
        SolidBrush ink(Color(255, 51, 51, 51));

        g.DrawString(kCaption, -1, &captionFont, PointF(46, 12), &white);
        Pen cross(Color(255, 255, 255, 255), 1.6f);
        const RECT close = CloseButtonRect();
        const REAL cx = (close.left + close.right) / 2.0f, cy = kTitleHeight / 2.0f;
        g.DrawLine(&cross, cx - 6, cy - 6, cx + 6, cy + 6);
        g.DrawLine(&cross, cx - 6, cy + 6, cx + 6, cy - 6);

        if (logo_)
            g.DrawImage(logo_.get(), kWidth / 2 - 48, 130, 96, 96);
        StringFormat centred;
        centred.SetAlignment(StringAlignmentCenter);
        g.DrawString(L"U盘启动盘制作 · 本地PE · 系统备份与还原 · 一键重装", -1, &textFont,
                     RectF(0, 250, kWidth, 40), &centred, &ink);
        // The status strip: version and the worker's state, state 4 in red.
        constexpr int kStrip = 30;
        SolidBrush strip(Color(255, 24, 98, 214));
        g.FillRectangle(&strip, 0, kHeight - kStrip, kWidth, kStrip);
        const std::wstring version = Widen(VersionLabelText(VELTRA_VERSION_TEXT));
        g.DrawString(version.c_str(), -1, &smallFont, PointF(12, kHeight - 22), &white);
        SolidBrush alert(Color(255, 255, 64, 64));
        StringFormat right;
        right.SetAlignment(StringAlignmentFar);
        g.DrawString(statusText_.c_str(), -1, &smallFont, RectF(0, kHeight - 22, kWidth - 12, 20), &right,
                     statusAlert_ ? &alert : &white);

        Pen frame(Color(255, 24, 98, 214), 2);
        g.DrawRectangle(&frame, 1, 1, kWidth - 2, kHeight - 2);
    }
    BitBlt(dc, 0, 0, kWidth, kHeight, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
}
