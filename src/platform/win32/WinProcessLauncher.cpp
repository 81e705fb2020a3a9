#include "platform/win32/WinProcessLauncher.h"

#include "platform/Event.h"
#include "platform/win32/ProcessWindows.h"
#include "platform/win32/WinFileSystem.h"
#include "platform/win32/WinHandle.h"
#include "platform/win32/WinSystemInfo.h"
#include "platform/win32/WinText.h"

#include <windows.h>

#include <algorithm>
#include <vector>

namespace {

// How long a terminated run gets to go away, so its files are free when we return.
constexpr DWORD kTerminateGraceMs = 5000;
// Idle poll of the pipe while the child runs (anonymous pipes cannot be waited
// on), and of a terminated job until it is empty.
constexpr DWORD kPollMs = 10;

// The job that holds one waited-for run: the started program and everything
// it starts. Ending the job ends the real tool behind a command interpreter,
// which terminating the interpreter alone leaves running. Kill-on-close ends
// the run with this program should the program go first; a run that ended by
// itself leaves what it started alone, as a run without a job would.
class TRunJob {
public:
    TRunJob() = default;
    TRunJob(const TRunJob&) = delete;
    TRunJob& operator=(const TRunJob&) = delete;
    ~TRunJob()
    {
        if (held_ && !terminated_)
            SetKillOnClose(false);
    }

    bool Create()
    {
        job_.Reset(CreateJobObjectW(nullptr, nullptr));
        return job_.Valid() && SetKillOnClose(true);
    }
    // The process, still suspended, joins the job; false when the system
    // refuses (before Windows 8 a process already in a job cannot join another).
    bool Assign(HANDLE process)
    {
        held_ = job_.Valid() && AssignProcessToJobObject(job_.Get(), process);
        return held_;
    }
    bool Held() const { return held_; }
    // Ends every process of the run; true when the system did.
    bool Terminate(UINT exitCode)
    {
        terminated_ = TerminateJobObject(job_.Get(), exitCode) != 0;
        return terminated_;
    }
    // Waits until the job holds no process any more, at most until deadline
    // (GetTickCount); false when processes remain or the job cannot tell.
    bool WaitEmpty(DWORD deadline)
    {
        for (;;) {
            JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
            if (!QueryInformationJobObject(job_.Get(), JobObjectBasicAccountingInformation, &info,
                                           sizeof info, nullptr))
                return false;
            if (info.ActiveProcesses == 0)
                return true;
            if (static_cast<LONG>(GetTickCount() - deadline) >= 0)
                return false;
            Sleep(kPollMs);
        }
    }

private:
    bool SetKillOnClose(bool on)
    {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = on ? JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE : 0;
        return SetInformationJobObject(job_.Get(), JobObjectExtendedLimitInformation, &limits,
                                       sizeof limits) != 0;
    }

    TWinHandle job_;
    bool held_ = false;
    bool terminated_ = false;
};

bool Create(const std::string& commandLine, const std::string& workDir, STARTUPINFOW& startup, bool inherit,
            DWORD flags, TWinHandle& process, TWinHandle& thread)
{
    std::wstring line = Widen(commandLine); // CreateProcessW may write into it
    const std::wstring folder = Widen(workDir);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, inherit, NORMAL_PRIORITY_CLASS | flags,
                        nullptr, folder.empty() ? nullptr : folder.c_str(), &startup, &info))
        return false;
    process.Reset(info.hProcess);
    thread.Reset(info.hThread);
    return true;
}

