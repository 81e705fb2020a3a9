/*
 * Creates windows whose procedure can find a C++ owner object: the class is registered once per
 * name in this module, and the owner pointer is stored in the window's user data for
 * MessageWindowOwner to read back. The two public functions differ only in the parent they pass.
 */
#include "platform/win32/MessageWindow.h"

namespace {

HWND CreateOwnedWindow(const wchar_t* className, WNDPROC procedure, void* owner, HWND parent)
{
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW windowClass = {};
    // Registering only when GetClassInfoW fails lets later calls reuse the class; the procedure
    // given on a later call with the same class name is ignored.
    if (!GetClassInfoW(instance, className, &windowClass)) {
        windowClass.lpfnWndProc = procedure;
        windowClass.hInstance = instance;
        windowClass.lpszClassName = className;
        RegisterClassW(&windowClass);
    }
    // A parent of HWND_MESSAGE makes the window message-only; nullptr makes it top-level,
    // invisible because no WS_VISIBLE style is given.
    HWND window = CreateWindowExW(0, className, L"", 0, 0, 0, 0, 0, parent, nullptr, instance, nullptr);
    // The owner is stored only after creation returns, so messages sent during CreateWindowExW see
    // zero user data.
    if (window)
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
    return window;
}

} // namespace

HWND CreateMessageWindow(const wchar_t* className, WNDPROC procedure, void* owner)
{
    return CreateOwnedWindow(className, procedure, owner, HWND_MESSAGE);
}

HWND CreateHiddenWindow(const wchar_t* className, WNDPROC procedure, void* owner)
{
    return CreateOwnedWindow(className, procedure, owner, nullptr);
}
