#pragma once

#include "platform/Event.h"
#include "platform/ProcessLauncher.h"
#include "platform/ThreadError.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

// Answers each start with the next scripted reply (the default one when the
// script is used up) and records the calls. A reply may act before it is
// given, as a tool changes files while it runs; when the run's stop event is
// set by then, the run ends as a stopped one does (false, kRunStopped, what
// the tool printed so far).
class TScriptedLauncher : public IProcessLauncher {
public:
    struct TReply {
        TReply() = default;
        TReply(std::string output, uint32_t exitCode = 0, bool started = true, bool timesOut = false,
               std::function<void()> effect = {})
            : Output(std::move(output)), ExitCode(exitCode), Started(started), TimesOut(timesOut),
              Effect(std::move(effect))
        {
        }
        std::string Output;
        uint32_t ExitCode = 0;
        bool Started = true;
        bool TimesOut = false; // outlives any finite time-out
        std::function<void()> Effect;
    };
    struct TCall {
        std::string CommandLine;
        std::string WorkDir;
        int ShowWindow;
        uint32_t TimeoutMs;
        bool Captured;
    };

    bool Run(const std::string& commandLine, const std::string& workDir, int showWindow, uint32_t timeoutMs,
             TEvent* stop, uint32_t& exitCode) override
    {
        Calls.push_back({commandLine, workDir, showWindow, timeoutMs, false});
        const TReply reply = Next();
        exitCode = 0;
        if (!reply.Started) {
            SetThreadLastError(StartError);
            return false;
        }
        if (timeoutMs == 0)
            return true;
        if (Stopped(stop, exitCode))
            return false;
        if (reply.TimesOut && timeoutMs != kWaitInfinite) {
            exitCode = kRunTimedOut;
            SetThreadLastError(kRunTimedOut);
            return false;
        }
        exitCode = reply.ExitCode;
        return true;
    }

    bool Capture(const std::string& commandLine, const std::string& workDir, TEvent* stop,
                 std::string& rawOutput, uint32_t& exitCode) override
    {
        Calls.push_back({commandLine, workDir, kShowHidden, kWaitInfinite, true});
        const TReply reply = Next();
        rawOutput = reply.Started ? reply.Output : std::string();
        exitCode = reply.Started ? reply.ExitCode : 0;
        if (reply.Started && Stopped(stop, exitCode))
            return false;
        return reply.Started;
    }

    std::string CommandInterpreter() override { return Interpreter; }

    std::vector<std::string> CommandLines() const
    {
        std::vector<std::string> lines;
        for (const auto& call : Calls)
            lines.push_back(call.CommandLine);
        return lines;
    }

    std::deque<TReply> Script;
    TReply Default;
    uint32_t StartError = 2; // file not found
    std::string Interpreter = "C:\\Windows\\system32\\cmd.exe";
    std::vector<TCall> Calls;

private:
    static bool Stopped(TEvent* stop, uint32_t& exitCode)
    {
        if (!stop || !stop->Wait(0))
            return false;
        exitCode = kRunStopped;
        SetThreadLastError(kRunStopped);
        return true;
    }

    TReply Next()
    {
        TReply reply = Default;
        if (!Script.empty()) {
            reply = Script.front();
            Script.pop_front();
        }
        if (reply.Effect)
            reply.Effect();
        return reply;
    }
};
