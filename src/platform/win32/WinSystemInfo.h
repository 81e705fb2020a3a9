#pragma once

#include "base/SizeText.h"
#include "platform/SystemInfo.h"

#include <cstdint>
#include <string>

class TWinSystemInfo : public ISystemInfo {
public:
    TWindowsVersion WindowsVersion() override;
    bool IsWow64() override;
    std::string SystemDir() override;
};

// The running version as the kernel reports it (not the compatibility answer).
TWindowsVersion CurrentWindowsVersion();
bool IsWow64();
// The product name the system records ("Windows 7 Ultimate"); the name from
// the version when it records none.
std::string WindowsProductName();
// Booted through UEFI firmware; false on BIOS and when the query is missing.
bool IsUefiFirmware();
// Installed and available physical memory in bytes; 0 on failure.
uint64_t TotalMemory();
uint64_t AvailableMemory();
// The user's thousands and decimal separators.
TNumberFormat SystemNumberFormat();
// The system's text for an error code.
std::string SystemMessage(uint32_t code);
