/*
 * Draws a progress bar from pictures or, while animation is on, plays the frames of PicAnimate.
 * SetAnimate starts a window timer whose interval is the current frame's delay; each WM_TIMER
 * moves to the next frame, rearms the timer with that frame's delay and repaints. Draw picks
 * either the animated picture or the background and bar pieces, sized by BarPieces from Position
 * and Max.
 */
#include "ui/controls/ImageProgressbar.h"

#include "platform/win32/WinText.h"
#include "skin/ProgressGeometry.h"

#include <algorithm>

#include <vector>

namespace {

constexpr UINT_PTR kAnimateTimer = 1;
// The time dimension of an animated picture's frames, spelled out here: the
// program loads the drawing library late, and its late-load import library
// carries no data.
constexpr GUID kFrameDimensionTime = {
    0x6aedbd6d, 0x3fb5, 0x418a, {0x83, 0xa6, 0x7f, 0x45, 0x22, 0x9d, 0xc8, 0x72}};

// Frame time of an animated picture in milliseconds (100 when it says none).
UINT FrameDelay(Gdiplus::Bitmap& picture, UINT frame)
{
    // A size of 0 means the picture carries no frame delays.
    const UINT size = picture.GetPropertyItemSize(PropertyTagFrameDelay);
    if (size == 0)
        return 100;
    std::vector<BYTE> buffer(size);
    auto* item = reinterpret_cast<Gdiplus::PropertyItem*>(buffer.data());
    if (picture.GetPropertyItem(PropertyTagFrameDelay, size, item) != Gdiplus::Ok)
        return 100;
    // Delays are four-byte values, one per frame.
    const UINT count = item->length / 4;
    if (count == 0)
        return 100;
    // Stored in hundredths of a second: 5 gives 50 ms, and a zero delay falls back to 100 ms.
    // frame % count keeps the index inside the list.
    const UINT delay = static_cast<const UINT*>(item->value)[frame % count] * 10; // hundredths of a second
    return delay > 0 ? delay : 100;
}

UINT FrameCount(Gdiplus::Bitmap& picture)
{
    GUID dimension = kFrameDimensionTime;
    return picture.GetFrameCount(&dimension);
}

} // namespace

TImageProgressbar::~TImageProgressbar()
{
    // This destructor runs before the base one destroys the window, so the handle is still valid
    // for KillTimer.
    if (handle_)
        KillTimer(handle_, kAnimateTimer);
}

void TImageProgressbar::SetPosition(int64_t position)
{
    // Only raised to Min: a position below Min becomes Min.
    Position = position < Min ? Min : position;
    Invalidate();
}

void TImageProgressbar::SetAnimate(bool animate)
{
    animate_ = animate;
    // Every change restarts playback from the first frame.
    frame_ = 0;
    if (!handle_)
        return;
    KillTimer(handle_, kAnimateTimer);
    // A still picture of one frame needs no timer.
    if (animate_ && PicAnimate && FrameCount(*PicAnimate) > 1)
        SetTimer(handle_, kAnimateTimer, FrameDelay(*PicAnimate, 0), nullptr);
    Invalidate();
}

LRESULT TImageProgressbar::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_TIMER && wParam == kAnimateTimer && PicAnimate) {
        // Frames wrap: with 3 frames, frame 2 goes to 0; max keeps the modulus at least 1.
        // SetTimer with the same id replaces the running timer, so each frame stays up for its own
        // delay.
        frame_ = (frame_ + 1) % std::max(1u, FrameCount(*PicAnimate));
        SetTimer(handle_, kAnimateTimer, FrameDelay(*PicAnimate, frame_), nullptr);
        Invalidate();
        return 0;
    }
    return TSkinControl::HandleMessage(message, wParam, lParam);
}

void TImageProgressbar::Draw(Gdiplus::Graphics& g, int width, int height)
{
    using namespace Gdiplus;
    if (animate_ && PicAnimate) {
        GUID dimension = kFrameDimensionTime;
        // Only a picture of several frames has a time frame to select.
        if (FrameCount(*PicAnimate) > 1)
            PicAnimate->SelectActiveFrame(&dimension, frame_);
        g.DrawImage(PicAnimate.get(), 0, 0, width, height);
        return;
    }
    // Whole pixels only: a smoothed edge would bleed the background into the bar.
    g.SetInterpolationMode(InterpolationModeNearestNeighbor);
    g.SetPixelOffsetMode(PixelOffsetModeHalf);
    if (PicMain)
        g.DrawImage(PicMain.get(), 0, 0, width, height);
    // The bar is drawn only when all three pieces are set; otherwise both cap widths are 0.
    const bool piecesSet = PicBarLeft && PicBarCenter && PicBarRight;
    const int leftWidth = piecesSet ? static_cast<int>(PicBarLeft->GetWidth()) : 0;
    const int rightWidth = piecesSet ? static_cast<int>(PicBarRight->GetWidth()) : 0;
    const TBarPieces bar = BarPieces(Position, Max, width, leftWidth, rightWidth, piecesSet);
    if (bar.Bar) {
        g.DrawImage(PicBarLeft.get(), 0, 0, leftWidth, height);
        if (bar.Middle) {
            // The centre fills the space between the caps and the right cap ends at bar.Width:
            // bar.Width 100 with caps of 4 gives a centre from 4 spanning 92 and the right cap at
            // 96.
            g.DrawImage(PicBarCenter.get(), leftWidth, 0, bar.Width - leftWidth - rightWidth, height);
            g.DrawImage(PicBarRight.get(), bar.Width - rightWidth, 0, rightWidth, height);
        }
    }
    if (ShowCaption)
        DrawSkinText(g, Widen(CirclePercentText(Min, Max, Position)), RectF(0, 0, width, height),
                     SkinFontFace(), FontSize, FontColor, TTextAlign::Center, false);
}
