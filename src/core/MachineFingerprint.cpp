/*
 * Builds a machine identity from three readings of an IFingerprintSource: the first answering
 * disk's identify strings, the processor's CPUID leaf 0 and the first network adapter's address.
 * Each reading becomes text on its own, empty when the source gives nothing. MachineFingerprint
 * joins the three texts in that order and hashes the result.
 */
#include "core/MachineFingerprint.h"

#include "platform/Digest.h"
#include "platform/FingerprintSource.h"

#include <cstdio>

std::string AtaString(const std::array<uint8_t, 512>& identify, int firstWord, int lastWord)
{
    std::string text;
    for (int word = firstWord; word <= lastWord; ++word) {
        // Each 16-bit word keeps its high byte at the odd index, so taking that byte first puts
        // the two characters in reading order.
        text += static_cast<char>(identify[2 * word + 1]);
        text += static_cast<char>(identify[2 * word]);
    }
    const auto blank = [](char c) { return c == ' ' || c == '\0' || (c >= '\t' && c <= '\r'); };
    while (!text.empty() && blank(text.back()))
        text.pop_back();
    size_t first = 0;
    while (first < text.size() && blank(text[first]))
        ++first;
    return text.substr(first);
}

std::string FingerprintDiskText(IFingerprintSource& source)
{
    for (int drive = 0; drive <= 15; ++drive) {
        std::array<uint8_t, 512> identify{};
        if (source.IdentifyDisk(drive, identify))
            return AtaString(identify, 27, 46) + " " + AtaString(identify, 23, 26) + " " +
                   AtaString(identify, 10, 19);
    }
    return {};
}

std::string FingerprintCpuText(IFingerprintSource& source)
{
    uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!source.Cpuid0(eax, ebx, ecx, edx))
        return {};
    // Casting to int32_t prints a register whose top bit is set as a negative number.
    return std::to_string(static_cast<int32_t>(eax)) + std::to_string(static_cast<int32_t>(ebx)) +
           std::to_string(static_cast<int32_t>(edx)) + std::to_string(static_cast<int32_t>(ecx));
}

std::string FingerprintMacText(IFingerprintSource& source)
{
    std::array<uint8_t, 6> address{};
    switch (source.FirstAdapterAddress(address)) {
    case TAdapterAnswer::NoAdapters: return {};
    case TAdapterAnswer::QueryFailed: return "00-00-00-00-00-00";
    case TAdapterAnswer::Found: break;
    }
    std::string text;
    for (size_t i = 0; i < address.size(); ++i) {
        char part[4];
        std::snprintf(part, sizeof part, "%02X", address[i]);
        if (i > 0)
            text += '-';
        text += part;
    }
    return text;
}

// The disk strings are the drive's own bytes, hashed as they are; the other
// two parts are ASCII, the same in every code page.
std::string MachineFingerprint(IFingerprintSource& source)
{
    // The parts are joined with no separators, so an empty part simply drops out of the hashed
    // text.
    return DigestHex(TDigestKind::Md5,
                     FingerprintDiskText(source) + FingerprintCpuText(source) + FingerprintMacText(source));
}
