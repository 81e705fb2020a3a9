/*
 * Builds the program's skinned window on top of TBaseForm. Once the base window exists, it loads
 * the title picture and the three title buttons' pictures, creates the buttons as children, and
 * wires close and minimise to the window. PlaceButtons lines the visible buttons up from the right
 * edge, and runs again on every WM_SIZE once the close button exists. Painting happens in two
 * layers: the title picture goes over the base background, then the caption and the two-colour
 * frame are drawn on top.
 */
#include "ui/controls/BaseSkin.h"

#include "platform/win32/WinText.h"
#include "res/ResourceIds.h"

namespace {

// Each title button has a fixed size; PlaceButtons steps left by kButtonWidth for each visible
// button.
constexpr int kButtonWidth = 32, kButtonHeight = 28;
constexpr int kFrame = 2; // the frame's width; buttons sit inside it

// Loads the three pictures a title button shows: normally, under the mouse, and while pressed.
void SetPictures(TImageButton& button, int normal, int over, int click)
{
    button.PngNormal = LoadPicture(normal);
    button.PngOver = LoadPicture(over);
    button.PngClick = LoadPicture(click);
}

} // namespace

bool TBaseSkin::Create(const wchar_t* className, const std::string& caption, HWND owner, int clientWidth,
                       int clientHeight)
{
    // The base window must exist first, because the buttons need handle_ as their parent.
    if (!TBaseForm::Create(className, caption, owner, clientWidth, clientHeight))
        return false;
    imgTop = LoadPicture(IDP_TITLE_BAR);
    SetPictures(btnMenu, IDP_TITLE_MENU_NORMAL, IDP_TITLE_MENU_OVER, IDP_TITLE_MENU_CLICK);
    SetPictures(btnMin, IDP_TITLE_MIN_NORMAL, IDP_TITLE_MIN_OVER, IDP_TITLE_MIN_CLICK);
    SetPictures(btnClose, IDP_TITLE_CLOSE_NORMAL, IDP_TITLE_CLOSE_OVER, IDP_TITLE_CLOSE_CLICK);
    // Buttons are created at 0,0 and moved into place by PlaceButtons below; if any one fails,
    // Create returns false.
    for (TImageButton* button : {&btnMenu, &btnMin, &btnClose})
        if (!button->Create(handle_, 0, 0, kButtonWidth, kButtonHeight))
            return false;
    HWND window = handle_;
    btnClose.OnClick = [window] { PostMessageW(window, WM_CLOSE, 0, 0); };
    btnMin.OnClick = [window] { ShowWindow(window, SW_MINIMIZE); };
    PlaceButtons();
    SetShadow(true);
    return true;
}

int TBaseSkin::TitleHeight() const
{
    // Without a title picture, the title bar counts as 40 pixels high.
    return imgTop ? static_cast<int>(imgTop->GetHeight()) : 40;
}

void TBaseSkin::PlaceButtons()
{
    // With a client width of 720, close goes at x = 720 - 2 - 32 = 686, minimise at 654 and menu
    // at 622. A hidden button leaves no gap, because x moves only after a visible one.
    int x = ClientWidth() - kFrame - kButtonWidth;
    for (TImageButton* button : {&btnClose, &btnMin, &btnMenu}) {
        if (!button->Visible())
            continue;
        button->SetBounds(x, kFrame, kButtonWidth, kButtonHeight);
        x -= kButtonWidth;
    }
}

void TBaseSkin::PaintBackground(Gdiplus::Graphics& g, int width, int height)
{
    // The base background is drawn first, so the title picture covers its top strip.
    TBaseForm::PaintBackground(g, width, height);
    if (imgTop)
        g.DrawImage(imgTop.get(), 0, 0, width, TitleHeight());
}

void TBaseSkin::PaintOver(Gdiplus::Graphics& g, int width, int height)
{
    using namespace Gdiplus;
    // The caption, vertically centred on the menu button.
    const REAL middle = kFrame + kButtonHeight / 2.0f;
    // middle = 2 + 14 = 16, so the 24-pixel box runs from 4 to 28. The box stops 128 pixels short
    // of the right edge, clear of the title buttons.
    DrawSkinText(g, Widen(Caption()), RectF(12, middle - 12, static_cast<REAL>(width - 140), 24), FontFace(),
                 CaptionFontSize, CaptionColor, TTextAlign::Left, true);
    Pen outer(Gdiplus::Color(kFrameOuter), 1), inner(Gdiplus::Color(kFrameInner), 1);
    // With smoothing off, the one-pixel frame lines land on whole pixels instead of blending over
    // two.
    g.SetSmoothingMode(SmoothingModeNone);
    // The outer line takes the outermost pixels and the inner one sits a pixel inside, together
    // making the kFrame-wide frame.
    g.DrawRectangle(&outer, 0, 0, width - 1, height - 1);
    g.DrawRectangle(&inner, 1, 1, width - 3, height - 3);
}

LRESULT TBaseSkin::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // btnClose has no handle until Create has made the buttons; a WM_SIZE that comes before then
    // is passed on without placing them.
    if (message == WM_SIZE && btnClose.Handle())
        PlaceButtons();
    return TBaseForm::HandleMessage(message, wParam, lParam);
}
