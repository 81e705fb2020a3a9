#pragma once

#include <array>
#include <cstdint>

enum class TAdapterAnswer { NoAdapters, QueryFailed, Found };

// The machine parts that identify it. The Windows source queries the real
// hardware; tests use fakes (no test opens a physical disk).
class IFingerprintSource {
public:
    virtual ~IFingerprintSource() = default;

    // out: the 512-byte ATA IDENTIFY DEVICE block of physical drive n.
    virtual bool IdentifyDisk(int drive, std::array<uint8_t, 512>& identify) = 0;
    // out: CPUID leaf 0 registers; false when the processor has no CPUID.
    virtual bool Cpuid0(uint32_t& eax, uint32_t& ebx, uint32_t& ecx, uint32_t& edx) = 0;
    // out: the first listed adapter's first six address bytes when Found.
    virtual TAdapterAnswer FirstAdapterAddress(std::array<uint8_t, 6>& address) = 0;
};
