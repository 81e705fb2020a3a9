#pragma once

#include <windows.h>

// A hidden message-only window of the calling thread, its class registered on
// first use; owner is kept in the window's user data for the procedure.
HWND CreateMessageWindow(const wchar_t* className, WNDPROC procedure, void* owner);

// The same as a hidden top-level window: unlike a message-only window it also
// receives the messages the system broadcasts to all top-level windows.
HWND CreateHiddenWindow(const wchar_t* className, WNDPROC procedure, void* owner);

// The owner given to CreateMessageWindow or CreateHiddenWindow.
template <typename T>
T* MessageWindowOwner(HWND window)
{
    return reinterpret_cast<T*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}
