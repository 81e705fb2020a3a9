#pragma once

#include "base/WindowsVersion.h"

#include <string>

class IFileSystem;
class IRegistry;
class ISystemInfo;

// Whether this Windows can use exFAT; out message: the user's explanation when not.
bool ExFatSupported(ISystemInfo& system, IFileSystem& files, std::string& message);

// Whether the program runs inside Windows PE.
bool IsWinPE(ISystemInfo& system, IRegistry& registry, IFileSystem& files);
