/*
 * Drives an image check box or radio button. SetState keeps the value, turning Mixed into
 * Unchecked for radios and calling Checking when a radio becomes checked. Click asks ClickedState
 * for the next value and then runs OnClick. Draw picks one frame of a horizontal picture strip
 * through CheckFrame and writes the caption beside it.
 */
#include "ui/controls/ImageCheckBase.h"

#include "platform/win32/WinText.h"

void TImageCheckBase::SetState(TCheckState state)
{
    // Radios have no mixed state; such a request becomes Unchecked.
    if (radio_ && state == TCheckState::Mixed)
        state = TCheckState::Unchecked;
    if (state_ == state)
        return;
    state_ = state;
    // Checking runs only on a real change to Checked, after state_ is stored.
    if (radio_ && state == TCheckState::Checked)
        Checking();
    Invalidate();
}

int TImageCheckBase::CurrentFrame() const
{
    TCheckLook look;
    look.State = state_;
    look.Enabled = Enabled();
    look.Over = MouseInside();
    look.Pressed = pressed_;
    look.Radio = radio_;
    return CheckFrame(look);
}

void TImageCheckBase::Click()
{
    // A disabled control ignores clicks, and OnClick does not run.
    if (!Enabled())
        return;
    SetState(ClickedState(state_, radio_, ReadOnlyNow()));
    if (OnClick)
        OnClick();
}

void TImageCheckBase::MouseUp(bool inside)
{
    const bool wasPressed = pressed_;
    // pressed_ is cleared before Click repaints, so the new frame is drawn unpressed; a click
    // needs both a press here and a release inside.
    pressed_ = false;
    if (wasPressed && inside)
        Click();
}

void TImageCheckBase::Draw(Gdiplus::Graphics& g, int width, int height)
{
    using namespace Gdiplus;
    if (!Transparent) {
        SolidBrush back(Color);
        g.FillRectangle(&back, 0, 0, width, height);
    }
    const TPicture& strip = Strip();
    int frameWidth = 0;
    int boxX = 0;
    if (strip) {
        // The strip holds kCheckFrameCount frames side by side; CurrentFrame() * frameWidth is the
        // chosen frame's source x.
        frameWidth = static_cast<int>(strip->GetWidth()) / kCheckFrameCount;
        const int frameHeight = static_cast<int>(strip->GetHeight());
        // Right alignment puts the box at the right edge and the caption to its left.
        boxX = Alignment == TTextAlign::Right ? width - frameWidth : 0;
        const int y = (height - frameHeight) / 2;
        g.DrawImage(strip.get(), Rect(boxX, y, frameWidth, frameHeight), CurrentFrame() * frameWidth, 0,
                    frameWidth, frameHeight, UnitPixel);
    }
    const int gap = 4; // between picture and caption
    const REAL textX = Alignment == TTextAlign::Right ? 0.0f : static_cast<REAL>(frameWidth + gap);
    // Without a strip, frameWidth stays 0 and the caption starts 4 pixels in.
    const RectF box(textX, 0, static_cast<REAL>(width - frameWidth - gap), static_cast<REAL>(height));
    Gdiplus::Color colour = Enabled() ? FontColor : Gdiplus::Color(255, 150, 156, 164);
    DrawSkinText(g, Widen(Caption), box, UseExplorerFont ? ExplorerFontFace() : SkinFontFace(), FontSize,
                 colour, Alignment == TTextAlign::Right ? TTextAlign::Right : TTextAlign::Left,
                 EllipsisNow());
}
