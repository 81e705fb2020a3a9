/*
 * Holds what the picture-drawn controls share: registration of their window class, lazily decoded
 * pictures, the choice of a font face that can draw a given text, one-line text drawing, and the
 * TSkinControl window itself. Facts about faces are cached per face and per character behind a
 * mutex, so repeated paints do not query GDI again. A TSkinControl keeps a pointer to itself in
 * its window's GWLP_USERDATA and routes messages through WindowProc to the virtual HandleMessage.
 * HandleMessage paints through an off-screen bitmap over the parent's background and turns mouse
 * messages into enter, leave, down and up calls.
 */
#include "ui/controls/SkinControl.h"

#include "platform/win32/GdiHandles.h"

#include <windowsx.h>

#include <map>
#include <mutex>
#include <vector>

namespace {

constexpr const wchar_t* kControlClass = L"VeltraSkinControl";

int CALLBACK FontExists(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found)
{
    *reinterpret_cast<bool*>(found) = true;
    // Returning 0 stops the enumeration at the first match; one is enough to know the face exists.
    return 0;
}

bool FontInstalled(const wchar_t* face)
{
    LOGFONTW query{};
    query.lfCharSet = DEFAULT_CHARSET;
    // lstrcpynW cuts a longer name to LF_FACESIZE characters, terminator included.
    lstrcpynW(query.lfFaceName, face, LF_FACESIZE);
    bool found = false;
    const TWindowDc screen(nullptr);
    // With lfFaceName set, only fonts of that face are enumerated, so found stays false when it is
    // absent.
    EnumFontFamiliesExW(screen.Get(), &query, FontExists, reinterpret_cast<LPARAM>(&found), 0);
    return found;
}

// What is known of the faces asked for: installed or not, and which characters each has.
// Paints ask again and again for the same few texts, so each face and character is asked once.
class TFaceFacts {
public:
    bool Installed(const std::wstring& face)
    {
        std::lock_guard<std::mutex> hold(lock_);
        const auto known = installed_.find(face);
        if (known != installed_.end())
            return known->second;
        // The first answer for a face is kept for the life of the program.
        return installed_[face] = FontInstalled(face.c_str());
    }

    // Whether face has a glyph of its own for every character of text; the
    // system's font links do not count, as GDI+ does not follow them everywhere.
    bool HasGlyphs(const std::wstring& face, std::wstring_view text)
    {
        std::lock_guard<std::mutex> hold(lock_);
        // operator[] creates the face's empty map on first use.
        std::map<wchar_t, bool>& glyphs = glyphs_[face];
        // Collects each character not yet known, once: for "aab" with 'a' already known, unknown
        // becomes "b".
        std::wstring unknown;
        for (const wchar_t c : text) {
            // Control characters and halves of surrogate pairs draw no glyph of their own.
            if (c >= L' ' && (c < 0xD800 || c > 0xDFFF) && !glyphs.count(c) &&
                unknown.find(c) == std::wstring::npos)
                unknown += c;
        }
        // One GDI query covers all the new characters.
        if (!unknown.empty())
            AskGlyphs(face, unknown, glyphs);
        // Characters never entered in the map, such as control characters and surrogate halves, do
        // not count against the face.
        for (const wchar_t c : text) {
            const auto known = glyphs.find(c);
            if (known != glyphs.end() && !known->second)
                return false;
        }
        return true;
    }

private:
    static void AskGlyphs(const std::wstring& face, const std::wstring& characters,
                          std::map<wchar_t, bool>& glyphs)
    {
        LOGFONTW wanted{};
        // Any size serves, as only the presence of glyphs is asked.
        wanted.lfHeight = -12;
        wanted.lfCharSet = DEFAULT_CHARSET;
        lstrcpynW(wanted.lfFaceName, face.c_str(), LF_FACESIZE);
        HDC dc = CreateCompatibleDC(nullptr);
        HFONT font = CreateFontIndirectW(&wanted);
        HGDIOBJ old = SelectObject(dc, font);
        std::vector<WORD> indices(characters.size());
        // GGI_MARK_NONEXISTING_GLYPHS marks each missing glyph as 0xFFFF.
        const bool asked = GetGlyphIndicesW(dc, characters.c_str(), static_cast<int>(characters.size()),
                                            indices.data(), GGI_MARK_NONEXISTING_GLYPHS) != GDI_ERROR;
        // The old object goes back first, since a font must not be deleted while selected into a
        // DC.
        SelectObject(dc, old);
        DeleteObject(font);
        DeleteDC(dc);
        // When the query fails, every character asked is recorded as missing, and stays so.
        for (size_t i = 0; i < characters.size(); ++i)
            glyphs[characters[i]] = asked && indices[i] != 0xFFFF;
    }

