#pragma once

#include <windows.h>

#include "platform/win32/WinConnectivity.h"
#include "platform/win32/WindowDispatcher.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Gdiplus {
class Bitmap;
}
class TWorkThread;

// The main window: borderless and drawn by the program itself, so it looks
// the same on Windows XP to 10.
class TVeltra {
public:
    explicit TVeltra(HINSTANCE instance);
    ~TVeltra();
    TVeltra(const TVeltra&) = delete;
    TVeltra& operator=(const TVeltra&) = delete;

    bool Create();
    void Show(int showCommand);
    HWND Handle() const { return window_; }

    static constexpr const wchar_t* kCaption = L"Veltra U盘启动工具";

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void Paint(HDC dc);
    RECT CloseButtonRect() const;
    void ShowStatus(std::uint8_t status);

    HINSTANCE instance_;
    HWND window_ = nullptr;
    std::wstring fontFace_;
    std::unique_ptr<Gdiplus::Bitmap> logo_;
    std::wstring statusText_;
    bool statusAlert_ = false;

    // The worker and what it reaches on this thread; the worker goes first.
    std::unique_ptr<TWindowUiDispatcher> ui_;
    TWinNetworkStatus network_;
    std::unique_ptr<TWinConnectivityChecker> checker_;
    std::unique_ptr<TWorkThread> worker_;
};
