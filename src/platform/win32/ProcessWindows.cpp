/*
 * Finds and activates top-level windows of other processes. BringToFront briefly joins its
 * thread's input to the foreground window's thread so Windows allows the foreground change,
 * restoring minimized windows first. FindProcessWindow walks top-level windows with EnumWindows,
 * passing a (process id, found window) pair as the callback's context.
 */
#include "platform/win32/ProcessWindows.h"

#include <windows.h>

#include <utility>

namespace {

BOOL CALLBACK FindWindowOfProcess(HWND window, LPARAM context)
{
    auto* search = reinterpret_cast<std::pair<DWORD, HWND>*>(context);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    // Returning FALSE ends EnumWindows at the first match, so only the first qualifying window in
    // enumeration order is kept.
    if (owner == search->first && IsWindowVisible(window) && IsWindowEnabled(window)) {
        search->second = window;
        return FALSE;
    }
    return TRUE;
}

} // namespace

bool BringToFront(void* window)
{
    const auto target = static_cast<HWND>(window);
    if (!IsWindow(target))
        return false;
    const DWORD ours = GetCurrentThreadId();
    const DWORD theirs = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
    // Attaching is skipped when there is no foreground window or it already belongs to this
    // thread; only a successful attach is undone afterwards.
    const bool attach = theirs != 0 && theirs != ours && AttachThreadInput(ours, theirs, TRUE);
    ShowWindow(target, IsIconic(target) ? SW_RESTORE : SW_SHOW);
    const bool front = SetForegroundWindow(target) != 0;
    BringWindowToTop(target);
    if (attach)
        AttachThreadInput(ours, theirs, FALSE);
    return front;
}

void* FindProcessWindow(uint32_t processId)
{
    if (processId == 0)
        return nullptr;
    std::pair<DWORD, HWND> search{processId, nullptr};
    EnumWindows(FindWindowOfProcess, reinterpret_cast<LPARAM>(&search));
    return search.second;
}