// Starts the program; with a job, inside it (as far as the system allows).
// flags: further creation flags.
bool Launch(const std::string& commandLine, const std::string& workDir, STARTUPINFOW& startup, bool inherit,
            TWinHandle& process, TRunJob* job, DWORD flags = 0)
{
    TWinHandle thread;
    if (!job)
        return Create(commandLine, workDir, startup, inherit, flags, process, thread);
    // Suspended until it is in the job, so nothing it starts escapes.
    if (!Create(commandLine, workDir, startup, inherit, CREATE_SUSPENDED | flags, process, thread))
        return false;
    if (job->Create() && !job->Assign(process.Get())) {
        // This program runs inside a job of its own (some shells and
        // installers start programs so): a start outside it can join ours.
        // Failing that, the run goes without a job and only its first
        // process can be ended.
        TerminateProcess(process.Get(), 0); // suspended since its start: it never ran
        if (Create(commandLine, workDir, startup, inherit,
                   CREATE_SUSPENDED | CREATE_BREAKAWAY_FROM_JOB | flags, process, thread))
            job->Assign(process.Get());
        else if (!Create(commandLine, workDir, startup, inherit, CREATE_SUSPENDED | flags, process, thread))
            return false;
    }
    ResumeThread(thread.Get());
    return true;
}

// Ends a run that is still going after a time-out or a stop (its whole job
// when it has one) and waits briefly for it to go; sets exitCode and the
// thread's last error to the reason.
void Abandon(HANDLE process, TRunJob& job, bool stopped, uint32_t& exitCode)
{
    const UINT code = stopped ? kRunStopped : kRunTimedOut;
    const bool terminated = job.Held() ? job.Terminate(code) : TerminateProcess(process, code) != 0;
    const DWORD deadline = GetTickCount() + kTerminateGraceMs;
    WaitForSingleObject(process, kTerminateGraceMs);
    if (job.Held())
        job.WaitEmpty(deadline);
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

// A hidden child whose standard output and standard error go into one
// anonymous pipe, inside a job of its own; the handles close with it.
struct TPipedRun {
    bool Start(const std::string& commandLine, const std::string& workDir)
    {
        SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
        HANDLE readEnd = nullptr, writeEnd = nullptr;
        if (!CreatePipe(&readEnd, &writeEnd, &inheritable, static_cast<DWORD>(kCaptureLimit)))
            return false;
        Reader.Reset(readEnd);
        TWinHandle writer(writeEnd);
        // Only the write end goes to the child.
        SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESHOWWINDOW | STARTF_USESTDHANDLES;
        startup.wShowWindow = SW_HIDE;
        startup.hStdOutput = writeEnd;
        startup.hStdError = writeEnd;
        // Our copy of the write end closes on return, so the pipe breaks once
        // the child and what it started are gone.
        return Launch(commandLine, workDir, startup, true, Process, &Job);
    }
    uint32_t ExitCode() const
    {
        DWORD code = 0;
        GetExitCodeProcess(Process.Get(), &code);
        return code;
    }

    TWinHandle Reader;
    TWinHandle Process;
    TRunJob Job;
};

// How long a retitle waits for a window whose thread does not answer.
constexpr UINT kTitleTimeoutMs = 100;

// A program this one watches while it runs, inside its job.
class TWinStartedProgram : public IStartedProgram {
public:
    TProgramWait Wait(std::uint32_t ms, TEvent* stop) override
    {
        const HANDLE handles[2] = {Process.Get(), stop ? stop->NativeHandle() : nullptr};
        const DWORD waited = WaitForMultipleObjects(stop ? 2 : 1, handles, FALSE, ms);
        if (waited == WAIT_OBJECT_0)
            return TProgramWait::Ended;
        return waited == WAIT_OBJECT_0 + 1 ? TProgramWait::Stopped : TProgramWait::Running;
    }

    bool SetWindowTitle(const std::string& title) override
    {
        const auto window = static_cast<HWND>(FindProcessWindow(GetProcessId(Process.Get())));
        if (!window)
            return false;
        const std::wstring text = Widen(title);
        // A hung emulator must not hang the task that watches it.
        DWORD_PTR result = 0;
        return SendMessageTimeoutW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                                   SMTO_ABORTIFHUNG | SMTO_BLOCK, kTitleTimeoutMs, &result) != 0;
    }

    void Terminate() override
    {
        uint32_t ignored = 0;
        Abandon(Process.Get(), Job, true, ignored);
    }

    TWinHandle Process;
    TRunJob Job;
};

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
    // A program started and left (time-out 0) is not ours to end: no job.
    TRunJob job;
    if (!Launch(commandLine, workDir, startup, false, process, timeoutMs == 0 ? nullptr : &job))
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
    Abandon(process.Get(), job, waited == WAIT_OBJECT_0 + 1, exitCode);
    return false;
}

