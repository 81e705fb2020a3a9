/*
 * Runs queued work on the thread that created a hidden message-only window. The queue's wake
 * callback posts a private message to that window. The window procedure finds the dispatcher
 * through the window's user data and calls ProcessPending, so pending work runs wherever that
 * thread pumps messages.
 */
#include "platform/win32/WindowDispatcher.h"

namespace {

constexpr UINT kWake = WM_APP + 7;
constexpr wchar_t kClassName[] = L"VeltraUiDispatcher";

} // namespace

TWindowUiDispatcher::TWindowUiDispatcher()
    : queue_([this] {
          if (window_)
              PostMessageW(window_, kWake, 0, 0);
      })
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW windowClass = {};
    // The class is registered once per module; later dispatchers reuse it.
    if (!GetClassInfoW(instance, kClassName, &windowClass)) {
        windowClass.lpfnWndProc = WindowProc;
        windowClass.hInstance = instance;
        windowClass.lpszClassName = kClassName;
        RegisterClassW(&windowClass);
    }
    window_ = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

TWindowUiDispatcher::~TWindowUiDispatcher()
{
    HWND window = window_;
    // Cleared first so that a wake during teardown posts nothing.
    window_ = nullptr;
    if (window)
        DestroyWindow(window);
}

LRESULT CALLBACK TWindowUiDispatcher::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kWake) {
        auto* self = reinterpret_cast<TWindowUiDispatcher*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self)
            self->ProcessPending();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
