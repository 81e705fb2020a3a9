#pragma once

#include <array>
#include <cstdint>
#include <string>

class IFingerprintSource;

// 32 upper-case hex digits: MD5 of disk identity, processor text and first
// adapter address (see the parts below), in the ANSI code page.
std::string MachineFingerprint(IFingerprintSource& source);

// model + " " + firmware revision + " " + serial of the first of physical
// drives 0..15 that answers IDENTIFY DEVICE; "" when none does.
std::string FingerprintDiskText(IFingerprintSource& source);
// CPUID leaf 0 as signed decimals of EAX, EBX, EDX, ECX without separators.
std::string FingerprintCpuText(IFingerprintSource& source);
// "00-1A-2B-3C-4D-5E"; "" without adapters; all zero when the full query fails.
std::string FingerprintMacText(IFingerprintSource& source);

// An ATA identify string: words first..last, high byte first, blanks at both ends removed.
std::string AtaString(const std::array<uint8_t, 512>& identify, int firstWord, int lastWord);
