#pragma once

#include <string>
#include <string_view>

struct TWindowsVersion {
    int Major = 0;
    int Minor = 0;
    int ServicePack = 0;
    int Build = 0;
    bool Server = false;
    bool ServerR2 = false; // Windows Server 2003 R2
};

// The running version is major.minor with at least servicePack, or later.
bool WindowsAtLeast(const TWindowsVersion& version, int major, int minor, int servicePack = 0);

// "Windows XP", "Windows Server 2008 R2", ... or "Unknown".
std::string WindowsName(const TWindowsVersion& version);

// The product name without "Windows Server" and then "Windows", trimmed and
// cut before the first blank: "Windows 7 Ultimate" gives "7".
std::string WindowsShortName(std::string_view productName);
