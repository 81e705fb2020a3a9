/*
 * Turns WOW64 file-system redirection off for one thread while an owner object lives, calling the
 * kernel32 switches only when GetProcAddress finds them. TWinFsRedirection keeps one owner per
 * thread in a thread_local slot. Disable creates it and drops it again if the switch failed;
 * Revert destroys it, which restores the saved state.
 */
#include "platform/win32/Wow64Redirection.h"

#include <windows.h>

#include <optional>

namespace {

using TWow64Disable = BOOL(WINAPI*)(PVOID*);
using TWow64Revert = BOOL(WINAPI*)(PVOID);

template <typename F> F Kernel32Function(const char* name)
{
    return reinterpret_cast<F>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name)));
}

thread_local std::optional<TWow64RedirectionOff> tOff;

} // namespace

TWow64RedirectionOff::TWow64RedirectionOff()
{
    if (const auto disable = Kernel32Function<TWow64Disable>("Wow64DisableWow64FsRedirection"))
        off_ = disable(&old_) != 0;
}

TWow64RedirectionOff::~TWow64RedirectionOff()
{
    if (!off_)
        return;
    if (const auto revert = Kernel32Function<TWow64Revert>("Wow64RevertWow64FsRedirection"))
        revert(old_);
}

bool TWinFsRedirection::Disable()
{
    tOff.emplace();
    if (tOff->Off())
        return true;
    tOff.reset();
    return false;
}

void TWinFsRedirection::Revert()
{
    tOff.reset();
}
