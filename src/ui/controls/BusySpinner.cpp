/*
 * Animates a ring of kDots dots. SetRunning either starts a window timer and shows the control, or
 * kills the timer and hides it. Each tick of that timer advances step_ and repaints. Draw fades
 * each dot by how far it lies behind the dot at step_.
 */
#include "ui/controls/BusySpinner.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr UINT_PTR kTimerId = 1;
}

void TBusySpinner::SetRunning(bool running)
{
    // Repeating the current state is ignored, so the timer is never set twice or killed while
    // stopped.
    if (running == running_)
        return;
    running_ = running;
    if (running)
        SetTimer(handle_, kTimerId, kIntervalMs, nullptr);
    else
        KillTimer(handle_, kTimerId);
    SetVisible(running);
}

void TBusySpinner::Draw(Gdiplus::Graphics& g, int width, int height)
{
    g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    // For a 40x40 control, dot is 8 and radius is 16, so the outer dots just touch the square's
    // edges.
    const float size = static_cast<float>(std::min(width, height));
    const float dot = size / 5;
    const float radius = (size - dot) / 2;
    const float cx = width / 2.0f, cy = height / 2.0f;
    for (int i = 0; i < kDots; ++i) {
        // The dots behind the bright one fade out, so the ring seems to turn.
        const int behind = (step_ - i + kDots) % kDots;
        // With 8 dots, the bright dot (behind 0) gets alpha 255 and the dot just after it (behind
        // 7) gets 255 - 1400/7 = 55.
        const BYTE alpha = static_cast<BYTE>(255 - behind * 200 / (kDots - 1));
        Gdiplus::SolidBrush brush(Gdiplus::Color(alpha, DotColor.GetR(), DotColor.GetG(), DotColor.GetB()));
        // Angles are measured clockwise from the top: sin gives x and minus cos gives y, so dot 0
        // sits at twelve o'clock.
        const double angle = 2 * 3.14159265358979 * i / kDots;
        const float x = cx + radius * static_cast<float>(std::sin(angle)) - dot / 2;
        const float y = cy - radius * static_cast<float>(std::cos(angle)) - dot / 2;
        g.FillEllipse(&brush, x, y, dot, dot);
    }
}

LRESULT TBusySpinner::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_TIMER && wParam == kTimerId) {
        step_ = (step_ + 1) % kDots;
        Invalidate();
        return 0;
    }
    return TSkinControl::HandleMessage(message, wParam, lParam);
}
