#include "platform/win32/Wow64Redirection.h"

#include <windows.h>

namespace {

using TWow64Disable = BOOL(WINAPI*)(PVOID*);
using TWow64Revert = BOOL(WINAPI*)(PVOID);

template <typename F> F KernelFunction(const char* name)
{
    return reinterpret_cast<F>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name)));
}

void* gSavedRedirection = nullptr;

} // namespace

bool DisableWow64Redirection()
{
    if (const auto disable = KernelFunction<TWow64Disable>("Wow64DisableWow64FsRedirection"))
        disable(&gSavedRedirection);
    return true;
}

bool RevertWow64Redirection()
{
    if (const auto revert = KernelFunction<TWow64Revert>("Wow64RevertWow64FsRedirection"))
        revert(gSavedRedirection);
    return true;
}

TWow64RedirectionOff::TWow64RedirectionOff()
{
    if (const auto disable = KernelFunction<TWow64Disable>("Wow64DisableWow64FsRedirection"))
        off_ = disable(&old_) != 0;
}

TWow64RedirectionOff::~TWow64RedirectionOff()
{
    if (!off_)
        return;
    if (const auto revert = KernelFunction<TWow64Revert>("Wow64RevertWow64FsRedirection"))
        revert(old_);
}
