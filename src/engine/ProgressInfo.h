#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct TDiskInfo;

// Kind of the progress records that the verification of a downloaded image sends.
constexpr std::uint8_t kDownloadProgressKind = 12;

// One progress report: the stage a task announces, plus what the worker adds
// (Stamp, Start) so the display can move smoothly between real reports.
struct TProgressInfo {
    std::uint8_t Kind = 0;
    const TDiskInfo* Disk = nullptr;
    std::string Text; // at most 255 characters
    std::int64_t Total = 0;
    std::int64_t Position = 0;
    std::int64_t Target = 0;    // the smoothing stops one short of it
    std::uint32_t Stamp = 0;    // 0: not smoothed
    std::int64_t Start = 0;     // Position at Stamp
    std::uint32_t Duration = 0; // milliseconds in which Target is expected
    // 0 USB and local pages, 2 reinstall wizard, 4 system-backup page.
    std::uint8_t Context = 0;
    // Kind 22: the files found so far.
    std::vector<std::string> ResultList;
};