    std::mutex lock_;
    std::map<std::wstring, bool> installed_;
    std::map<std::wstring, std::map<wchar_t, bool>> glyphs_;
};

TFaceFacts& FaceFacts()
{
    // A function-local static is built once, on first use, even across threads.
    static TFaceFacts facts;
    return facts;
}

} // namespace

bool RegisterWindowClass(const wchar_t* className, WNDPROC proc, HICON icon, UINT style)
{
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof(existing);
    // An existing class is left as registered, so a later call's procedure, icon and style are
    // ignored.
    if (GetClassInfoExW(GetModuleHandleW(nullptr), className, &existing))
        return true;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.style = style;
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hIcon = icon;
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
    wc.lpszClassName = className;
    return RegisterClassExW(&wc) != 0;
}

float PointsToPixels(float points)
{
    // 9 points give 12 pixels, 8 give about 10.67.
    return points * 96.0f / 72.0f;
}

TPicture::TPicture(std::unique_ptr<Gdiplus::Bitmap> bitmap)
{
    // A null bitmap leaves the picture empty, so operator bool is false.
    if (!bitmap)
        return;
    picture_ = std::make_shared<TShared>();
    // Marked decoded so get never looks for a resource.
    picture_->decoded = true;
    picture_->bitmap = std::move(bitmap);
}

TPicture TPicture::Resource(int id)
{
    TPicture picture;
    picture.picture_ = std::make_shared<TShared>();
    // Only the id is kept; decoding waits for get.
    picture.picture_->id = id;
    return picture;
}

Gdiplus::Bitmap* TPicture::get() const
{
    if (!picture_)
        return nullptr;
    if (!picture_->decoded) {
        // Marked before loading, so a resource that fails to load is tried only once; every copy
        // sharing this state sees the same result.
        picture_->decoded = true;
        picture_->bitmap = LoadPngResource(GetModuleHandleW(nullptr), picture_->id);
    }
    return picture_->bitmap.get();
}

TPicture LoadPicture(int id)
{
    return TPicture::Resource(id);
}

const std::wstring& SkinFontFace()
{
    // Asked once, on the first call; the answer lasts for the program's life.
    static const std::wstring face = FaceFacts().Installed(L"微软雅黑") ? L"微软雅黑" : L"Tahoma";
    return face;
}

const std::wstring& ExplorerFontFace()
{
    static const std::wstring face = [] {
        NONCLIENTMETRICSW metrics{};
        metrics.cbSize = sizeof(metrics);
        // Tahoma when the query fails or gives an empty face name.
        if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0) &&
            metrics.lfMessageFont.lfFaceName[0])
            return std::wstring(metrics.lfMessageFont.lfFaceName);
        return std::wstring(L"Tahoma");
    }();
    return face;
}

std::wstring TextFace(const std::wstring& wanted, std::wstring_view text)
{
    TFaceFacts& facts = FaceFacts();
    // For example, when wanted is installed but lacks one character of text and a face among the
    // others has them all, that face wins over wanted.
    if (facts.Installed(wanted) && facts.HasGlyphs(wanted, text))
        return wanted;
    // A Chinese system's message font and 宋体 have the Chinese glyphs that Tahoma lacks.
    const std::wstring others[] = {SkinFontFace(), ExplorerFontFace(), L"宋体", L"SimSun"};
    // others may repeat a face, as both the skin face and the message font can be Tahoma; the
    // cache keeps a repeat cheap.
    for (const std::wstring& face : others)
        if (facts.Installed(face) && facts.HasGlyphs(face, text))
            return face;
    if (facts.Installed(wanted))
        return wanted;
    for (const std::wstring& face : others)
        if (facts.Installed(face))
            return face;
    // Nothing installed at all: wanted is returned and SkinFont lets the system map it.
    return wanted;
}

