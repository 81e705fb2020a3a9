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
    };

    bool Run(const std::string& commandLine, const std::string& workDir, int showWindow, uint32_t timeoutMs,
             TEvent* stop, uint32_t& exitCode) override
    {
        Calls.push_back({commandLine, workDir, showWindow, timeoutMs, stop, false});
        exitCode = timeoutMs == 0 ? 0 : ExitCode;
        return Started;
    }

    bool Capture(const std::string& commandLine, const std::string& workDir, TEvent* stop,
                 std::string& rawOutput, uint32_t& exitCode) override
    {
        Calls.push_back({commandLine, workDir, kShowHidden, kWaitInfinite, stop, true});
        rawOutput = Started ? RawOutput.substr(0, kCaptureLimit) : std::string();
        exitCode = Started ? ExitCode : 0;
        return Started;
    }

    std::string CommandInterpreter() override { return Interpreter; }

    bool Started = true;
    uint32_t ExitCode = 0;
    std::string RawOutput;
    std::string Interpreter = "C:\\Windows\\system32\\cmd.exe";
    std::vector<TCall> Calls;
};
