/*
 * Hosts a standard one-line EDIT inside a skin control window: Create builds the container, then
 * the edit as its child, gives it a font and subclasses it with EditProc. PlaceEdit centres the
 * edit vertically inside MarginsRect whenever the container is sized. The container's
 * HandleMessage answers the edit's colour requests and turns its WM_COMMAND notifications into the
 * On callbacks. EditProc filters keys before the edit's own procedure sees them. The edit finds
 * its owner through GWLP_USERDATA, which the destructor clears before the edit is destroyed.
 */
#include "ui/controls/ImageEdit.h"

#include "platform/win32/WinText.h"

TImageEdit::~TImageEdit()
{
    if (edit_) {
        // With the owner pointer gone, messages sent while the edit is destroyed fall through
        // EditProc to DefWindowProcW instead of reaching this object.
        SetWindowLongPtrW(edit_, GWLP_USERDATA, 0);
        DestroyWindow(edit_);
    }
}

bool TImageEdit::Create(HWND parent, int x, int y, int width, int height)
{
    if (!TSkinControl::Create(parent, x, y, width, height))
        return false;
    // Created at a placeholder 10 × 10; PlaceEdit at the end gives it its real bounds.
    edit_ = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 0, 0, 10,
                            10, handle_, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!edit_)
        return false;
    // Sized like the captions drawn on pictures, independent of the screen's scaling.
    const int pixels = -static_cast<int>(PointsToPixels(FontSize) + 0.5f);
    const std::wstring& face = UseExplorerFont ? ExplorerFontFace() : SkinFontFace();
    // A negative height asks for the character height: FontSize 9 gives 9 × 96 / 72 = 12, plus 0.5
    // cut to 12, so -12.
    font_.Reset(CreateFontW(pixels, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                            OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH,
                            face.c_str()));
    SendMessageW(edit_, WM_SETFONT, reinterpret_cast<WPARAM>(font_.Get()), FALSE);
    // The owner pointer is stored before the procedure is swapped, so EditProc finds it from its
    // first message; editProc_ keeps the edit's own procedure for every message EditProc passes
    // on.
    SetWindowLongPtrW(edit_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    editProc_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(edit_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(EditProc)));
    // White, matching the background colour set in the WM_CTLCOLOR answers.
    brush_.Reset(CreateSolidBrush(RGB(255, 255, 255)));
    PlaceEdit();
    return true;
}

void TImageEdit::PlaceEdit()
{
    if (!edit_)
        return;
    const int width = Width(), height = Height();
    // A TextHeight of 0 or less means one line of the edit's font, measured from its text metrics.
    int lineHeight = TextHeight;
    if (lineHeight <= 0) {
        const TWindowDc dc(edit_);
        const TSelectedObject font(dc.Get(), font_.Get());
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc.Get(), &metrics);
        lineHeight = metrics.tmHeight;
    }
    const int left = MarginsRect.left + TextXOffset;
    const int inner = height - MarginsRect.top - MarginsRect.bottom;
    const int top = MarginsRect.top + (inner - lineHeight) / 2;
    MoveWindow(edit_, left, top, width - left - MarginsRect.right - TextXOffset, lineHeight, TRUE);
}

std::string TImageEdit::Text() const
{
    const int length = GetWindowTextLengthW(edit_);
    // One extra character for the terminator GetWindowTextW writes; the string is then cut to the
    // count it reports.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(edit_, text.data(), length + 1)));
    return Narrow(text);
}

void TImageEdit::SetText(const std::string& text)
{
    SetWindowTextW(edit_, Widen(text).c_str());
}

void TImageEdit::SetReadOnly(bool readOnly)
{
    readOnly_ = readOnly;
    SendMessageW(edit_, EM_SETREADONLY, readOnly, 0);
}

void TImageEdit::SetSelStart(int position)
{
    // Equal start and end put the caret there with nothing selected.
    SendMessageW(edit_, EM_SETSEL, position, position);
}

