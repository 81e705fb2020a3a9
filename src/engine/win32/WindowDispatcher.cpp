/*
 * Wakes the user-interface thread for calls queued from other threads. The queue's wake callback
 * posts a private message to a hidden message window, and that window's procedure, running on its
 * owning thread, drains the queue.
 */
#include "engine/win32/WindowDispatcher.h"
#include "platform/win32/MessageWindow.h"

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
    window_ = CreateMessageWindow(kClassName, WindowProc, this);
}

TWindowUiDispatcher::~TWindowUiDispatcher()
{
    HWND window = window_;
    // Cleared before the window is destroyed, so a wake that arrives during teardown finds no
    // window and posts nothing.
    window_ = nullptr;
    if (window)
        DestroyWindow(window);
}

LRESULT CALLBACK TWindowUiDispatcher::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == kWake) {
        auto* self = MessageWindowOwner<TWindowUiDispatcher>(window);
        if (self)
            self->ProcessPending();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
