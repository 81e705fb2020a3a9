#pragma once

#include "skin/CheckFrames.h"
#include "ui/controls/SkinControl.h"

// What check boxes and radio buttons share: a strip of twelve frames drawn
// beside a one-line caption.
class TImageCheckBase : public TSkinControl {
public:
    std::string Caption; // UTF-8
    // Left: the picture left of the caption; Right: right of it.
    TTextAlign Alignment = TTextAlign::Left;
    bool Transparent = true;
    bool UseExplorerFont = false;
    float FontSize = 9;
    Gdiplus::Color FontColor{255, 61, 128, 199};
    Gdiplus::Color Color{255, 255, 255, 255}; // background when not transparent

    bool Checked() const { return state_ == TCheckState::Checked; }
    void SetChecked(bool checked) { SetState(checked ? TCheckState::Checked : TCheckState::Unchecked); }
    TCheckState State() const { return state_; }
    void SetState(TCheckState state);
    // The frame of the strip drawn now.
    int CurrentFrame() const;
    // A click as by the mouse.
    void Click();

protected:
    explicit TImageCheckBase(bool radio) : radio_(radio) {}
    virtual const TPicture& Strip() const = 0;
    virtual bool ReadOnlyNow() const { return false; }
    virtual bool EllipsisNow() const { return false; }
    virtual void Checking() {}

    void Draw(Gdiplus::Graphics& g, int width, int height) override;
    void MouseDown() override { pressed_ = true; }
    void MouseUp(bool inside) override;
    void MouseLeave() override {}
    void EnabledChanged(bool) override { pressed_ = false; }
    bool Clickable() const override { return true; }

private:
    bool radio_;
    bool pressed_ = false;
    TCheckState state_ = TCheckState::Unchecked;
};
