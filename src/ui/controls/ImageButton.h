#pragma once

#include "skin/ImageButtonLogic.h"
#include "ui/controls/SkinControl.h"

// A button drawn from one picture per state, with an optional caption and a
// numbered badge.
class TImageButton : public TSkinControl {
public:
    TImageButton();

    TPicture PngNormal, PngOver, PngClick, PngDown, PngDisable, PngBadge;

    std::string Caption; // UTF-8
    TTextAlign Alignment = TTextAlign::Center;
    int CaptionXOffset = 0, CaptionYOffset = 0;
    bool EllipsisPosition = false; // an ellipsis ends a caption that does not fit
    bool UseExplorerFont = false;
    float FontSize = 9;
    Gdiplus::Color FontColor{255, 255, 255, 255};
    Gdiplus::Color OverFontColor{255, 255, 255, 255};
    Gdiplus::Color BackgroundColor{0, 0, 0, 0}; // transparent unless set

    int ImageXOffset = 0, ImageYOffset = 0;
    bool Center = false, Stretch = false;
    bool OffsetClick = false; // the picture moves by a pixel while pressed

    int BadgeNum = 0;           // drawn on PngBadge at the top right when above 0
    std::wstring BadgeFontFace; // empty: the windows' face
    float BadgeFontSize = 7;

    int ModalResult = 0; // given to the top-level window when clicked
    int GroupIndex = 0;  // not 0: pressing releases every other image button of the parent

    void SetButtonType(TButtonType type) { logic_.ButtonType = type; }
    TButtonType ButtonType() const { return logic_.ButtonType; }
    void SetAllowClick(bool allow) { logic_.AllowClick = allow; }
    bool AllowClick() const { return logic_.AllowClick; }
    void SetDown(bool down);
    bool Down() const { return logic_.Down(); }
    TButtonState State() const { return logic_.State(); }
    // Sizes the button to PngNormal.
    void AutoSize();
    // A click as by the mouse: ignored when clicks are not allowed.
    void Click();

protected:
    void Draw(Gdiplus::Graphics& g, int width, int height) override;
    void EnabledChanged(bool enabled) override { logic_.SetEnabled(enabled); }
    void MouseEnter() override { logic_.MouseEnter(); }
    void MouseLeave() override { logic_.MouseLeave(); }
    void MouseDown() override { logic_.MouseDown(); }
    void MouseUp(bool inside) override;
    bool Clickable() const override { return logic_.AllowClick; }

private:
    void Clicked();
    const TPicture& StatePicture() const;

    TImageButtonLogic logic_;
};