std::unique_ptr<Gdiplus::Font> SkinFont(const std::wstring& wanted, std::wstring_view text, float pointSize,
                                        int style)
{
    using namespace Gdiplus;
    const std::wstring face = TextFace(wanted, text);
    const FontFamily family(face.c_str());
    // Points at 96 dots per inch, whatever the screen's setting: the windows are not scaled, so
    // captions keep their size against the pictures at 150 % as at 100 %.
    if (family.IsAvailable())
        return std::make_unique<Font>(&family, PointsToPixels(pointSize), style, UnitPixel);
    // None of the faces the skin knows is installed: the font the system maps the name to.
    LOGFONTW mapped{};
    // A negative height asks for the character height in pixels: 8 points give 10.67 + 0.5, cut to
    // 11, so -11.
    mapped.lfHeight = -static_cast<LONG>(PointsToPixels(pointSize) + 0.5f);
    mapped.lfWeight = (style & FontStyleBold) ? FW_BOLD : FW_NORMAL;
    mapped.lfItalic = (style & FontStyleItalic) != 0;
    mapped.lfUnderline = (style & FontStyleUnderline) != 0;
    mapped.lfCharSet = DEFAULT_CHARSET;
    lstrcpynW(mapped.lfFaceName, face.c_str(), LF_FACESIZE);
    // The screen DC only serves to build the font from the LOGFONTW and is released right after.
    HDC dc = GetDC(nullptr);
    auto font = std::make_unique<Font>(dc, &mapped);
    ReleaseDC(nullptr, dc);
    return font;
}

void DrawSkinText(Gdiplus::Graphics& g, const std::wstring& text, const Gdiplus::RectF& box,
                  const std::wstring& face, float pointSize, Gdiplus::Color colour, TTextAlign align,
                  bool ellipsis, bool bold)
{
    using namespace Gdiplus;
    // Empty text draws nothing and skips the face lookup.
    if (text.empty())
        return;
    const std::unique_ptr<Font> font =
        SkinFont(face, text, pointSize, bold ? FontStyleBold : FontStyleRegular);
    // One line only, centred vertically whatever the horizontal alignment.
    StringFormat format(StringFormatFlagsNoWrap);
    format.SetAlignment(align == TTextAlign::Left    ? StringAlignmentNear
                        : align == TTextAlign::Right ? StringAlignmentFar
                                                     : StringAlignmentCenter);
    format.SetLineAlignment(StringAlignmentCenter);
    format.SetTrimming(ellipsis ? StringTrimmingEllipsisCharacter : StringTrimmingNone);
    // An & marks the next character as a hotkey and shows it underlined rather than drawn itself.
    format.SetHotkeyPrefix(HotkeyPrefixShow);
    SolidBrush brush(colour);
    g.SetTextRenderingHint(TextRenderingHintClearTypeGridFit);
    // A length of -1 makes DrawString find the end at the terminator.
    g.DrawString(text.c_str(), -1, font.get(), box, &format, &brush);
}

TSkinControl::~TSkinControl()
{
    if (handle_) {
        // Clearing the pointer first sends messages raised during DestroyWindow to DefWindowProcW
        // instead of this half-destroyed object.
        SetWindowLongPtrW(handle_, GWLP_USERDATA, 0);
        DestroyWindow(handle_);
    }
}

