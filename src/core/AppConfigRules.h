#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The decisions of the configuration object that depend on nothing but their inputs.

// The distribution channel carried in the executable's name: the letters and
// digits after the first "_m" (lower-case m only), e.g. "Veltra_m42ab.exe" -> "42ab".
// Empty when the name carries none.
std::string ChannelFromExeName(std::string_view exeFileName);

// The highest PE version this machine should run: 1 on a BIOS machine with
// 1024 MiB of memory or less, else 3.
std::uint8_t MaxPEVersionFor(std::uint64_t totalMemoryMiB, bool uefi);

// The PE version for local mode from the stored setting: kept when it is 1..3,
// not above the maximum and not 1 on UEFI (that PE cannot start there);
// otherwise the maximum.
std::uint8_t WinPEVerFor(std::int64_t stored, std::uint8_t maxPEVersion, bool uefi);

// True when the only parameter is the switch "uninst" ("/" or "-", any case).
bool IsUninstallSwitch(const std::vector<std::string>& parameters);
