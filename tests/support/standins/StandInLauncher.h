#pragma once

#include "platform/ProcessLauncher.h"

#include <string>
#include <vector>

// Natively, "starts" the partitioning tools by running their stand-ins in
// process on the virtual stick: the program must exist as a file on a drive of
// the application environment fake, shell commands lose their interpreter,
// and a hung stand-in ends like a child that outlived its time-out. Any other
// program fails to start.
class TStandInLauncher : public IProcessLauncher {
public:
    explicit TStandInLauncher(std::string stateFolder) : stateFolder_(std::move(stateFolder)) {}

    bool Run(const std::string& commandLine, const std::string& workDir, int showWindow, uint32_t timeoutMs,
             TEvent* stop, uint32_t& exitCode) override;
    bool Capture(const std::string& commandLine, const std::string& workDir, TEvent* stop,
                 std::string& rawOutput, uint32_t& exitCode) override;
    // The stand-in's output in chunks once it has run; a hung stand-in then
    // waits for the sink's abort, as a child that prints and stalls would.
    bool Stream(const std::string& commandLine, const std::string& workDir, IOutputSink& sink,
                uint32_t& exitCode) override;
    std::string CommandInterpreter() override { return Interpreter; }

    std::string Interpreter = "C:\\Windows\\system32\\cmd.exe";
    std::vector<std::string> CommandLines;

private:
    enum class TOutcome { NotStarted, Ended, TimedOut };
    TOutcome Start(const std::string& commandLine, const std::string& workDir, uint32_t timeoutMs,
                   uint32_t& exitCode, std::string& output, bool* hung = nullptr);

    std::string stateFolder_;
};