bool TSkinControl::Create(HWND parent, int x, int y, int width, int height)
{
    // The class procedure is DefWindowProcW; CS_DBLCLKS lets the window receive WM_LBUTTONDBLCLK.
    if (!RegisterWindowClass(kControlClass, DefWindowProcW, nullptr, CS_DBLCLKS))
        return false;
    // ExtraStyle's bits join the window style.
    handle_ = CreateWindowExW(0, kControlClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | ExtraStyle(),
                              x, y, width, height, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!handle_)
        return false;
    // Messages of creation go to DefWindowProcW; the pointer is stored before the procedure is
    // swapped, so WindowProc finds it from its first message.
    SetWindowLongPtrW(handle_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(handle_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(WindowProc));
    return true;
}

TSkinControl* TSkinControl::FromHandle(HWND window)
{
    // Only windows whose procedure is WindowProc count, so another window's GWLP_USERDATA, such as
    // the pointer an image edit keeps on its inner edit, is never taken for a control.
    if (!window || GetWindowLongPtrW(window, GWLP_WNDPROC) != reinterpret_cast<LONG_PTR>(WindowProc))
        return nullptr;
    return reinterpret_cast<TSkinControl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

int TSkinControl::Width() const
{
    RECT r{};
    GetClientRect(handle_, &r);
    // A client rectangle starts at 0, 0, so right and bottom are the size.
    return r.right;
}

int TSkinControl::Height() const
{
    RECT r{};
    GetClientRect(handle_, &r);
    return r.bottom;
}

void TSkinControl::SetBounds(int x, int y, int width, int height)
{
    MoveWindow(handle_, x, y, width, height, TRUE);
}

void TSkinControl::SetVisible(bool visible)
{
    // SW_SHOWNA shows the window without activating it.
    ShowWindow(handle_, visible ? SW_SHOWNA : SW_HIDE);
}
// Its own flag, whether or not its window is shown yet.
bool TSkinControl::Visible() const
{
    return (GetWindowLongPtrW(handle_, GWL_STYLE) & WS_VISIBLE) != 0;
}
void TSkinControl::SetEnabled(bool enabled)
{
    EnableWindow(handle_, enabled);
}
bool TSkinControl::Enabled() const
{
    return IsWindowEnabled(handle_) != FALSE;
}

void TSkinControl::Invalidate()
{
    // No handle before Create or after WM_NCDESTROY. The background is not erased, as Paint covers
    // the whole area.
    if (handle_)
        InvalidateRect(handle_, nullptr, FALSE);
}

LRESULT CALLBACK TSkinControl::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<TSkinControl*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Without a stored owner the message gets default handling.
    return self ? self->HandleMessage(message, wParam, lParam)
                : DefWindowProcW(window, message, wParam, lParam);
}

void PaintBuffered(HWND window, int width, int height, const std::function<void(HDC memory)>& draw)
{
    PAINTSTRUCT ps;
    // BeginPaint and EndPaint run even with no area, so the update region is still validated and
    // WM_PAINT does not repeat.
    HDC dc = BeginPaint(window, &ps);
    if (width > 0 && height > 0) {
        const TMemoryBitmap memory(dc, width, height);
        draw(memory.Dc());
        // The finished picture reaches the screen in one copy.
        BitBlt(dc, 0, 0, width, height, memory.Dc(), 0, 0, SRCCOPY);
    }
    EndPaint(window, &ps);
}

void TSkinControl::Paint()
{
    const int w = Width(), h = Height();
    PaintBuffered(handle_, w, h, [&](HDC memory) {
        // The parent's background first, so the control's picture blends with it.
        if (!SendMessageW(GetParent(handle_), kSkinPaintBackground, reinterpret_cast<WPARAM>(memory),
                          reinterpret_cast<LPARAM>(handle_))) {
            // The parent answered 0 and painted nothing, so the button face colour fills the
            // bitmap.
            RECT r{0, 0, w, h};
            FillRect(memory, &r, GetSysColorBrush(COLOR_BTNFACE));
        }
        Gdiplus::Graphics g(memory);
        g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
        // Draw gets the client size and paints over that background.
        Draw(g, w, h);
    });
}

LRESULT TSkinControl::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Kept because WM_NCDESTROY clears handle_ while DefWindowProcW still needs the window.
    HWND window = handle_;
    switch (message) {
    case WM_PAINT:
        Paint();
        return 0;
    case WM_ERASEBKGND:
        // Nonzero tells Windows the background is erased; Paint covers it all, so skipping the
        // erase avoids a flash.
        return 1;
    case WM_ENABLE:
        // A press cut short by disabling leaves pressed_ false, so the later button-up does
        // nothing.
        if (!wParam)
            pressed_ = false;
        EnabledChanged(wParam != 0);
        Invalidate();
        return 0;
    case WM_SETCURSOR:
        // Only over the client area; borders keep the default cursor.
        if (Clickable() && LOWORD(lParam) == HTCLIENT) {
            SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32649))); // IDC_HAND
            return TRUE;
        }
        break;
    case WM_MOUSEMOVE:
        if (!mouseInside_) {
            mouseInside_ = true;
            // TrackMouseEvent asks for one WM_MOUSELEAVE; mouseInside_ keeps later moves from
            // asking again until it arrives.
            TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, handle_, 0};
            TrackMouseEvent(&track);
            MouseEnter();
            Invalidate();
        }
        return 0;
    case WM_MOUSELEAVE:
        mouseInside_ = false;
        MouseLeave();
        Invalidate();
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: // a double click counts as a second click
        pressed_ = true;
        // Capture makes the button-up come here even when the button is released outside.
        SetCapture(handle_);
        MouseDown();
        Invalidate();
        return 0;
    case WM_LBUTTONUP:
        if (pressed_) {
            pressed_ = false;
            ReleaseCapture();
            RECT r{};
            GetClientRect(handle_, &r);
            const POINT point{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            // PtInRect excludes the right and bottom edges: with width 100, x 100 is outside.
            const bool inside = PtInRect(&r, point) != FALSE;
            // When the release is outside but the control still counts the mouse as inside,
            // MouseLeave is called before MouseUp(false).
            if (!inside && mouseInside_) {
                mouseInside_ = false;
                MouseLeave();
            }
            MouseUp(inside);
            Invalidate();
        }
        return 0;
    case WM_NCDESTROY:
        // Later Invalidate calls and the destructor then leave the dead window alone.
        handle_ = nullptr;
        break;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
