#pragma once

#include "ui/controls/SkinControl.h"

#include <cstdint>

enum class TCircleType { cctPie, cctArc, cctCircle };
enum class TCircleStyle { Normal, Marquee };

// A round progress: a background disc or ring and the progress as a pie
// slice, an arc or a ring segment, with the percentage in the middle.
class TCircleProgressBar : public TSkinControl {
public:
    ~TCircleProgressBar() override;

    Gdiplus::Color BGColor{255, 255, 255, 255};
    bool BGEnable = true;
    int BGRadiusPer = 0; // how far the background is inset, in percent of the radius
    int BGWidth = 3;
    Gdiplus::Color CircleColor{255, 166, 202, 240};
    TCircleType CircleType = TCircleType::cctPie;
    int CircleWidth = 3;
    bool DisplayProgressText = true;
    std::wstring FontFace; // empty: the windows' face
    float FontSize = 10;
    Gdiplus::Color FontColor{255, 61, 128, 199};
    int64_t Min = 0, Max = 100;
    UINT MarqueeInterval = 100;
    int MarqueeStep = 10;
    std::function<void()> OnChange;

    int64_t Position() const { return position_; }
    void SetPosition(int64_t position);
    void SetStyle(TCircleStyle style);
    TCircleStyle Style() const { return style_; }

protected:
    void Draw(Gdiplus::Graphics& g, int width, int height) override;
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    int64_t position_ = 25;
    TCircleStyle style_ = TCircleStyle::Normal;
    int marqueeAngle_ = 0;
};
