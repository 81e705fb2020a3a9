/*
 * Applies the runner's shared rules before the launcher's run, capture and stream calls. Every
 * entry resolves the stop event first, refuses to start when it is already set, and picks the
 * working folder before handing over. Shell variants only wrap the command line and delegate.
 * Streaming passes the caller's sink through TStoppableSink.
 */
#include "core/ProcessRunner.h"

#include "base/PathText.h"
#include "core/StopScope.h"
#include "platform/CodePage.h"
#include "platform/Event.h"
#include "platform/FileSystem.h"
#include "platform/ThreadError.h"

namespace {

// The event a run waits on: the caller's, else the task's of this thread.
TEvent* StopFor(TEvent* stop)
{
    return stop ? stop : AmbientStopEvent();
}

// A stopped task starts nothing more: a retry after the stop would run the
// tool again for a task that is meant to end.
bool AlreadyStopped(TEvent* stop, uint32_t& exitCode)
{
    if (!stop || !stop->Wait(0))
        return false;
    exitCode = kRunStopped;
    SetThreadLastError(kRunStopped);
    return true;
}

// A streaming run ends when its sink asks, or when the stop event is set.
class TStoppableSink : public IOutputSink {
public:
    TStoppableSink(IOutputSink& sink, TEvent* stop) : sink_(sink), stop_(stop) {}
    void OnChunk(std::string_view bytes) override { sink_.OnChunk(bytes); }
    // The stop event is polled without waiting each time the launcher asks; either it or the
    // caller's sink can end the run.
    bool AbortRequested() override { return (stop_ && stop_->Wait(0)) || sink_.AbortRequested(); }

private:
    IOutputSink& sink_;
    TEvent* stop_;
};

} // namespace

bool TProcessRunner::RunProgram(const std::string& commandLine, uint32_t& exitCode, int showWindow,
                                uint32_t timeoutMs, const std::string& workDir, TEvent* stop)
{
    stop = StopFor(stop);
    if (AlreadyStopped(stop, exitCode))
        return false;
    return launcher_.Run(commandLine, WorkingFolder(commandLine, workDir), showWindow, timeoutMs, stop,
                         exitCode);
}

bool TProcessRunner::RunProgramOK(const std::string& commandLine, int showWindow, const std::string& workDir,
                                  uint32_t timeoutMs, TEvent* stop)
{
    uint32_t exitCode = 0;
    // The exit code counts only when the run itself succeeded; a failed or stopped run gives false
    // whatever the code.
    return RunProgram(commandLine, exitCode, showWindow, timeoutMs, workDir, stop) && exitCode == 0;
}

bool TProcessRunner::RunShellCommand(const std::string& commandLine, int showWindow,
                                     const std::string& workDir, uint32_t timeoutMs, TEvent* stop)
{
    return RunProgramOK(ShellCommandLine(launcher_.CommandInterpreter(), commandLine), showWindow, workDir,
                        timeoutMs, stop);
}

bool TProcessRunner::RunCapture(const std::string& commandLine, std::string& output,
                                const std::string& workDir, TEvent* stop)
{
    uint32_t exitCode = 0;
    return RunCapture(commandLine, output, exitCode, workDir, stop);
}

bool TProcessRunner::RunCapture(const std::string& commandLine, std::string& output, uint32_t& exitCode,
                                const std::string& workDir, TEvent* stop)
{
    // Cleared before the stop check, so a call refused because of a stop leaves output empty.
    output.clear();
    stop = StopFor(stop);
    if (AlreadyStopped(stop, exitCode))
        return false;
    std::string raw;
    const bool ended =
        launcher_.Capture(commandLine, WorkingFolder(commandLine, workDir), stop, raw, exitCode);
    // Converted whether or not the run ended normally, so whatever was read before a stop or
    // failure is still returned.
    output = CapturedText(raw);
    return ended;
}

bool TProcessRunner::RunShellCapture(const std::string& commandLine, std::string& output,
                                     const std::string& workDir, TEvent* stop)
{
    return RunCapture(ShellCommandLine(launcher_.CommandInterpreter(), commandLine), output, workDir, stop);
}

bool TProcessRunner::RunShellCapture(const std::string& commandLine, std::string& output, uint32_t& exitCode,
                                     const std::string& workDir, TEvent* stop)
{
    return RunCapture(ShellCommandLine(launcher_.CommandInterpreter(), commandLine), output, exitCode,
                      workDir, stop);
}

bool TProcessRunner::RunStream(const std::string& commandLine, IOutputSink& sink, uint32_t& exitCode,
                               const std::string& workDir, TEvent* stop)
{
    exitCode = 0;
    stop = StopFor(stop);
    if (AlreadyStopped(stop, exitCode))
        return false;
    TStoppableSink stoppable(sink, stop);
    const bool ended =
        launcher_.Stream(commandLine, WorkingFolder(commandLine, workDir), stoppable, exitCode);
    // The launcher reports a stop through the exit code; this repeats it as the thread error, as
    // the refused-start path does.
    if (!ended && exitCode == kRunStopped)
        SetThreadLastError(kRunStopped);
    return ended;
}

std::string TProcessRunner::WorkingFolder(const std::string& commandLine, const std::string& workDir)
{
    if (!workDir.empty() && files_.DirectoryExists(workDir))
        return workDir;
    // A command line with arguments does not name a file, so this only helps bare program paths:
    // "C:\tools\x.exe" runs in "C:\tools".
    if (!commandLine.empty() && files_.FileExists(commandLine)) {
        const std::string folder = ExtractFileDir(commandLine);
        if (!folder.empty() && files_.DirectoryExists(folder))
            return folder;
    }
    return {};
}

std::string ShellCommandLine(const std::string& interpreter, const std::string& commandLine)
{
    // For interpreter cmd.exe and command line "a b.exe" -x the result is "cmd.exe" /D /S /C ""a
    // b.exe" -x"; /S strips only the outermost pair of quotes.
    return "\"" + interpreter + "\" /D /S /C \"" + commandLine + "\"";
}

std::string CapturedText(std::string_view raw)
{
    const size_t zero = raw.find('\0');
    // Without a zero byte, find gives npos and substr keeps all of raw.
    return AnsiToUtf8(raw.substr(0, zero));
}
