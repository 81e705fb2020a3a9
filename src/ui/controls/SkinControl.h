#pragma once

#include "platform/win32/GdiPlus.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

// A picture shared by the controls that show it. One from the program's
// resources is decoded when first asked for (drawn, measured or tested), not
// when assigned: the pictures of hover and pressed states would otherwise
// delay the first window. Copies share the picture and its decoding.
class TPicture {
public:
    TPicture() = default;
    TPicture(std::unique_ptr<Gdiplus::Bitmap> bitmap);
    static TPicture Resource(int id);

    // Empty when there is no picture or its resource is missing or damaged.
    Gdiplus::Bitmap* get() const;
    Gdiplus::Bitmap* operator->() const { return get(); }
    Gdiplus::Bitmap& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    void reset() { picture_.reset(); }

private:
    struct TShared {
        int id = 0;
        bool decoded = false;
        std::unique_ptr<Gdiplus::Bitmap> bitmap;
    };
    std::shared_ptr<TShared> picture_;
};
// A PNG picture of the program's resources; empty when missing.
TPicture LoadPicture(int id);

// The face of the windows' text: "微软雅黑" when installed, else "Tahoma".
const std::wstring& SkinFontFace();
// The face the system uses for its own messages (the "explorer" font).
const std::wstring& ExplorerFontFace();
// The face text is drawn in: wanted when it is installed and has a glyph for every
// character of text; otherwise the first of the skin face, the system's message font
// and 宋体 that has them all (else the first of them installed). A face that is
// missing, or one without Chinese glyphs, must never leave a caption blank.
std::wstring TextFace(const std::wstring& wanted, std::wstring_view text);

// Font sizes are points at 96 dots per inch: the windows are not scaled.
float PointsToPixels(float points);

enum class TTextAlign { Left, Center, Right };

// Sent by a control to its parent: paint your background for me. wParam: the
// control's HDC, lParam: the control's HWND. Nonzero when painted.
constexpr UINT kSkinPaintBackground = WM_APP + 0x300;
// Sent by a clicked button to its top-level window: wParam is the modal result.
constexpr UINT kSkinModalResult = WM_APP + 0x301;

// Registers a window class of this program once, with the arrow cursor; true
// when the class exists.
bool RegisterWindowClass(const wchar_t* className, WNDPROC proc, HICON icon = nullptr, UINT style = 0);

// The window procedure of a class whose windows each belong to a T: the T passed
// at creation is kept with the window, learns its handle_ and handles every
// message from WM_NCCREATE on. T lets this function reach its members.
template <class T>
LRESULT CALLBACK OwnerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* self = static_cast<T*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->handle_ = window;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<T*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    return self ? self->HandleMessage(message, wParam, lParam) : DefWindowProcW(window, message, wParam, lParam);
}

// The T that owns a window of OwnerWindowProc<T>'s class; nullptr for any other window.
template <class T>
T* WindowOwner(HWND window)
{
    if (!window || GetClassLongPtrW(window, GCLP_WNDPROC) != reinterpret_cast<ULONG_PTR>(&OwnerWindowProc<T>))
        return nullptr;
    return reinterpret_cast<T*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

// Base of the picture-drawn controls: a child window that draws itself off
// screen over its parent's background, so it never flickers and its rounded
// pictures blend with whatever lies below.
class TSkinControl {
public:
    TSkinControl() = default;
    virtual ~TSkinControl();
    TSkinControl(const TSkinControl&) = delete;
    TSkinControl& operator=(const TSkinControl&) = delete;

    bool Create(HWND parent, int x, int y, int width, int height);
    HWND Handle() const { return handle_; }
    static TSkinControl* FromHandle(HWND window);

    int Width() const;
    int Height() const;
    void SetBounds(int x, int y, int width, int height);
    void SetVisible(bool visible);
    bool Visible() const;
    void SetEnabled(bool enabled);
    bool Enabled() const;
    void Invalidate();

    // Draws the control's face over what the graphics already hold (the background).
    void Render(Gdiplus::Graphics& g) { Draw(g, Width(), Height()); }

    std::function<void()> OnClick;

protected:
    virtual void Draw(Gdiplus::Graphics& g, int width, int height) = 0;
    virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    virtual void EnabledChanged(bool) {}
    virtual void MouseEnter() {}
    virtual void MouseLeave() {}
    virtual void MouseDown() {}
    virtual void MouseUp(bool /*inside*/) {}
    // Clickable controls show the hand cursor.
    virtual bool Clickable() const { return false; }
    // The window class's extra styles; a control that hosts an edit needs no double-click.
    virtual DWORD ExtraStyle() const { return 0; }

    bool MouseInside() const { return mouseInside_; }
    void Paint();

    HWND handle_ = nullptr;

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    bool mouseInside_ = false;
    bool pressed_ = false;
};

// Answers WM_PAINT of window through an off-screen bitmap of width × height,
// so a repaint never flickers: draw fills the memory DC, which then reaches
// the screen in one copy. Nothing is drawn while the window has no area.
void PaintBuffered(HWND window, int width, int height, const std::function<void(HDC memory)>& draw);

// A font of size points (at 96 dots per inch) in the face TextFace chooses for text;
// style: Gdiplus::FontStyle flags.
std::unique_ptr<Gdiplus::Font> SkinFont(const std::wstring& wanted, std::wstring_view text, float pointSize,
                                        int style);

// Draws one line of text inside a rectangle, vertically centred, in the face TextFace chooses.
void DrawSkinText(Gdiplus::Graphics& g, const std::wstring& text, const Gdiplus::RectF& box,
                  const std::wstring& face, float pointSize, Gdiplus::Color colour, TTextAlign align,
                  bool ellipsis, bool bold = false);
