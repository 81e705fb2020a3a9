#include "platform/win32/WinPower.h"

#include "platform/win32/Privileges.h"

#include <windows.h>

bool RestartWindows()
{
    if (!EnablePrivilege("SeShutdownPrivilege", true))
        return false;
    // Reason 0xFFFF: planned, other; the restart hands the machine to the PE environment.
    return ExitWindowsEx(EWX_REBOOT, 0xFFFF) != FALSE;
}
