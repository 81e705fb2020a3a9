/*
 * Loads a DLL by path with LoadLibraryExW and looks up its exports with GetProcAddress. A failed
 * load leaves LastError with the path and the system error code. Load always frees any previous
 * library first.
 */
#include "platform/win32/DynamicLibrary.h"

#include "platform/win32/WinText.h"

#include <windows.h>

TDynamicLibrary::~TDynamicLibrary() { Free(); }

bool TDynamicLibrary::Load(const std::string& path)
{
    Free();
    // The library's own folder is searched for its dependencies, not ours.
    module_ = LoadLibraryExW(Widen(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module_) {
        LastError = "LoadLibrary failed for " + path + " (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    LastError.clear();
    return true;
}

void TDynamicLibrary::Free()
{
    if (module_) {
        FreeLibrary(static_cast<HMODULE>(module_));
        module_ = nullptr;
    }
}

// nullptr when nothing is loaded, as well as for a missing export.
void* TDynamicLibrary::Symbol(const char* name) const
{
    if (!module_)
        return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module_), name));
}
