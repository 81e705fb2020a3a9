/*
 * Draws a round progress control and runs its marquee animation. SetPosition stores the value,
 * repaints and calls OnChange. SetStyle restarts the single timer, and each tick moves
 * marqueeAngle_ on through NextMarqueeAngle. Draw fits everything into the centred square of the
 * client area: an optional background disc or ring, then the progress as a pie, an arc with round
 * caps, or a plain ring segment. In Normal style it also draws the percent text from
 * CirclePercentText.
 */
#include "ui/controls/CircleProgressBar.h"

#include "platform/win32/WinText.h"
#include "skin/ProgressGeometry.h"

#include <algorithm>

namespace {

constexpr UINT_PTR kMarqueeTimer = 1;
constexpr float kMarqueeSweep = 90; // the moving segment's length in degrees

} // namespace

TCircleProgressBar::~TCircleProgressBar()
{
    // The marquee timer belongs to the window, so it is stopped here while the window still
    // exists.
    if (handle_)
        KillTimer(handle_, kMarqueeTimer);
}

void TCircleProgressBar::SetPosition(int64_t position)
{
    // An unchanged position neither repaints nor fires OnChange.
    if (position == position_)
        return;
    position_ = position;
    Invalidate();
    if (OnChange)
        OnChange();
}

void TCircleProgressBar::SetStyle(TCircleStyle style)
{
    style_ = style;
    if (handle_) {
        // Killing the timer first means leaving Marquee stops the ticks, while setting Marquee
        // again restarts them with the current MarqueeInterval.
        KillTimer(handle_, kMarqueeTimer);
        if (style_ == TCircleStyle::Marquee)
            SetTimer(handle_, kMarqueeTimer, MarqueeInterval, nullptr);
    }
    Invalidate();
}

LRESULT TCircleProgressBar::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_TIMER && wParam == kMarqueeTimer) {
        marqueeAngle_ = NextMarqueeAngle(marqueeAngle_, MarqueeStep);
        Invalidate();
        return 0;
    }
    return TSkinControl::HandleMessage(message, wParam, lParam);
}

void TCircleProgressBar::Draw(Gdiplus::Graphics& g, int width, int height)
{
    using namespace Gdiplus;
    g.SetSmoothingMode(SmoothingModeAntiAlias);
    const REAL size = static_cast<REAL>(std::min(width, height));
    // This centres the square: a 200x100 client gives size 100 at x 50, y 0.
    const REAL x = (width - size) / 2, y = (height - size) / 2;
    const REAL lineWidth = static_cast<REAL>(std::max(BGWidth, CircleWidth));
    // Rings are stroked on their centre line: inset by half a pen to stay inside.
    const REAL inset = lineWidth / 2 + 0.5f;
    const RectF ring(x + inset, y + inset, size - 2 * inset, size - 2 * inset);

    if (BGEnable) {
        // BGRadiusPer is clamped to 0..100. With size 100 and 20 percent, bgInset = 50 * 20 / 100
        // = 10 pixels on every side.
        const REAL bgInset = size / 2 * static_cast<REAL>(std::clamp(BGRadiusPer, 0, 100)) / 100;
        // The pie style fills a disc; the other two styles stroke a ring BGWidth wide.
        if (CircleType == TCircleType::cctPie) {
            SolidBrush back(BGColor);
            g.FillEllipse(&back, RectF(x + bgInset, y + bgInset, size - 2 * bgInset, size - 2 * bgInset));
        } else {
            Pen back(BGColor, static_cast<REAL>(BGWidth));
            g.DrawEllipse(&back, RectF(ring.X + bgInset, ring.Y + bgInset, ring.Width - 2 * bgInset,
                                       ring.Height - 2 * bgInset));
        }
    }

    // GDI+ counts angles clockwise from three o'clock, so -90 starts the progress at twelve
    // o'clock.
    REAL start = -90, sweep = static_cast<REAL>(CircleSweep(Min, Max, position_));
    if (style_ == TCircleStyle::Marquee) {
        // In marquee style a fixed 90-degree segment starts wherever the timer has moved it,
        // whatever the position.
        start = static_cast<REAL>(marqueeAngle_) - 90;
        sweep = kMarqueeSweep;
    }
    // A sweep of 0 or less skips the progress drawing entirely.
    if (sweep > 0) {
        switch (CircleType) {
        case TCircleType::cctPie: {
            SolidBrush fill(CircleColor);
            // The pie uses the whole square, not the inset ring, so it reaches the edge.
            g.FillPie(&fill, RectF(x, y, size, size), start, sweep);
            break;
        }
        case TCircleType::cctArc: {
            Pen pen(CircleColor, static_cast<REAL>(CircleWidth));
            pen.SetStartCap(LineCapRound);
            pen.SetEndCap(LineCapRound);
            g.DrawArc(&pen, ring, start, sweep);
            break;
        }
        case TCircleType::cctCircle: {
            Pen pen(CircleColor, static_cast<REAL>(CircleWidth));
            g.DrawArc(&pen, ring, start, sweep);
            break;
        }
        }
    }
    // The text appears only in Normal style, since a marquee shows no position.
    if (DisplayProgressText && style_ == TCircleStyle::Normal)
        DrawSkinText(g, Widen(CirclePercentText(Min, Max, position_)), RectF(x, y, size, size),
                     FontFace.empty() ? SkinFontFace() : FontFace, FontSize, FontColor, TTextAlign::Center,
                     false);
}
