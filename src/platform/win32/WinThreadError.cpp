/*
 * Maps the portable thread-error calls onto the Win32 last-error value.
 */
#include "platform/ThreadError.h"

#include <windows.h>

std::uint32_t ThreadLastError()
{
    return GetLastError();
}
void SetThreadLastError(std::uint32_t code)
{
    SetLastError(code);
}
