#include "platform/win32/WinPower.h"

#include "platform/win32/Privileges.h"

#include <windows.h>

bool TWinPower::KeepSystemAwake(bool value)
{
    // ES_CONTINUOUS alone clears what an earlier continuous call of this thread set.
    const EXECUTION_STATE state = value ? ES_CONTINUOUS | ES_SYSTEM_REQUIRED : ES_CONTINUOUS;
    return SetThreadExecutionState(state) != 0;
}

bool RestartWindows()
{
    if (!EnablePrivilege("SeShutdownPrivilege", true))
        return false;
    // Reason 0xFFFF: planned, other; the restart hands the machine to the PE environment.
    return ExitWindowsEx(EWX_REBOOT, 0xFFFF) != FALSE;
}
