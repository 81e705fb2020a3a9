#include "StandInLauncher.h"

#include "StandIns.h"
#include "base/PathText.h"
#include "platform/Event.h"
#include "platform/ThreadError.h"
#include "platform/posix/HostPaths.h"
#include "support/ShellLine.h"

#include <chrono>
#include <filesystem>
#include <thread>

namespace {

constexpr std::uint32_t kFileNotFound = 2;

bool HostFileExists(const std::string& path)
{
    const std::string host = HostPath(path);
    return std::filesystem::is_regular_file(std::filesystem::path(std::u8string(host.begin(), host.end())));
}

} // namespace

TStandInLauncher::TOutcome TStandInLauncher::Start(const std::string& commandLine, const std::string& workDir,
                                                   uint32_t timeoutMs, uint32_t& exitCode,
                                                   std::string& output, bool* hung)
{
    CommandLines.push_back(commandLine);
    const std::string line = ShellCommandBody(Interpreter, commandLine);
    std::vector<std::string> words = SplitStandInCommandLine(line);
    // The first word must name an existing regular file on the host side, or nothing runs.
    if (words.empty() || !HostFileExists(words[0])) {
        SetThreadLastError(kFileNotFound);
        return TOutcome::NotStarted;
    }
    TStandInRun run;
    run.StateFolder = stateFolder_;
    run.WorkDir = workDir;
    run.ToolFolder = HostPath(ExtractFileDir(words[0]));
    run.HostPath = [](const std::string& path) { return HostPath(path); };
    const std::string program = words[0];
    words.erase(words.begin());
    const int code = RunStandIn(program, words, run);
    // A negative code from RunStandIn counts as not started and is reported like a missing file.
    if (code < 0) {
        SetThreadLastError(kFileNotFound);
        return TOutcome::NotStarted;
    }
    output = run.Output;
    exitCode = static_cast<uint32_t>(code);
    if (hung)
        *hung = run.Hangs;
    if (run.Hangs && timeoutMs != kWaitInfinite) {
        exitCode = kRunTimedOut;
        output.clear();
        SetThreadLastError(kRunTimedOut);
        return TOutcome::TimedOut;
    }
    return TOutcome::Ended;
}

bool TStandInLauncher::Run(const std::string& commandLine, const std::string& workDir, int,
                           uint32_t timeoutMs, TEvent*, uint32_t& exitCode)
{
    exitCode = 0;
    std::string output;
    uint32_t code = 0;
    const TOutcome outcome = Start(commandLine, workDir, timeoutMs, code, output);
    if (outcome == TOutcome::NotStarted)
        return false;
    if (timeoutMs == 0)
        return true; // not waited for
    exitCode = code;
    return outcome == TOutcome::Ended;
}

bool TStandInLauncher::Capture(const std::string& commandLine, const std::string& workDir, TEvent*,
                               std::string& rawOutput, uint32_t& exitCode)
{
    exitCode = 0;
    rawOutput.clear();
    return Start(commandLine, workDir, kWaitInfinite, exitCode, rawOutput) != TOutcome::NotStarted;
}

bool TStandInLauncher::Stream(const std::string& commandLine, const std::string& workDir, IOutputSink& sink,
                              uint32_t& exitCode)
{
    exitCode = 0;
    // An abort requested before the start means nothing runs, and the thread error is left unset.
    if (sink.AbortRequested()) {
        exitCode = kRunStopped;
        return false;
    }
    std::string output;
    bool hung = false;
    if (Start(commandLine, workDir, kWaitInfinite, exitCode, output, &hung) == TOutcome::NotStarted)
        return false;
    // The output is handed out in kStreamChunk-sized slices, and the last slice may be shorter.
    for (size_t at = 0; at < output.size(); at += kStreamChunk)
        sink.OnChunk(std::string_view(output).substr(at, kStreamChunk));
    if (!hung)
        return true;
    // Long enough for any test's abort, short enough that a test without one ends.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // This polls the sink every millisecond until it aborts or the 20-second limit passes.
    while (!sink.AbortRequested()) {
        if (std::chrono::steady_clock::now() > limit) {
            exitCode = kRunTimedOut;
            SetThreadLastError(kRunTimedOut);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    exitCode = kRunStopped;
    SetThreadLastError(kRunStopped);
    return false;
}
