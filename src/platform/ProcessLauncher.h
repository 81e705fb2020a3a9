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

// The most a streaming run reads from its pipe at once.
constexpr size_t kStreamChunk = 8192;

// Takes a streaming run's output while the child runs.
class IOutputSink {
public:
    virtual ~IOutputSink() = default;
    // At most kStreamChunk bytes, as the child wrote them (any code page).
    virtual void OnChunk(std::string_view bytes) = 0;
    // Asked on every pass of the read loop, at least every few milliseconds;
    // true ends the run.
    virtual bool AbortRequested() = 0;
};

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

    // Hidden, standard output and standard error into one pipe, reading as the
    // child writes: each read (at most kStreamChunk bytes) goes to sink at
    // once. When sink asks to abort, the child and what it started are
    // terminated and waited for, and the result is false with exitCode
    // kRunStopped. Otherwise, once the child has ended and the pipe is drained,
    // true with its exit code. False when it cannot be started. This default
    // streams nothing while the child runs: it hands over a capture's output
    // after the end, for launchers that cannot do better.
    virtual bool Stream(const std::string& commandLine, const std::string& workDir, IOutputSink& sink,
                        uint32_t& exitCode)
    {
        if (sink.AbortRequested()) {
            exitCode = kRunStopped;
            return false;
        }
        std::string raw;
        if (!Capture(commandLine, workDir, nullptr, raw, exitCode))
            return false;
        for (size_t at = 0; at < raw.size(); at += kStreamChunk)
            sink.OnChunk(std::string_view(raw).substr(at, kStreamChunk));
        return true;
    }

    // The command interpreter for shell commands.
    virtual std::string CommandInterpreter() = 0;
};

// cmd.exe in the system folder. COMSPEC is not asked: whoever sets it would
// choose what this elevated program runs.
std::string CommandInterpreterPath(std::string_view systemDir);
