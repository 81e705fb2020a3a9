/*
 * Pure decisions for the configuration: each helper reads only its arguments, so its results can
 * be checked without a machine or files.
 */
#include "core/AppConfigRules.h"

#include "base/PathText.h"
#include "base/Text.h"

namespace {

bool IsAsciiAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

} // namespace

std::string ChannelFromExeName(std::string_view exeFileName)
{
    const std::string name = ExtractFileName(exeFileName);
    const size_t at = name.find("_m");
    if (at == std::string::npos)
        return {};
    // The scan stops at the first character that is not an ASCII letter or digit. In
    // "Veltra_m42ab.exe" the "_m" sits at 6, so the scan runs from 8 to the '.' at 12 and gives
    // "42ab"; "_m.exe" gives "".
    size_t end = at + 2;
    while (end < name.size() && IsAsciiAlnum(name[end]))
        ++end;
    return name.substr(at + 2, end - at - 2);
}

std::uint8_t MaxPEVersionFor(std::uint64_t totalMemoryMiB, bool uefi)
{
    // A UEFI machine gets 3 whatever its memory.
    return totalMemoryMiB <= 1024 && !uefi ? 1 : 3;
}

std::uint8_t WinPEVerFor(std::int64_t stored, std::uint8_t maxPEVersion, bool uefi)
{
    // For example, stored 2 with maximum 1 gives 1, and stored 1 on UEFI gives the maximum.
    if (stored >= 1 && stored <= 3 && stored <= maxPEVersion && !(stored == 1 && uefi))
        return static_cast<std::uint8_t>(stored);
    return maxPEVersion;
}

bool IsUninstallSwitch(const std::vector<std::string>& parameters)
{
    if (parameters.size() != 1)
        return false;
    const std::string& p = parameters.front();
    // Requiring more than one character keeps a lone "/" or "-" out.
    return p.size() > 1 && (p[0] == '/' || p[0] == '-') && SameText(std::string_view(p).substr(1), "uninst");
}
