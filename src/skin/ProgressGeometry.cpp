/*
 * Turns progress values into drawing measures for the picture bar, the round progress and its
 * marquee.
 */
#include "skin/ProgressGeometry.h"

#include <algorithm>
#include <cmath>

TBarPieces BarPieces(int64_t position, int64_t max, int controlWidth, int leftCapWidth, int rightCapWidth,
                     bool piecesSet)
{
    TBarPieces pieces;
    if (position <= 0 || max <= 0 || !piecesSet || controlWidth <= 0)
        return pieces;
    const double fraction = std::min(1.0, static_cast<double>(position) / static_cast<double>(max));
    pieces.Bar = true;
    // Example: position 30 of max 120 in 200 pixels gives 0.25 x 200 = 50.
    pieces.Width = static_cast<int>(std::lround(fraction * controlWidth));
    // With 20-pixel caps on each side, 50 > 40 and the middle is drawn; a bar of 40 or less gets
    // none.
    pieces.Middle = pieces.Width > leftCapWidth + rightCapWidth;
    return pieces;
}

namespace {

double Fraction(int64_t min, int64_t max, int64_t position)
{
    // An empty or inverted range reads as 0, which avoids a division by zero.
    if (max <= min)
        return 0;
    const int64_t clamped = std::clamp(position, min, max);
    return static_cast<double>(clamped - min) / static_cast<double>(max - min);
}

} // namespace

double CircleSweep(int64_t min, int64_t max, int64_t position)
{
    return 360.0 * Fraction(min, max, position);
}

std::string CirclePercentText(int64_t min, int64_t max, int64_t position)
{
    return std::to_string(std::lround(100.0 * Fraction(min, max, position))) + "%";
}

int NextMarqueeAngle(int angle, int step)
{
    const int next = (angle + step) % 360;
    // % keeps the sign of a negative sum: 10 + -30 gives -20, which becomes 340.
    return next < 0 ? next + 360 : next;
}
