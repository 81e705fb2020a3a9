#pragma once

#include "ui/controls/SkinControl.h"

// A small busy animation: a ring of dots, one of them bright, that turns while
// the control is shown and stops when it is hidden.
class TBusySpinner : public TSkinControl {
public:
    // Shows and starts, or stops and hides.
    void SetRunning(bool running);
    bool Running() const { return running_; }
    // The bright dot's position, 0 .. kDots - 1.
    int Step() const { return step_; }

    static constexpr int kDots = 8;
    static constexpr UINT kIntervalMs = 100;
    Gdiplus::Color DotColor{255, 61, 128, 199};

protected:
    void Draw(Gdiplus::Graphics& g, int width, int height) override;
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    bool running_ = false;
    int step_ = 0;
};
