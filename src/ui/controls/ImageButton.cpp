/*
 * Draws an image button and turns the state changes of TImageButtonLogic into pictures and clicks.
 * Mouse events are handed to logic_. When Click or MouseUp reports a click, Clicked sends
 * ModalResult to the top-level window, releases grouped siblings and then runs OnClick. Draw
 * layers an optional background fill, the picture for the current state, the caption, and a
 * numbered badge.
 */
#include "ui/controls/ImageButton.h"

#include "platform/win32/WinText.h"

TImageButton::TImageButton() = default;

void TImageButton::SetDown(bool down)
{
    logic_.SetDown(down);
    Invalidate();
}

void TImageButton::AutoSize()
{
    // Without both a normal picture and a window, nothing is resized.
    if (!PngNormal || !handle_)
        return;
    // Only the size changes; position and z-order stay as they are.
    SetWindowPos(handle_, nullptr, 0, 0, static_cast<int>(PngNormal->GetWidth()),
                 static_cast<int>(PngNormal->GetHeight()), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TImageButton::Click()
{
    // logic_ decides whether this counts as a click. The button repaints either way, because the
    // logic's state may have changed.
    if (logic_.Click())
        Clicked();
    Invalidate();
}

void TImageButton::MouseUp(bool inside)
{
    if (logic_.MouseUp(inside))
        Clicked();
}

void TImageButton::Clicked()
{
    HWND window = handle_;
    // The message is sent, not posted, so the top-level window already has the result before
    // siblings are released and OnClick runs.
    if (ModalResult != 0)
        SendMessageW(GetAncestor(window, GA_ROOT), kSkinModalResult, static_cast<WPARAM>(ModalResult), 0);
    if (GroupIndex != 0) {
        // Siblings only: the children of the same parent.
        for (HWND sibling = GetWindow(window, GW_HWNDFIRST); sibling;
             sibling = GetWindow(sibling, GW_HWNDNEXT)) {
            if (sibling == window)
                continue;
            // Siblings that are not image buttons give null here and are passed over.
            if (auto* other = dynamic_cast<TImageButton*>(TSkinControl::FromHandle(sibling)))
                other->SetDown(false);
        }
    }
    // OnClick runs last, after the modal result and group release.
    if (OnClick)
        OnClick();
}

const TPicture& TImageButton::StatePicture() const
{
    const TPicture* picture = &PngNormal;
    switch (logic_.State()) {
    case TButtonState::Over:
        picture = &PngOver;
        break;
    case TButtonState::Click:
        picture = &PngClick;
        break;
    case TButtonState::Down:
        picture = &PngDown;
        break;
    case TButtonState::Disabled:
        picture = &PngDisable;
        break;
    case TButtonState::Normal:
        break;
    }
    // A state without its own picture looks normal rather than vanishing.
    return *picture ? *picture : PngNormal;
}

void TImageButton::Draw(Gdiplus::Graphics& g, int width, int height)
{
    using namespace Gdiplus;
    if (BackgroundColor.GetA() != 0) {
        SolidBrush back(BackgroundColor);
        g.FillRectangle(&back, 0, 0, width, height);
    }
    // While pressed, shift moves both the picture and the caption one pixel right and down.
    const int shift = OffsetClick && logic_.State() == TButtonState::Click ? 1 : 0;
    if (const TPicture& picture = StatePicture()) {
        const int pw = static_cast<int>(picture->GetWidth()), ph = static_cast<int>(picture->GetHeight());
        Rect target(ImageXOffset + shift, ImageYOffset + shift, pw, ph);
        // Stretch fills the client from the offset origin; Center places the picture's natural
        // size in the middle; otherwise the picture sits at its natural size at the offsets.
        if (Stretch) {
            target.Width = width;
            target.Height = height;
        } else if (Center) {
            // A 40-pixel-wide client and a 24-pixel picture give x = 8 plus the offsets.
            target.X = (width - pw) / 2 + ImageXOffset + shift;
            target.Y = (height - ph) / 2 + ImageYOffset + shift;
        }
        g.DrawImage(picture.get(), target);
    }
    if (!Caption.empty()) {
        const bool over = logic_.State() == TButtonState::Over || logic_.State() == TButtonState::Click;
        Color colour = over ? OverFontColor : FontColor;
        // Disabled grey overrides both the normal and the over colour.
        if (logic_.State() == TButtonState::Disabled)
            colour = Color(255, 150, 156, 164);
        const RectF box(static_cast<REAL>(CaptionXOffset + shift), static_cast<REAL>(CaptionYOffset + shift),
                        static_cast<REAL>(width), static_cast<REAL>(height));
        DrawSkinText(g, Widen(Caption), box, UseExplorerFont ? ExplorerFontFace() : SkinFontFace(), FontSize,
                     colour, Alignment, EllipsisPosition);
    }
    if (PngBadge && BadgeNum > 0) {
        const int bw = static_cast<int>(PngBadge->GetWidth()), bh = static_cast<int>(PngBadge->GetHeight());
        // The badge keeps its own size and is pinned to the top right corner.
        const int bx = width - bw;
        g.DrawImage(PngBadge.get(), bx, 0, bw, bh);
        // Counts above 99 are shown as "99+" to fit the badge.
        const std::wstring number = BadgeNum > 99 ? L"99+" : std::to_wstring(BadgeNum);
        DrawSkinText(g, number, RectF(static_cast<REAL>(bx), 0, static_cast<REAL>(bw), static_cast<REAL>(bh)),
                     BadgeFontFace.empty() ? SkinFontFace() : BadgeFontFace, BadgeFontSize,
                     Color(255, 255, 255, 255), TTextAlign::Center, false, true);
    }
}
