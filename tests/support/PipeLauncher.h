#pragma once

#include "platform/ProcessLauncher.h"

#include <map>
#include <string>
#include <vector>

// Natively runs real programs over a real pipe. The command line is split as
// Windows splits it; a program named in Programs runs as the host program
// words given there (found along PATH), and arguments that are Windows paths on
// mapped drives, also after "--option=", become host paths. An abort kills the
// child's process group. Run and Capture wait without limit.
class TPipeLauncher : public IProcessLauncher {
public:
    bool Run(const std::string& commandLine, const std::string& workDir, int showWindow, uint32_t timeoutMs,
             TEvent* stop, uint32_t& exitCode) override;
    bool Capture(const std::string& commandLine, const std::string& workDir, TEvent* stop,
                 std::string& rawOutput, uint32_t& exitCode) override;
    bool Stream(const std::string& commandLine, const std::string& workDir, IOutputSink& sink,
                uint32_t& exitCode) override;
    std::string CommandInterpreter() override { return "C:\\Windows\\system32\\cmd.exe"; }

    // The host argv a command line becomes.
    std::vector<std::string> HostArguments(const std::string& commandLine) const;

    std::map<std::string, std::vector<std::string>> Programs; // Windows program path -> host command
    std::vector<std::string> CommandLines;
    std::vector<std::vector<std::string>> Arguments; // as started
};
