#pragma once

#include "platform/Event.h"
#include "platform/ProcessLauncher.h"

#include <string>
#include <vector>

// Records each start and answers with what the test scripted.
class TFakeProcessLauncher : public IProcessLauncher {
public:
    struct TCall {
        std::string CommandLine;
        std::string WorkDir;
        int ShowWindow;
        uint32_t TimeoutMs;
        TEvent* Stop;
        bool Captured;
        bool Streamed;
    };

    bool Run(const std::string& commandLine, const std::string& workDir, int showWindow, uint32_t timeoutMs,
             TEvent* stop, uint32_t& exitCode) override
    {
        Calls.push_back({commandLine, workDir, showWindow, timeoutMs, stop, false, false});
        exitCode = timeoutMs == 0 ? 0 : ExitCode;
        return Started;
    }

    bool Capture(const std::string& commandLine, const std::string& workDir, TEvent* stop,
                 std::string& rawOutput, uint32_t& exitCode) override
    {
        Calls.push_back({commandLine, workDir, kShowHidden, kWaitInfinite, stop, true, false});
        rawOutput = Started ? RawOutput.substr(0, kCaptureLimit) : std::string();
        exitCode = Started ? ExitCode : 0;
        return Started;
    }

    // Hands Chunks over one by one, asking for an abort before each and once
    // more before the end; an abort ends the run as the real one does.
    bool Stream(const std::string& commandLine, const std::string& workDir, IOutputSink& sink,
                uint32_t& exitCode) override
    {
        Calls.push_back({commandLine, workDir, kShowHidden, kWaitInfinite, nullptr, true, true});
        exitCode = 0;
        if (!Started)
            return false;
        for (size_t i = 0; i <= Chunks.size(); ++i) {
            if (sink.AbortRequested()) {
                exitCode = kRunStopped;
                return false;
            }
            if (i < Chunks.size())
                sink.OnChunk(Chunks[i]);
        }
        exitCode = ExitCode;
        return true;
    }

    std::string CommandInterpreter() override { return Interpreter; }

    bool Started = true;
    uint32_t ExitCode = 0;
    std::string RawOutput;
    std::vector<std::string> Chunks; // a streamed run's reads
    std::string Interpreter = "C:\\Windows\\system32\\cmd.exe";
    std::vector<TCall> Calls;
};
