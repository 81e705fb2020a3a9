#pragma once

#include <string>
#include <string_view>

class IAppEnvironment;

// The channel as the usage reports carry it: its letters (A-Z of either
// case) and digits only, at most the first 12 of them.
std::string ReportChannel(std::string_view channel);

// Marks the media a job wrote with the program's version and channel.
class TVersionMarker {
public:
    // version: the program's four-part file version; channel: as configured
    // (cleaned with ReportChannel here).
    TVersionMarker(IAppEnvironment& env, std::string version, std::string_view channel);

    // "Ver_" + version, then "_" + channel when there is one.
    std::string FileName() const;
    // Creates FileName() in folder holding a temporary file's name; false when
    // the folder is missing or cannot be written.
    bool WriteVersionMarker(const std::string& folder);

private:
    IAppEnvironment& env_;
    std::string version_;
    std::string channel_;
};
