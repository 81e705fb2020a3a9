/*
 * Reads the running executable's path, growing the buffer until it fits.
 */
#include "platform/win32/ModulePath.h"

#include "platform/win32/WinText.h"

#include <windows.h>

std::string ExecutablePath()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        // A full buffer means truncation: with 260 wide chars and a 300-char path the call returns
        // 260, so the buffer grows to 520.
        if (length < path.size()) {
            path.resize(length);
            return Narrow(path);
        }
        path.resize(path.size() * 2);
    }
}
