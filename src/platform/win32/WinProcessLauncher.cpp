#include "platform/win32/WinProcessLauncher.h"

#include "platform/Event.h"
#include "platform/win32/WinFileSystem.h"
#include "platform/win32/WinHandle.h"
#include "platform/win32/WinText.h"

#include <windows.h>

#include <algorithm>
#include <vector>

namespace {

// How long a terminated child gets to go away, so its files are free when we return.
constexpr DWORD kTerminateGraceMs = 5000;
// Idle poll of the pipe while the child runs: anonymous pipes cannot be waited on.
constexpr DWORD kPollMs = 10;

bool Start(const std::string& commandLine, const std::string& workDir, STARTUPINFOW& startup, bool inherit,
           TWinHandle& process)
{
    std::wstring line = Widen(commandLine); // CreateProcessW may write into it
    const std::wstring folder = Widen(workDir);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, inherit, NORMAL_PRIORITY_CLASS, nullptr,
                        folder.empty() ? nullptr : folder.c_str(), &startup, &info))
        return false;
    TWinHandle thread(info.hThread);
    process.Reset(info.hProcess);
    return true;
}

// Ends a child that is still running after a time-out or a stop; sets
// exitCode and the thread's last error to the reason.
void Abandon(HANDLE process, bool stopped, uint32_t& exitCode)
{
    const bool terminated = TerminateProcess(process, stopped ? kRunStopped : kRunTimedOut) != 0;
    WaitForSingleObject(process, kTerminateGraceMs);
    if (stopped) {
        exitCode = kRunStopped;
        SetLastError(kRunStopped);
    } else if (terminated) {
        exitCode = kRunTimedOut;
        SetLastError(kRunTimedOut);
    }
}

// Reads what the pipe holds now, keeping up to kCaptureLimit bytes in total.
void Drain(HANDLE pipe, std::vector<char>& buffer, std::string& kept)
{
    while (true) {
        DWORD available = 0;
        if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) || available == 0)
            return;
        DWORD got = 0;
        const DWORD want = std::min<DWORD>(available, static_cast<DWORD>(buffer.size()));
        if (!ReadFile(pipe, buffer.data(), want, &got, nullptr) || got == 0)
            return;
        const size_t room = kCaptureLimit - kept.size();
        kept.append(buffer.data(), std::min<size_t>(room, got));
    }
}

} // namespace

bool TWinProcessLauncher::Run(const std::string& commandLine, const std::string& workDir, int showWindow,
                              uint32_t timeoutMs, TEvent* stop, uint32_t& exitCode)
{
    exitCode = 0;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(showWindow);
    TWinHandle process;
    if (!Start(commandLine, workDir, startup, false, process))
        return false;
    if (timeoutMs == 0)
        return true;

    const HANDLE handles[2] = {process.Get(), stop ? stop->NativeHandle() : nullptr};
    const DWORD waited = WaitForMultipleObjects(stop ? 2 : 1, handles, FALSE, timeoutMs);
    if (waited == WAIT_OBJECT_0) {
        DWORD code = 0;
        GetExitCodeProcess(process.Get(), &code);
        exitCode = code;
        return true;
    }
    Abandon(process.Get(), waited == WAIT_OBJECT_0 + 1, exitCode);
    return false;
}

bool TWinProcessLauncher::Capture(const std::string& commandLine, const std::string& workDir, TEvent* stop,
                                  std::string& rawOutput, uint32_t& exitCode)
{
    rawOutput.clear();
    exitCode = 0;
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inheritable, static_cast<DWORD>(kCaptureLimit)))
        return false;
    TWinHandle reader(readEnd), writer(writeEnd);
    // Only the write end goes to the child.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
    startup.wShowWindow = SW_HIDE;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    TWinHandle process;
    if (!Start(commandLine, workDir, startup, true, process))
        return false;
    writer.Close();

    std::vector<char> buffer(static_cast<size_t>(kCaptureLimit));
    const HANDLE handles[2] = {process.Get(), stop ? stop->NativeHandle() : nullptr};
    while (true) {
        Drain(readEnd, buffer, rawOutput);
        const DWORD waited = WaitForMultipleObjects(stop ? 2 : 1, handles, FALSE, kPollMs);
        if (waited == WAIT_TIMEOUT)
            continue;
        if (waited == WAIT_OBJECT_0) {
            Drain(readEnd, buffer, rawOutput);
            DWORD code = 0;
            GetExitCodeProcess(process.Get(), &code);
            exitCode = code;
            return true;
        }
        uint32_t ignored = 0;
        Abandon(process.Get(), true, ignored);
        return false;
    }
}

std::string TWinProcessLauncher::CommandInterpreter()
{
    return CommandInterpreterPath(SystemDir());
}
