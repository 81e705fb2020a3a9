#pragma once

#include "ui/controls/BaseForm.h"
#include "ui/controls/ImageButton.h"

// A window with the program's title bar: title picture, caption and the menu,
// minimise and close buttons, inside a two-pixel frame.
class TBaseSkin : public TBaseForm {
public:
    bool Create(const wchar_t* className, const std::string& caption, HWND owner = nullptr,
                int clientWidth = 720, int clientHeight = 558);

    TPicture imgTop; // title picture, stretched across the top
    TImageButton btnMenu, btnMin, btnClose;
    Gdiplus::Color CaptionColor{255, 255, 255, 255};
    float CaptionFontSize = 10;

    int TitleHeight() const;
    // Lines the visible title buttons up from the right; call after hiding one.
    void PlaceButtons();

    static constexpr Gdiplus::ARGB kFrameOuter = 0xFF3A527E; // RGB (58, 82, 126)
    static constexpr Gdiplus::ARGB kFrameInner = 0xFF799FCB; // RGB (121, 159, 203)

protected:
    void PaintBackground(Gdiplus::Graphics& g, int width, int height) override;
    void PaintOver(Gdiplus::Graphics& g, int width, int height) override;
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
};
