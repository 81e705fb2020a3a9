#pragma once

#include <cstdint>
#include <functional>
#include <string>

class TAppConfig;
class TProcessRunner;

// fbinst: writes and maintains the UD area, the hidden boot area at the start
// of a stick. Every call verifies the tool against the component manifest
// first and runs it through the capturing runner; fbinst says nothing when it
// succeeds, so any other output is the reason of a failure.
class TFbinstClass {
public:
    TFbinstClass(TProcessRunner& runner, TAppConfig& config);

    // n: physical disk number throughout.
    bool AddFile(int n, const std::string& localFile, bool extended, const std::string& udName);
    bool AddMenu(int n, const std::string& menuFile);
    bool Clear(int n);
    bool Restore(int n);
    bool Format(int n, bool zip, bool force, bool chs, std::int64_t extendedMiB);
    // out text: the whole info output on success.
    bool Info(int n, std::string& text);
    // out bytes: primary plus extended part of the area. Fails for a sector
    // count below 0 or beyond what an MBR entry can count.
    bool AreaSize(int n, std::uint64_t& bytes);
    bool Wipe(int n);

    std::string ExePath;
    std::string LastError;
    // The last Format failed because fbinst could not lock the disk (another
    // program holds the stick).
    bool DiskLocked = false;
    // Pauses between the runs of Wipe; true when the task was stopped during
    // the pause. By default a wait on the task's stop event; tests shorten it.
    std::function<bool(std::uint32_t ms)> Sleep;

private:
    bool Available();
    bool Run(const std::string& commandLine, std::string& output);
    bool PlainCommand(const std::string& commandLine);

    TProcessRunner& runner_;
    TAppConfig& config_;
};
