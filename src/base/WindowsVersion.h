#pragma once

#include "platform/SystemInfo.h"

#include <string>
#include <string_view>

class IFileSystem;
class IRegistry;

// The running version is major.minor with at least servicePack, or later.
bool WindowsAtLeast(const TWindowsVersion& version, int major, int minor, int servicePack = 0);

// "Windows XP", "Windows Server 2008 R2", ... or "Unknown".
std::string WindowsName(const TWindowsVersion& version);

// The product name without "Windows Server" and then "Windows", trimmed and
// cut before the first blank: "Windows 7 Ultimate" gives "7".
std::string WindowsShortName(std::string_view productName);

// Whether this Windows can use exFAT; out message: the user's explanation when not.
bool ExFatSupported(ISystemInfo& system, IFileSystem& files, std::string& message);

// Whether the program runs inside Windows PE.
bool IsWinPE(ISystemInfo& system, IRegistry& registry, IFileSystem& files);
