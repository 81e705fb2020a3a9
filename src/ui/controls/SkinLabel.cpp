/*
 * A one-line text control built on TSkinControl. It keeps its text as UTF-8 and copies it into the
 * window text as wide characters, then paints it with GDI+ in the chosen colour, font face, size,
 * underline and alignment. Each setter stores the value and then invalidates, so the next paint
 * uses it. TextWidth builds the font the same way Draw does, with a no-wrap format, so a caller
 * can size the label to its text.
 */
#include "ui/controls/SkinLabel.h"

#include "platform/win32/GdiHandles.h"
#include "platform/win32/WinText.h"

bool TSkinLabel::Create(HWND parent, const std::string& text, int x, int y, int width, int height)
{
    if (!TSkinControl::Create(parent, x, y, width, height))
        return false;
    // The base Create runs first, so handle_ exists when SetText copies the text into the window.
    SetText(text);
    return true;
}

void TSkinLabel::SetText(const std::string& text)
{
    text_ = text;
    // Before Create there is no handle, so only the stored text changes; Create later calls
    // SetText again.
    if (handle_)
        SetWindowTextW(handle_, Widen(text).c_str());
    Invalidate();
}

void TSkinLabel::SetColour(Gdiplus::Color colour)
{
    colour_ = colour;
    Invalidate();
}

int TSkinLabel::TextWidth() const
{
    using namespace Gdiplus;
    if (text_.empty())
        return 0;
    const TWindowDc screen(nullptr);
    REAL width = 0;
    {
        Graphics g(screen.Get());
        g.SetTextRenderingHint(TextRenderingHintClearTypeGridFit);
        const std::wstring wide = Widen(text_);
        const std::unique_ptr<Font> font =
            SkinFont(Face(), wide, FontSize, Underline ? FontStyleUnderline : FontStyleRegular);
        // Measured as drawn, padding included.
        StringFormat format(StringFormatFlagsNoWrap);
        RectF bounds;
        g.MeasureString(wide.c_str(), -1, font.get(), PointF(0, 0), &format, &bounds);
        width = bounds.Width;
    }
    // Rounds up and adds one pixel: a measured 52.3 gives 53 + 1 = 54, and an exact 52.0 gives 52
    // + 1 = 53.
    return static_cast<int>(width + 0.999f) + 1;
}

void TSkinLabel::Draw(Gdiplus::Graphics& g, int width, int height)
{
    using namespace Gdiplus;
    if (text_.empty())
        return;
    const std::wstring wide = Widen(text_);
    const std::unique_ptr<Font> font =
        SkinFont(Face(), wide, FontSize, Underline ? FontStyleUnderline : FontStyleRegular);
    StringFormat format(StringFormatFlagsNoWrap);
    format.SetAlignment(Alignment == TTextAlign::Left    ? StringAlignmentNear
                        : Alignment == TTextAlign::Right ? StringAlignmentFar
                                                         : StringAlignmentCenter);
    format.SetLineAlignment(StringAlignmentCenter);
    // The format does not wrap, so text wider than the label is cut and ends in an ellipsis.
    format.SetTrimming(StringTrimmingEllipsisCharacter);
    SolidBrush brush(colour_);
    g.SetTextRenderingHint(TextRenderingHintClearTypeGridFit);
    g.DrawString(wide.c_str(), -1, font.get(),
                 RectF(0, 0, static_cast<REAL>(width), static_cast<REAL>(height)), &format, &brush);
}

const std::wstring& TSkinLabel::Face() const
{
    // An empty FontFace falls back to the shared skin face.
    return FontFace.empty() ? SkinFontFace() : FontFace;
}

void TSkinLabel::MouseUp(bool inside)
{
    // Only a link reports clicks, and only when the button is released inside the label, so
    // dragging off the label cancels the click.
    if (Link && inside && OnClick)
        OnClick();
}
