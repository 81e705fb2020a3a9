#pragma once

#include "ui/controls/SkinControl.h"

// One line of text over its parent's background; as a link it is underlined
// and shows the hand cursor. Its window text is its text, so the system's
// accessibility tools (and tests) can read it.
class TSkinLabel : public TSkinControl {
public:
    bool Create(HWND parent, const std::string& text, int x, int y, int width, int height);

    void SetText(const std::string& text);
    const std::string& Text() const { return text_; }
    void SetColour(Gdiplus::Color colour);
    // Width of the text in the label's font, in pixels.
    int TextWidth() const;

    float FontSize = 9;
    std::wstring FontFace; // empty: the windows' face
    bool Underline = false;
    bool Link = false; // clickable: the hand cursor, and OnClick on a click
    TTextAlign Alignment = TTextAlign::Left;

protected:
    void Draw(Gdiplus::Graphics& g, int width, int height) override;
    void MouseUp(bool inside) override;
    bool Clickable() const override { return Link; }

private:
    const std::wstring& Face() const;

    std::string text_;
    Gdiplus::Color colour_{255, 255, 255, 255};
};
