/*
 * A page window that fills its host and paints a PNG background from the module's resources, or
 * the solid Color when it has none. WM_PAINT goes through the buffered Paint into Render and
 * PaintBackground. Child controls ask for their part of the same background with
 * kSkinPaintBackground, and PaintFor answers by drawing the page's background shifted to the
 * control's place. The picture is decoded on first paint and dropped when the name changes. this
 * is passed as the creation parameter for OwnerWindowProc<TContainerForm>, which sends messages to
 * HandleMessage.
 */
#include "ui/ContainerForm.h"

#include "platform/win32/WinText.h"

TContainerForm::~TContainerForm()
{
    // handle_ is null once WM_NCDESTROY has run, so a window that is already gone is not destroyed
    // a second time.
    if (handle_) {
        SetWindowLongPtrW(handle_, GWLP_USERDATA, 0);
        DestroyWindow(handle_);
    }
}

bool TContainerForm::Create(const wchar_t* className, HWND host, const std::string& caption)
{
    if (!RegisterWindowClass(className, &OwnerWindowProc<TContainerForm>))
        return false;
    caption_ = caption;
    RECT r{};
    GetClientRect(host, &r);
    // No WS_VISIBLE, so the page starts hidden; it takes the host's client size now, and FillHost
    // resizes it each time it is shown.
    handle_ = CreateWindowExW(WS_EX_CONTROLPARENT, className, Widen(caption).c_str(),
                              WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0, r.right, r.bottom, host,
                              nullptr, GetModuleHandleW(nullptr), this);
    return handle_ != nullptr;
}

TContainerForm* TContainerForm::FromHandle(HWND window)
{
    return WindowOwner<TContainerForm>(window);
}

bool TContainerForm::SetBackground(const std::string& resourceName)
{
    // The same name returns true without reloading or repainting.
    if (resourceName == backgroundName_)
        return true;
    // A missing resource returns false before anything changes, so the old name and picture stay.
    if (!FindResourceW(GetModuleHandleW(nullptr), Widen(resourceName).c_str(), kPngResourceType))
        return false;
    // Decoded when first painted: hidden pages cost nothing at start.
    background_.reset();
    backgroundName_ = resourceName;
    if (handle_)
        InvalidateRect(handle_, nullptr, FALSE);
    return true;
}

void TContainerForm::SetVisible(bool visible)
{
    ShowWindow(handle_, visible ? SW_SHOW : SW_HIDE);
}

bool TContainerForm::Visible() const
{
    return (GetWindowLongPtrW(handle_, GWL_STYLE) & WS_VISIBLE) != 0;
}

void TContainerForm::Render(Gdiplus::Graphics& g)
{
    RECT r{};
    GetClientRect(handle_, &r);
    PaintBackground(g, r.right, r.bottom);
}

void TContainerForm::PaintBackground(Gdiplus::Graphics& g, int width, int height)
{
    // Loaded once per name; if loading fails, background_ stays empty, the solid Color is painted,
    // and the load is tried again on the next paint.
    if (!background_ && !backgroundName_.empty())
        background_ = LoadPngResource(GetModuleHandleW(nullptr), Widen(backgroundName_).c_str());
    if (background_) {
        // The picture replaces the ground: nothing is erased below it.
        g.DrawImage(background_.get(), 0, 0, width, height);
        return;
    }
    Gdiplus::SolidBrush back(Color);
    g.FillRectangle(&back, 0, 0, width, height);
}

void TContainerForm::Paint()
{
    RECT r{};
    GetClientRect(handle_, &r);
    PaintBuffered(handle_, r.right, r.bottom, [&](HDC memory) {
        Gdiplus::Graphics g(memory);
        Render(g);
    });
}

// A child control's background: this page's, shifted to the control's place.
void TContainerForm::PaintFor(HDC dc, HWND control)
{
    RECT r{}, client{};
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, handle_, reinterpret_cast<POINT*>(&r), 2);
    GetClientRect(handle_, &client);
    Gdiplus::Graphics g(dc);
    // r is now the control's rectangle in page coordinates; shifting by its negated corner draws
    // the page so that the control's corner lands at the DC's origin, e.g. a control at (40,30)
    // sees page point (40,30) at (0,0).
    g.TranslateTransform(static_cast<Gdiplus::REAL>(-r.left), static_cast<Gdiplus::REAL>(-r.top));
    PaintBackground(g, client.right, client.bottom);
}

void TContainerForm::FillHost()
{
    RECT r{};
    GetClientRect(GetParent(handle_), &r);
    MoveWindow(handle_, 0, 0, r.right, r.bottom, TRUE);
}

LRESULT TContainerForm::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND window = handle_;
    switch (message) {
    case WM_ERASEBKGND:
        // The ground is painted only by WM_PAINT, which covers the whole client area, so no
        // separate erase is needed.
        return 1;
    case WM_PAINT:
        Paint();
        return 0;
    case kSkinPaintBackground:
        PaintFor(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
        return 1;
    case WM_LBUTTONDOWN:
        // An empty spot of a page moves the main window, as its own background does.
        ReleaseCapture();
        SendMessageW(GetAncestor(window, GA_ROOT), WM_SYSCOMMAND, SC_MOVE | HTCAPTION, 0);
        return 0;
    case WM_SHOWWINDOW:
        if (wParam)
            FillHost(); // the host may have changed size while the page was hidden
        break;
    case WM_NCDESTROY:
        // Nulled so that the destructor does not touch a window that no longer exists.
        handle_ = nullptr;
        break;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
