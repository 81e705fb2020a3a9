#pragma once

#include "platform/ProcessLauncher.h"

#include <cstdint>
#include <string>
#include <string_view>

class IFileSystem;
class TEvent;

// Runs external programs for every subsystem. Each run may take a stop event;
// nullptr means the calling thread's task's (see StopScope.h), so every tool
// run inside a task ends when the task is stopped. When the event is set the
// run is ended (the child and what it started) and the call fails with
// kRunStopped as exit code and thread error; once it is set no run starts.
class TProcessRunner {
public:
    TProcessRunner(IProcessLauncher& launcher, IFileSystem& files) : launcher_(launcher), files_(files) {}

    // out exitCode. See IProcessLauncher::Run for the time-out rules.
    bool RunProgram(const std::string& commandLine, uint32_t& exitCode, int showWindow, uint32_t timeoutMs,
                    const std::string& workDir, TEvent* stop = nullptr);
    // Ran and exited with code 0.
    bool RunProgramOK(const std::string& commandLine, int showWindow, const std::string& workDir,
                      uint32_t timeoutMs, TEvent* stop = nullptr);
    // RunProgramOK of ShellCommandLine(interpreter, commandLine).
    bool RunShellCommand(const std::string& commandLine, int showWindow, const std::string& workDir,
                         uint32_t timeoutMs, TEvent* stop = nullptr);
    // Hidden, waits for the end; out output: what the child printed (see CapturedText).
    bool RunCapture(const std::string& commandLine, std::string& output, const std::string& workDir,
                    TEvent* stop = nullptr);
    bool RunShellCapture(const std::string& commandLine, std::string& output, const std::string& workDir,
                         TEvent* stop = nullptr);
    // The same, with out exitCode: the child's exit code once it has ended.
    bool RunCapture(const std::string& commandLine, std::string& output, uint32_t& exitCode,
                    const std::string& workDir, TEvent* stop = nullptr);
    bool RunShellCapture(const std::string& commandLine, std::string& output, uint32_t& exitCode,
                         const std::string& workDir, TEvent* stop = nullptr);

    // Hidden, each read of the child's output handed to sink while it runs
    // (see IProcessLauncher::Stream), with out exitCode once it has ended. The
    // run also ends as a stopped one when the stop event is set.
    bool RunStream(const std::string& commandLine, IOutputSink& sink, uint32_t& exitCode,
                   const std::string& workDir, TEvent* stop = nullptr);

    // workDir when that folder exists; else, when the whole command line names
    // an existing file, that file's folder (when it exists); else "" (the
    // caller's current folder).
    std::string WorkingFolder(const std::string& commandLine, const std::string& workDir);

private:
    IProcessLauncher& launcher_;
    IFileSystem& files_;
};

// The interpreter's line for a shell command: the interpreter quoted; /D keeps
// the user's AutoRun commands out of this elevated program; /S with the outer
// quotes hands commandLine over with its own quoting intact.
std::string ShellCommandLine(const std::string& interpreter, const std::string& commandLine);

// Captured bytes up to the first zero byte, from the ANSI code page to UTF-8.
std::string CapturedText(std::string_view raw);
