#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class TEvent;

// Exit code and thread last error after a child outlived its time-out (WAIT_TIMEOUT).
constexpr uint32_t kRunTimedOut = 258;
// Exit code and thread last error after the caller's stop event ended the run (ERROR_CANCELLED).
constexpr uint32_t kRunStopped = 1223;
// The most output a capture keeps; the rest of what a child writes is read and dropped.
constexpr size_t kCaptureLimit = 65535;

// Show-window codes for started programs (SW_HIDE, SW_SHOWNORMAL).
constexpr int kShowHidden = 0;
constexpr int kShowNormal = 1;

// Starts programs. Command lines go to the system unchanged: the first token
// is the program and quoting is the caller's business. workDir empty: the
// caller's current folder.
class IProcessLauncher {
public:
    virtual ~IProcessLauncher() = default;

    // Normal priority, no handle inheritance, the given show-window code.
    // timeoutMs 0: returns true at once with exitCode 0, and the program is
    // left to itself. Otherwise waits up to timeoutMs (kWaitInfinite: without
    // limit) or until stop (may be nullptr) is set. A child still running then
    // is terminated together with every process it started, and the result is
    // false (exitCode kRunTimedOut or kRunStopped, the same as the thread's
    // last error). False also when the program cannot be started.
    virtual bool Run(const std::string& commandLine, const std::string& workDir, int showWindow,
                     uint32_t timeoutMs, TEvent* stop, uint32_t& exitCode) = 0;

    // Hidden, standard output and standard error into one pipe, waiting without
    // limit (or until stop, which terminates the child and what it started,
    // and fails). out: the
    // first kCaptureLimit bytes the child wrote, as written, and its exit code.
    // True when the child was started and has ended.
    virtual bool Capture(const std::string& commandLine, const std::string& workDir, TEvent* stop,
                         std::string& rawOutput, uint32_t& exitCode) = 0;

    // The command interpreter for shell commands.
    virtual std::string CommandInterpreter() = 0;
};

// cmd.exe in the system folder. COMSPEC is not asked: whoever sets it would
// choose what this elevated program runs.
std::string CommandInterpreterPath(std::string_view systemDir);
