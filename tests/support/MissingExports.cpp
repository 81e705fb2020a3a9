#include "support/MissingExports.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

using TGetProcAddress = FARPROC(WINAPI*)(HMODULE, LPCSTR);

std::mutex gLock;
std::vector<std::string> gMissing;
std::vector<std::string> gAsked;
TGetProcAddress gReal = nullptr;

FARPROC WINAPI LookUp(HMODULE module, LPCSTR name)
{
    // An ordinal (a number below 64 Ki in place of the pointer) names no function we hide.
    if (reinterpret_cast<ULONG_PTR>(name) >> 16) {
        std::lock_guard<std::mutex> hold(gLock);
        gAsked.push_back(name);
        if (std::find(gMissing.begin(), gMissing.end(), name) != gMissing.end()) {
            SetLastError(ERROR_PROC_NOT_FOUND);
            return nullptr;
        }
    }
    return gReal(module, name);
}

// The slot of this executable's import address table that holds kernel32's GetProcAddress.
void** ImportSlot()
{
    auto* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!imports.VirtualAddress)
        return nullptr;
    for (auto* dll = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); dll->Name;
         ++dll) {
        if (lstrcmpiA(reinterpret_cast<const char*>(base + dll->Name), "kernel32.dll") != 0)
            continue;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + dll->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                continue;
            const auto* byName =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), "GetProcAddress") == 0)
                return reinterpret_cast<void**>(&slots->u1.Function);
        }
    }
    return nullptr;
}

bool Replace(void** slot, void* with)
{
    DWORD old = 0;
    if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old))
        return false;
    *slot = with;
    VirtualProtect(slot, sizeof *slot, old, &old);
    return true;
}

} // namespace

TMissingExports::TMissingExports(std::initializer_list<const char*> names)
{
    void** slot = ImportSlot();
    if (!slot || gReal)
        return;
    {
        std::lock_guard<std::mutex> hold(gLock);
        gMissing.assign(names.begin(), names.end());
        gAsked.clear();
    }
    gReal = reinterpret_cast<TGetProcAddress>(*slot);
    active_ = Replace(slot, reinterpret_cast<void*>(&LookUp));
    if (!active_)
        gReal = nullptr;
}

TMissingExports::~TMissingExports()
{
    if (!active_)
        return;
    Replace(ImportSlot(), reinterpret_cast<void*>(gReal));
    gReal = nullptr;
}

std::vector<std::string> TMissingExports::Asked()
{
    std::lock_guard<std::mutex> hold(gLock);
    return gAsked;
}
