#include "core/ProcessRunner.h"

#include "base/PathText.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"

bool TProcessRunner::RunProgram(const std::string& commandLine, uint32_t& exitCode, int showWindow,
                                uint32_t timeoutMs, const std::string& workDir, TEvent* stop)
{
    return launcher_.Run(commandLine, WorkingFolder(commandLine, workDir), showWindow, timeoutMs, stop,
                         exitCode);
}

bool TProcessRunner::RunProgramOK(const std::string& commandLine, int showWindow, const std::string& workDir,
                                  uint32_t timeoutMs, TEvent* stop)
{
    uint32_t exitCode = 0;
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
    output.clear();
    std::string raw;
    const bool ended =
        launcher_.Capture(commandLine, WorkingFolder(commandLine, workDir), stop, raw, exitCode);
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

std::string TProcessRunner::WorkingFolder(const std::string& commandLine, const std::string& workDir)
{
    if (!workDir.empty() && files_.DirectoryExists(workDir))
        return workDir;
    if (!commandLine.empty() && files_.FileExists(commandLine)) {
        const std::string folder = ExtractFileDir(commandLine);
        if (!folder.empty() && files_.DirectoryExists(folder))
            return folder;
    }
    return {};
}

std::string ShellCommandLine(const std::string& interpreter, const std::string& commandLine)
{
    return "\"" + interpreter + "\" /D /S /C \"" + commandLine + "\"";
}

std::string CapturedText(std::string_view raw)
{
    const size_t zero = raw.find('\0');
    return AnsiToUtf8(raw.substr(0, zero));
}
