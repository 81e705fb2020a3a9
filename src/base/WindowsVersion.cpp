/*
 * Works with TWindowsVersion values and product names: an ordered at-least test, a display name
 * keyed by major and minor version, and a short name cut from a product string.
 */
#include "base/WindowsVersion.h"

#include "base/Text.h"

#include <cctype>

bool WindowsAtLeast(const TWindowsVersion& version, int major, int minor, int servicePack)
{
    // Compared by major, then minor, then service pack: 6.1 SP0 counts as at least 6.0 SP2.
    if (version.Major != major)
        return version.Major > major;
    if (version.Minor != minor)
        return version.Minor > minor;
    return version.ServicePack >= servicePack;
}

std::string WindowsName(const TWindowsVersion& v)
{
    const bool server = v.Server;
    // 6.1 gives the key 601 and 10.0 gives 1000; Build plays no part.
    switch (v.Major * 100 + v.Minor) {
    case 500: return "Windows 2000";
    case 501: return "Windows XP";
    case 502:
        if (!server) // the x64 edition of XP carries the server's version number
            return "Windows XP";
        return v.ServerR2 ? "Windows Server 2003 R2" : "Windows Server 2003";
    case 600: return server ? "Windows Server 2008" : "Windows Vista";
    case 601: return server ? "Windows Server 2008 R2" : "Windows 7";
    case 602: return server ? "Windows Server 2012" : "Windows 8";
    case 603: return server ? "Windows Server 2012 R2" : "Windows 8.1";
    case 1000: return server ? "Windows Server 2016 Technical Preview" : "Windows 10";
    default: return "Unknown";
    }
}

namespace {

void RemoveText(std::string& text, std::string_view part)
{
    // Matches are erased in place and at stays put, so text brought together by an erasure is
    // tested again; every occurrence goes, in any letter case.
    for (size_t at = 0; at + part.size() <= text.size();) {
        if (SameText(std::string_view(text).substr(at, part.size()), part))
            text.erase(at, part.size());
        else
            ++at;
    }
}

} // namespace

std::string WindowsShortName(std::string_view productName)
{
    std::string name(productName);
    // Windows Server is removed first, else removing Windows would leave Server behind: Windows
    // Server 2008 R2 Standard becomes 2008.
    RemoveText(name, "Windows Server");
    RemoveText(name, "Windows");
    const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    size_t first = 0;
    while (first < name.size() && blank(name[first]))
        ++first;
    name.erase(0, first);
    const size_t space = name.find(' ');
    if (space != std::string::npos)
        name.resize(space);
    while (!name.empty() && blank(name.back()))
        name.pop_back();
    return name;
}