bool TWinProcessLauncher::Capture(const std::string& commandLine, const std::string& workDir, TEvent* stop,
                                  std::string& rawOutput, uint32_t& exitCode)
{
    rawOutput.clear();
    exitCode = 0;
    TPipedRun run;
    if (!run.Start(commandLine, workDir))
        return false;

    std::vector<char> buffer(static_cast<size_t>(kCaptureLimit));
    const HANDLE handles[2] = {run.Process.Get(), stop ? stop->NativeHandle() : nullptr};
    while (true) {
        Drain(run.Reader.Get(), buffer, rawOutput);
        const DWORD waited = WaitForMultipleObjects(stop ? 2 : 1, handles, FALSE, kPollMs);
        if (waited == WAIT_TIMEOUT)
            continue;
        if (waited == WAIT_OBJECT_0) {
            Drain(run.Reader.Get(), buffer, rawOutput);
            exitCode = run.ExitCode();
            return true;
        }
        uint32_t ignored = 0;
        Abandon(run.Process.Get(), run.Job, true, ignored);
        return false;
    }
}

bool TWinProcessLauncher::Stream(const std::string& commandLine, const std::string& workDir,
                                 IOutputSink& sink, uint32_t& exitCode)
{
    exitCode = 0;
    TPipedRun run;
    if (!run.Start(commandLine, workDir))
        return false;

    std::vector<char> buffer(kStreamChunk);
    // Bytes waiting in the pipe; 0 when none, or when the pipe is broken.
    const auto waiting = [&]() -> DWORD {
        DWORD available = 0;
        return PeekNamedPipe(run.Reader.Get(), nullptr, 0, nullptr, &available, nullptr) ? available : 0;
    };
    // Hands one read of at most `most` bytes to the sink; the count read.
    const auto pass = [&](DWORD most) -> DWORD {
        DWORD got = 0;
        const DWORD want = std::min<DWORD>(most, static_cast<DWORD>(buffer.size()));
        if (!ReadFile(run.Reader.Get(), buffer.data(), want, &got, nullptr))
            return 0;
        if (got > 0)
            sink.OnChunk(std::string_view(buffer.data(), got));
        return got;
    };
    while (true) {
        if (sink.AbortRequested()) {
            Abandon(run.Process.Get(), run.Job, true, exitCode);
            return false;
        }
        if (const DWORD available = waiting()) {
            pass(available);
            continue;
        }
        if (WaitForSingleObject(run.Process.Get(), 0) == WAIT_OBJECT_0) {
            // What it wrote just before it ended, and no more: a process it
            // left behind that keeps writing cannot hold the run open.
            for (DWORD left = waiting(); left > 0;) {
                const DWORD got = pass(left);
                if (got == 0)
                    break;
                left -= std::min(got, left);
            }
            exitCode = run.ExitCode();
            return true;
        }
        Sleep(1);
    }
}

std::string TWinProcessLauncher::CommandInterpreter()
{
    return CommandInterpreterPath(SystemDir());
}

std::unique_ptr<IStartedProgram>
TWinProcessLauncher::Start(const std::string& commandLine, const std::string& workDir, std::string& errorText)
{
    errorText.clear();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    auto program = std::make_unique<TWinStartedProgram>();
    // A console program runs without a console window: only its own windows show.
    if (!Launch(commandLine, workDir, startup, false, program->Process, &program->Job, CREATE_NO_WINDOW)) {
        errorText = SystemMessage(GetLastError());
        return nullptr;
    }
    return program;
}
