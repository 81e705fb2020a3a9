#pragma once

#include "ui/controls/SkinControl.h"

#include <string>

// A page: a borderless child window without a frame of its own that fills its
// host and paints its background picture, over which its controls blend.
class TContainerForm {
public:
    TContainerForm() = default;
    virtual ~TContainerForm();
    TContainerForm(const TContainerForm&) = delete;
    TContainerForm& operator=(const TContainerForm&) = delete;

    // Created hidden, filling host. className: the page's window class.
    bool Create(const wchar_t* className, HWND host, const std::string& caption);
    HWND Handle() const { return handle_; }
    static TContainerForm* FromHandle(HWND window);

    // Loads the named PNG resource as the background unless it is the one shown.
    // false when the resource is missing (the previous background stays).
    bool SetBackground(const std::string& resourceName);
    const std::string& Background() const { return backgroundName_; }

    std::string Caption() const { return caption_; }
    void SetVisible(bool visible);
    bool Visible() const;

    // Draws the page's background as it would be painted now.
    void Render(Gdiplus::Graphics& g);

    Gdiplus::Color Color{255, 246, 248, 251}; // the ground when there is no picture

protected:
    virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    virtual void PaintBackground(Gdiplus::Graphics& g, int width, int height);

    HWND handle_ = nullptr;

private:
    friend LRESULT CALLBACK OwnerWindowProc<TContainerForm>(HWND, UINT, WPARAM, LPARAM);
    void Paint();
    void PaintFor(HDC dc, HWND control);
    void FillHost();

    std::string caption_;
    std::string backgroundName_;
    TPicture background_;
};