int TImageEdit::SelStart() const
{
    DWORD start = 0;
    // EM_GETSEL writes the selection's start through wParam; the end is not asked for.
    SendMessageW(edit_, EM_GETSEL, reinterpret_cast<WPARAM>(&start), 0);
    return static_cast<int>(start);
}

void TImageEdit::SetEditFontColor(COLORREF colour)
{
    editFontColor_ = colour;
    // Repainting makes the edit ask for its colours again, and HandleMessage then sets the new
    // text colour.
    InvalidateRect(edit_, nullptr, TRUE);
}

void TImageEdit::Draw(Gdiplus::Graphics& g, int width, int height)
{
    // Without a background picture only what Paint laid down beforehand shows.
    if (!Background)
        return;
    if (Stretch)
        g.DrawImage(Background.get(), 0, 0, width, height);
    else
        g.DrawImage(Background.get(), 0, 0);
}

LRESULT TImageEdit::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SETFOCUS:
        // The control stands for its edit.
        SetFocus(edit_);
        return 0;
    case WM_SIZE:
        // Refit the edit, then let the base class handle the message too.
        PlaceEdit();
        break;
    // A read-only edit asks for its colours with WM_CTLCOLORSTATIC rather than WM_CTLCOLOREDIT, so
    // both are answered.
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        // A disabled edit gets the system's grey text; the white brush returned fills the edit's
        // background.
        SetTextColor(dc, IsWindowEnabled(edit_) ? editFontColor_ : GetSysColor(COLOR_GRAYTEXT));
        SetBkColor(dc, RGB(255, 255, 255));
        return reinterpret_cast<LRESULT>(brush_.Get());
    }
    case WM_COMMAND:
        if (reinterpret_cast<HWND>(lParam) == edit_) {
            const UINT code = HIWORD(wParam);
            // Only notifications from this control's own edit are taken; each is answered with 0
            // even when its callback is unset.
            if (code == EN_CHANGE && OnChange)
                OnChange();
            else if (code == EN_SETFOCUS && OnGetFocus)
                OnGetFocus();
            else if (code == EN_KILLFOCUS && OnKillFocus)
                OnKillFocus();
            return 0;
        }
        break;
    case WM_ENABLE:
        // The edit follows the container's enabled state; the base class then resets its pressed
        // state and repaints.
        EnableWindow(edit_, wParam != 0);
        break;
    default:
        break;
    }
    return TSkinControl::HandleMessage(message, wParam, lParam);
}

LRESULT CALLBACK TImageEdit::EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<TImageEdit*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self)
        return DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
    case WM_GETDLGCODE:
        // Enter and Escape reach this edit instead of a dialog's buttons.
        return CallWindowProcW(self->editProc_, window, message, wParam, lParam) | DLGC_WANTALLKEYS;
    // With DisableRightClick neither the context-menu message nor the right button's release
    // reaches the edit, so its own menu does not open.
    case WM_CONTEXTMENU:
    case WM_RBUTTONUP:
        if (self->DisableRightClick)
            return 0;
        break;
    case WM_CHAR: {
        auto ch = static_cast<wchar_t>(wParam);
        if (ch == L'\r') {
            if (self->OnEnterPress)
                self->OnEnterPress();
            return 0; // a one-line edit beeps at Enter
        }
        if (ch == 27) {
            if (self->OnEscPress)
                self->OnEscPress();
            else
                // Escape still closes the window when the edit has no use for it.
                PostMessageW(GetAncestor(window, GA_ROOT), WM_KEYDOWN, VK_ESCAPE, 0);
            return 0;
        }
        if (self->OnKeyPress) {
            // OnKeyPress may change ch: 0 drops the key, any other value goes on in place of the
            // typed one, so a handler turning 'a' into 'A' makes the edit insert 'A'.
            self->OnKeyPress(ch);
            if (ch == 0)
                return 0;
            wParam = ch;
        }
        break;
    }
    default:
        break;
    }
    // Everything else, including characters left unchanged, goes to the edit's own procedure.
    return CallWindowProcW(self->editProc_, window, message, wParam, lParam);
}
