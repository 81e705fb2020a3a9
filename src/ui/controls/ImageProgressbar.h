#pragma once

#include "ui/controls/SkinControl.h"

#include <cstdint>

// A progress bar from pictures: a background stretched to the control and a
// bar of left cap, stretched centre and right cap.
class TImageProgressbar : public TSkinControl {
public:
    ~TImageProgressbar() override;

    TPicture PicMain, PicBarLeft, PicBarCenter, PicBarRight;
    TPicture PicAnimate; // shown instead while Animate is on; its frames play when it has several
    int64_t Min = 0, Max = 100, Position = 0, Step = 1;
    bool ShowCaption = false; // the percentage in the middle
    float FontSize = 8;
    Gdiplus::Color FontColor{255, 61, 128, 199};

    void SetPosition(int64_t position);
    void StepIt() { SetPosition(Position + Step); }
    void SetAnimate(bool animate);
    bool Animate() const { return animate_; }

protected:
    void Draw(Gdiplus::Graphics& g, int width, int height) override;
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    bool animate_ = false;
    UINT frame_ = 0;
};
