#pragma once

#include <cstdint>
#include <string>

// Where the pieces of a picture progress bar go. Widths in pixels.
struct TBarPieces {
    bool Bar = false;    // draw the bar at all (else only the background)
    int Width = 0;       // the bar's width from the left edge
    bool Middle = false; // centre piece (stretched) and right cap follow the left cap
};
// The bar shows only when position and max are above 0 and all three pieces
// exist; a position past max fills the control and no more.
TBarPieces BarPieces(int64_t position, int64_t max, int controlWidth, int leftCapWidth, int rightCapWidth,
                     bool piecesSet);

// A round progress: the sweep in degrees for position between min and max,
// clamped, and the percentage text drawn in its middle.
double CircleSweep(int64_t min, int64_t max, int64_t position);
std::string CirclePercentText(int64_t min, int64_t max, int64_t position);
// Start angle of the moving marquee segment after one more step.
int NextMarqueeAngle(int angle, int step);
