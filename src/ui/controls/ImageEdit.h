#pragma once

#include "platform/win32/GdiHandles.h"
#include "ui/controls/SkinControl.h"

// A borderless edit box on a background picture.
class TImageEdit : public TSkinControl {
public:
    ~TImageEdit() override;

    bool Create(HWND parent, int x, int y, int width, int height);

    TPicture Background;
    bool Stretch = true;
    int TextXOffset = 6; // left edge of the text
    int TextHeight = 0;  // height of the inner edit; 0: one line of the font
    float FontSize = 9;
    bool UseExplorerFont = false;
    bool DisableRightClick = false;
    RECT MarginsRect{0, 0, 0, 0}; // space kept free inside the control

    std::function<void()> OnChange, OnEnterPress, OnEscPress, OnGetFocus, OnKillFocus;
    // in/out: the typed character; set it to 0 to drop it.
    std::function<void(wchar_t&)> OnKeyPress;

    std::string Text() const; // UTF-8
    void SetText(const std::string& text);
    void SetReadOnly(bool readOnly);
    bool ReadOnly() const { return readOnly_; }
    void SetSelStart(int position);
    int SelStart() const;
    void SetEditFontColor(COLORREF colour);
    HWND EditHandle() const { return edit_; }

protected:
    void Draw(Gdiplus::Graphics& g, int width, int height) override;
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    static LRESULT CALLBACK EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void PlaceEdit();

    HWND edit_ = nullptr;
    WNDPROC editProc_ = nullptr;
    TGdiObject<HFONT> font_;
    TGdiObject<HBRUSH> brush_;
    COLORREF editFontColor_ = RGB(51, 51, 51);
    bool readOnly_ = false;
};
