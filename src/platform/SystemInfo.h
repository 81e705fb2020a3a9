/*
 * An interface reporting the running Windows version, WOW64 status and system folder.
 */
#pragma once

#include "base/WindowsVersion.h"

#include <string>

class ISystemInfo {
public:
    virtual ~ISystemInfo() = default;

    virtual TWindowsVersion WindowsVersion() = 0;
    virtual bool IsWow64() = 0;
    virtual std::string SystemDir() = 0;
};
