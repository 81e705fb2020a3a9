#pragma once

#include "platform/ProcessLauncher.h"
#include "platform/ProgramStarter.h"

// Starts real processes (CreateProcess) and captures or streams their output
// through an anonymous pipe that is drained while the child runs. Each waited-for run
// goes into a job object of its own, so that a stop or a time-out ends the
// whole tree (a command interpreter and the tool it started). Watched
// programs go into a job of their own as well, so ending one ends what it
// started.
class TWinProcessLauncher : public IProcessLauncher, public IProgramStarter {
public:
    bool Run(const std::string& commandLine, const std::string& workDir, int showWindow, uint32_t timeoutMs,
             TEvent* stop, uint32_t& exitCode) override;
    bool Capture(const std::string& commandLine, const std::string& workDir, TEvent* stop,
                 std::string& rawOutput, uint32_t& exitCode) override;
    bool Stream(const std::string& commandLine, const std::string& workDir, IOutputSink& sink,
                uint32_t& exitCode) override;
    std::string CommandInterpreter() override;
    std::unique_ptr<IStartedProgram> Start(const std::string& commandLine, const std::string& workDir,
                                           std::string& errorText) override;
};
