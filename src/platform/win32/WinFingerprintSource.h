#pragma once

#include "platform/FingerprintSource.h"

// The real machine: SMART IDENTIFY on \\.\PhysicalDriveN, CPUID, GetAdaptersInfo.
class TWinFingerprintSource : public IFingerprintSource {
public:
    bool IdentifyDisk(int drive, std::array<uint8_t, 512>& identify) override;
    bool Cpuid0(uint32_t& eax, uint32_t& ebx, uint32_t& ecx, uint32_t& edx) override;
    TAdapterAnswer FirstAdapterAddress(std::array<uint8_t, 6>& address) override;
};
