#pragma once

#include "ui/controls/SkinControl.h"

// Base of every window of the program: borderless, drawn by the program, with
// the system's drop shadow kept right below it.
class TBaseForm {
public:
    TBaseForm() = default;
    virtual ~TBaseForm();
    TBaseForm(const TBaseForm&) = delete;
    TBaseForm& operator=(const TBaseForm&) = delete;

    // Creates the window hidden, centred on the screen and never larger than
    // the work area. className: the window class, by which other programs find it.
    bool Create(const wchar_t* className, const std::string& caption, HWND owner = nullptr,
                int clientWidth = 720, int clientHeight = 558);
    HWND Handle() const { return handle_; }
    static TBaseForm* FromHandle(HWND window);

    // Turns the system drop shadow on (where the system has it and the user
    // wants it) or off; every window calls it with true when created.
    void SetShadow(bool shadow);
    bool Shadow() const { return shadow_; }

    // Puts the system's shadow window of this form right below it again.
    void KeepShadowBelow();
    // Moves the window to the middle of owner, yet inside the work area.
    void CentreOnOwner(HWND owner);

    // Enables or disables container and every window inside it.
    virtual void SetControlsEnabled(HWND container, bool enabled);

    std::string Caption() const { return caption_; }
    virtual void SetCaption(const std::string& caption);
    void Show();
    void Close() { PostMessageW(handle_, WM_CLOSE, 0, 0); }
    // Runs the window modally over its owner until a modal result is set.
    int ShowModal();
    int ModalResult = 0;

    int ClientWidth() const;
    int ClientHeight() const;
    Gdiplus::Color FontColor{255, 61, 128, 199};
    Gdiplus::Color Color{255, 246, 248, 251};
    const std::wstring& FontFace() const { return SkinFontFace(); }

    // Draws the window as it would be painted now (tests and printing).
    void Render(Gdiplus::Graphics& g);

protected:
    // The window's background: what controls blend their pictures with.
    virtual void PaintBackground(Gdiplus::Graphics& g, int width, int height);
    // Drawn after the background, above nothing but it.
    virtual void PaintOver(Gdiplus::Graphics&, int, int) {}
    virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

    HWND handle_ = nullptr;

private:
    friend LRESULT CALLBACK OwnerWindowProc<TBaseForm>(HWND, UINT, WPARAM, LPARAM);
    void Paint();
    void PaintFor(HDC dc, HWND control);
    void WheelScroll(WPARAM wParam);

    std::string caption_;
    bool shadow_ = false;
    bool modal_ = false;
    HWND shadowWindow_ = nullptr;
    bool shadowSearched_ = false;
};
