#pragma once

#include "platform/win32/ModulePath.h"

#include <string>

// The folder of the running test executable, without a trailing backslash:
// the stand-ins and helper programs are built beside it.
inline std::string ExeDir()
{
    const std::string path = ExecutablePath();
    return path.substr(0, path.rfind('\\'));
}
