#pragma once

#include <string>

struct TWindowsVersion {
    int Major = 0;
    int Minor = 0;
    int ServicePack = 0;
    int Build = 0;
    bool Server = false;
    bool ServerR2 = false; // Windows Server 2003 R2
};

class ISystemInfo {
public:
    virtual ~ISystemInfo() = default;

    virtual TWindowsVersion WindowsVersion() = 0;
    virtual bool IsWow64() = 0;
    virtual std::string SystemDir() = 0;
};
