/*
 * Turns one named privilege of the current process token on or off and reports the system's
 * message on failure.
 */
#include "platform/win32/Privileges.h"

#include "platform/win32/WinHandle.h"
#include "platform/win32/WinSystemInfo.h"
#include "platform/win32/WinText.h"

#include <windows.h>

bool EnablePrivilege(const std::string& name, bool enable, std::string* error)
{
    if (GetVersion() & 0x80000000u) // Windows 9x has no privileges
        return true;
    HANDLE rawToken = nullptr;
    TOKEN_PRIVILEGES change{};
    change.PrivilegeCount = 1;
    change.Privileges[0].Attributes = enable ? SE_PRIVILEGE_ENABLED : 0;
    bool ok = OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &rawToken);
    const TWinHandle token(rawToken);
    ok = ok && LookupPrivilegeValueW(nullptr, Widen(name).c_str(), &change.Privileges[0].Luid);
    if (ok) {
        // AdjustTokenPrivileges can return success without assigning the privilege and report that
        // only through the last error, so it is cleared first and read afterwards.
        SetLastError(ERROR_SUCCESS);
        AdjustTokenPrivileges(token.Get(), FALSE, &change, sizeof change, nullptr, nullptr);
    }
    // When an earlier step failed, this is that step's error code.
    const DWORD code = GetLastError();
    ok = ok && code == ERROR_SUCCESS;
    if (!ok && error)
        *error = SystemMessage(code);
    return ok;
}
