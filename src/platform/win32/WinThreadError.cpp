#include "platform/ThreadError.h"
#include "platform/win32/WinSystemInfo.h"

#include <windows.h>

std::uint32_t ThreadLastError()
{
    return GetLastError();
}
void SetThreadLastError(std::uint32_t code)
{
    SetLastError(code);
}
std::string SystemErrorText(std::uint32_t code)
{
    return SystemMessage(code);
}
