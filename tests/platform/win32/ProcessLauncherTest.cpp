/*
 * Runs small helper programs from the test executable's folder through TProcessRunner, which is
 * built over the real Windows launcher and file system. The tests check time-outs, exit codes,
 * stop events, output capture, working folders and shell commands. Child and Quoted build the
 * command lines, MsSince times each call, and SameFolder compares the folders the helpers print.
 * HangChild writes its process id to a file, and WrittenPid polls that file so a test can find a
 * process started behind cmd.exe. StillRunning then reports whether that process survived, and
 * ends it if it did.
 */
#include "core/ProcessRunner.h"
#include "core/StopScope.h"
#include "platform/Event.h"
#include "platform/win32/WinFileSystem.h"
#include "platform/win32/WinHandle.h"
#include "platform/win32/WinProcessLauncher.h"
#include "platform/win32/WinText.h"
#include "support/TempFolder.h"
#include "support/win32/ExeFolder.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using TClock = std::chrono::steady_clock;

// Builds the helper's full path: for example, Child("SleepChild") gives the test folder followed
// by \veltra_SleepChild.exe.
std::string Child(const char* name)
{
    return ExeDir() + "\\veltra_" + name + ".exe";
}
// Wraps the path in double quotes so a folder with spaces stays one argument; quotes inside the
// text are not escaped.
std::string Quoted(const std::string& path)
{
    return "\"" + path + "\"";
}

// Whole milliseconds on the steady clock since start, truncated toward zero.
long long MsSince(TClock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(TClock::now() - start).count();
}

// Folder names compare without case and without a trailing delimiter.
bool SameFolder(const std::string& a, const std::string& b)
{
    // Strips trailing backslashes and line ends, because a helper prints its folder followed by a
    // line break; for example, "C:\T\" followed by CR LF becomes "C:\T" before widening.
    const auto clean = [](std::string s) {
        while (!s.empty() && (s.back() == '\\' || s.back() == '\n' || s.back() == '\r'))
            s.pop_back();
        return Widen(s);
    };
    // A length of -1 treats both strings as null terminated, and NORM_IGNORECASE with the
    // invariant locale lets "c:\t" match "C:\T".
    return CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, clean(a).c_str(), -1, clean(b).c_str(), -1) ==
           CSTR_EQUAL;
}

// The process id that HangChild wrote to file, waiting up to timeoutMs for
// it; 0 when there is none.
DWORD WrittenPid(const std::string& file, int timeoutMs)
{
    // The deadline is fixed once; with a timeoutMs of 0 the file is read a single time.
    const auto end = TClock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // The file is reopened on every pass, so a write that lands after an earlier attempt is
        // still seen; a missing or empty file leaves pid at 0.
        std::ifstream in(std::filesystem::u8path(file));
        DWORD pid = 0;
        // Only a parsed number ends the wait, so a file that exists but is not yet filled counts
        // as not written.
        if (in >> pid)
            return pid;
        if (TClock::now() >= end)
            return 0;
        // Polls every 20 ms, so a 20000 ms wait makes about a thousand attempts.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The process is still running; a survivor is ended so that a failing test
// leaves nothing behind.
bool StillRunning(DWORD pid)
{
    // SYNCHRONIZE allows the zero wait below and PROCESS_TERMINATE allows the clean-up; a process
    // that cannot be opened counts as not running.
    const TWinHandle process(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid));
    if (!process.Valid())
        return false;
    // A zero-length wait returns WAIT_TIMEOUT only while the process object is not yet signalled,
    // which means while the process still runs.
    const bool running = WaitForSingleObject(process.Get(), 0) == WAIT_TIMEOUT;
    if (running)
        TerminateProcess(process.Get(), 1);
    return running;
}

// Each test gets a fresh runner built from the two members above it; members initialize in
// declaration order, so launcher and files must stay declared before runner.
class WinProcessRunner : public testing::Test {
protected:
    TWinProcessLauncher launcher;
    TWinFileSystem files;
    TProcessRunner runner{launcher, files};
};

TEST_F(WinProcessRunner, TimeoutZeroReturnsAtOnce)
{
    uint32_t exitCode = 99;
    const auto start = TClock::now();
    // With a time-out of 0, the call reports success and exit code 0 while the child still sleeps
    // for 3000, so it must return in well under 2000 ms.
    EXPECT_TRUE(runner.RunProgram(Quoted(Child("SleepChild")) + " 3000", exitCode, kShowHidden, 0, ""));
    EXPECT_EQ(exitCode, 0u);
    EXPECT_LT(MsSince(start), 2000);
}

TEST_F(WinProcessRunner, ChildOutlivingItsTimeoutIsEndedWith258)
{
    uint32_t exitCode = 0;
    const auto start = TClock::now();
    // Cleared first so that a 258 read afterwards can only come from this run.
    SetLastError(0);
    // A 300 ms time-out against a sleep of 20000: the call fails, and both the last error and the
    // exit code carry 258, the value of WAIT_TIMEOUT.
    EXPECT_FALSE(runner.RunProgram(Quoted(Child("SleepChild")) + " 20000", exitCode, kShowHidden, 300, ""));
    EXPECT_EQ(GetLastError(), 258u);
    EXPECT_EQ(exitCode, 258u);
    EXPECT_LT(MsSince(start), 10000);
}

TEST_F(WinProcessRunner, ExitCodesPassThrough)
{
    // 255 is the largest one-byte code, and 70000 needs more than 16 bits, so the codes must pass
    // through at full width.
    for (uint32_t code : {0u, 1u, 3u, 255u, 70000u}) {
        SCOPED_TRACE(code);
        uint32_t exitCode = 12345;
        EXPECT_TRUE(runner.RunProgram(Quoted(Child("ExitChild")) + " " + std::to_string(code), exitCode,
                                      kShowHidden, kWaitInfinite, ""));
        EXPECT_EQ(exitCode, code);
        // RunProgramOK takes the work folder before the time-out, and it is true only when the
        // exit code is 0.
        EXPECT_EQ(runner.RunProgramOK(Quoted(Child("ExitChild")) + " " + std::to_string(code), kShowHidden,
                                      "", 10000),
                  code == 0);
        std::string output;
        exitCode = 12345;
        EXPECT_TRUE(
            runner.RunCapture(Quoted(Child("ExitChild")) + " " + std::to_string(code), output, exitCode, ""));
        EXPECT_EQ(exitCode, code);
    }
    uint32_t exitCode = 0;
    // A program that cannot be started fails the call instead of yielding an exit code.
    EXPECT_FALSE(runner.RunProgram(Quoted(ExeDir() + "\\missing.exe"), exitCode, kShowHidden, 1000, ""));
}

TEST_F(WinProcessRunner, StopEventEndsALongWait)
{
    TEvent stop;
    // Sets the event 300 ms in, while the first run waits with no time-out.
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop.Set();
    });
    const auto start = TClock::now();
    uint32_t exitCode = 0;
    EXPECT_FALSE(runner.RunProgram(Quoted(Child("SleepChild")) + " 30000", exitCode, kShowHidden,
                                   kWaitInfinite, "", &stop));
    // A stop ends the call with false and puts kRunStopped in the exit code.
    EXPECT_EQ(exitCode, kRunStopped);
    EXPECT_LT(MsSince(start), 10000);

    std::string output;
    const auto captureStart = TClock::now();
    // This run starts after the event was set, so it can only end early if the event stays
    // signalled after the first run saw it.
    EXPECT_FALSE(runner.RunCapture(Quoted(Child("SleepChild")) + " 30000", output, "", &stop));
    EXPECT_LT(MsSince(captureStart), 10000);
    stopper.join();
}

// HangChild is started through the shell, so ending cmd.exe alone would leave HangChild running;
// the test checks both the plain and the capturing shell run.
TEST_F(WinProcessRunner, StopEndsTheToolBehindTheInterpreter)
{
    TTempFolder temp;
    for (const bool capture : {false, true}) {
        SCOPED_TRACE(capture ? "capture" : "command");
        // Each pass has its own pid file, so the second pass cannot read the first pass's id.
        const std::string pidFile = temp.Path(capture ? "capture.pid" : "command.pid");
        const std::string command = Quoted(Child("HangChild")) + " " + Quoted(pidFile);
        TEvent stop;
        std::atomic<DWORD> pid{0};
        std::atomic<TClock::time_point> stopped{};
        // Stopped from another thread once the tool behind cmd.exe runs.
        std::thread stopper([&] {
            // If no id appears within 20000 ms, pid stays 0 but the stop is still set, so the run
            // ends and the assertion below reports the problem.
            pid = WrittenPid(pidFile, 20000);
            stopped = TClock::now();
            stop.Set();
        });
        bool ran = true;
        {
            // As inside a task: the runs wait on the scope's event.
            const TStopScope scope(stop);
            std::string output;
            // Neither call is given an event; only the scope above ties them to stop.
            ran = capture ? runner.RunShellCapture(command, output, "")
                          : runner.RunShellCommand(command, kShowHidden, "", kWaitInfinite);
        }
        const auto returned = TClock::now();
        stopper.join();
        EXPECT_FALSE(ran);
        ASSERT_NE(pid.load(), 0u) << "the tool never started";
        // The run must return within 8000 ms of the stop being set.
        EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(returned - stopped.load()).count(),
                  8000);
        // StillRunning also ends a survivor, so a failure here leaves no process behind.
        EXPECT_FALSE(StillRunning(pid)) << "the tool outlived the stop";
    }
}

TEST_F(WinProcessRunner, TimeOutEndsTheToolBehindTheInterpreter)
{
    TTempFolder temp;
    const std::string pidFile = temp.Path("timeout.pid");
    const auto start = TClock::now();
    SetLastError(0);
    // A 4000 ms time-out on a shell run must fail it with kRunTimedOut as the last error, and the
    // whole call may take at most 8000 ms beyond that.
    EXPECT_FALSE(
        runner.RunShellCommand(Quoted(Child("HangChild")) + " " + Quoted(pidFile), kShowHidden, "", 4000));
    EXPECT_EQ(GetLastError(), kRunTimedOut);
    EXPECT_LT(MsSince(start), 4000 + 8000);
    // The run is over, so the file is read once with no wait; a result of 0 means HangChild had
    // not written its id before the time-out.
    const DWORD pid = WrittenPid(pidFile, 0);
    ASSERT_NE(pid, 0u) << "the tool had not started within the time-out";
    EXPECT_FALSE(StillRunning(pid)) << "the tool outlived the time-out";
}

TEST_F(WinProcessRunner, RunThatEndsByItselfLeavesWhatItStartedRunning)
{
    // A tool may leave a helper behind on purpose; only a stop or a time-out ends the whole run.
    TTempFolder temp;
    const std::string pidFile = temp.Path("left.pid");
    // start with /b launches HangChild without waiting for it, so cmd.exe exits on its own and the
    // run succeeds.
    EXPECT_TRUE(runner.RunShellCommand("start \"\" /b " + Quoted(Child("HangChild")) + " " + Quoted(pidFile),
                                       kShowHidden, "", 20000));
    // The detached helper may write its id after the run has already returned, which is why the
    // test waits here.
    const DWORD pid = WrittenPid(pidFile, 20000);
    ASSERT_NE(pid, 0u);
    // StillRunning also ends the helper after the check.
    EXPECT_TRUE(StillRunning(pid)) << "ended with the run that started it";
}

TEST_F(WinProcessRunner, CaptureOfASilentChildIsEmpty)
{
    // Seeded with text so the empty result proves the capture replaces the string rather than
    // appending to it.
    std::string output = "stale";
    EXPECT_TRUE(runner.RunCapture(Quoted(Child("PrintChild")) + " 0", output, ""));
    EXPECT_EQ(output, "");
}

TEST_F(WinProcessRunner, CaptureKeepsStdoutAndStderr)
{
    std::string output;
    EXPECT_TRUE(runner.RunCapture(Quoted(Child("PrintChild")) + " 5 !err", output, ""));
    // Output from the child's standard output and standard error both ends up in the one string,
    // as the expected text checks.
    EXPECT_EQ(output, "abcde!err");
}

TEST_F(WinProcessRunner, ChattyChildDoesNotHangAndGivesTheFirst65535Bytes)
{
    std::string output;
    const auto start = TClock::now();
    // The helper writes 1048576 bytes, far more than is kept; the call must still finish within 30
    // s, so the child is not left blocked on a full pipe, and only the first 65535 bytes remain.
    EXPECT_TRUE(runner.RunCapture(Quoted(Child("PrintChild")) + " 1048576", output, ""));
    EXPECT_LT(MsSince(start), 30000);
    ASSERT_EQ(output.size(), 65535u);
    // The expected letters follow the repeated chunk: index 25 gives 'z', 26 wraps back to 'a',
    // and for 65534 the steps are 65534 % 4096 = 4094 and 4094 % 26 = 12, which gives 'm'.
    for (size_t i : {size_t{0}, size_t{25}, size_t{26}, size_t{65534}})
        EXPECT_EQ(output[i], static_cast<char>('a' + i % 4096 % 26)); // the child repeats a 4 KiB chunk
}

TEST_F(WinProcessRunner, WorkingFolderRule)
{
    TTempFolder temp;
    const std::string work = temp.Path();
    // The copy lives in its own sub folder, so the program's folder differs from both the work
    // folder and the caller's folder.
    CreateDirectoryW(Widen(temp.Path("sub")).c_str(), nullptr);
    const std::string cwdChild = Child("CwdChild");
    const std::string copy = temp.Path("sub") + "\\cwd.exe";
    // FALSE lets the copy overwrite an existing file.
    ASSERT_TRUE(CopyFileW(Widen(cwdChild).c_str(), Widen(copy).c_str(), FALSE));

    std::string output;
    // An existing work folder is used.
    EXPECT_TRUE(runner.RunCapture(copy, output, work));
    EXPECT_TRUE(SameFolder(output, work)) << output;
    // A missing work folder: the program's own folder, when the command line is just the file.
    EXPECT_TRUE(runner.RunCapture(copy, output, work + "\\gone"));
    EXPECT_TRUE(SameFolder(output, temp.Path("sub"))) << output;
    // With arguments the command line is no file: the caller's folder.
    wchar_t here[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, here);
    // An empty work folder is passed here; the caller's folder, read just above, is what the
    // helper must print.
    EXPECT_TRUE(runner.RunCapture(Quoted(copy) + " x", output, ""));
    EXPECT_TRUE(SameFolder(output, Narrow(here))) << output;

    // A streamed run starts in the same folder.
    struct TKeep : IOutputSink {
        // Collects every chunk and never asks to stop, so the run goes to its end.
        void OnChunk(std::string_view bytes) override { All += bytes; }
        bool AbortRequested() override { return false; }
        std::string All;
    } sink;
    uint32_t exitCode = 0;
    // A bare file name with a missing work folder falls back to the program's own folder, as with
    // RunCapture above.
    EXPECT_TRUE(runner.RunStream(copy, sink, exitCode, work + "\\gone"));
    EXPECT_TRUE(SameFolder(sink.All, temp.Path("sub"))) << sink.All;
}

TEST_F(WinProcessRunner, ShellCommandRunsThroughTheInterpreter)
{
    std::string output;
    EXPECT_TRUE(runner.RunShellCapture("echo hello", output, ""));
    // Only the first five characters are compared, because echo also prints a line end.
    EXPECT_EQ(output.substr(0, 5), "hello");
    EXPECT_TRUE(runner.RunShellCommand("exit 0", kShowHidden, "", 20000));
    // An exit code of 4 from the shell makes the call false; only 0 counts as success.
    EXPECT_FALSE(runner.RunShellCommand("exit 4", kShowHidden, "", 20000));
}

TEST_F(WinProcessRunner, ShellIgnoresComspecAndKeepsQuotedArguments)
{
    // Whoever sets COMSPEC must not choose what this program runs.
    wchar_t saved[MAX_PATH] = {};
    GetEnvironmentVariableW(L"COMSPEC", saved, MAX_PATH);
    SetEnvironmentVariableW(L"COMSPEC", L"C:\\nowhere\\not-a-shell.exe");
    std::string output;
    const bool ran = runner.RunShellCapture("echo \"a b\" \"c\"", output, "");
    // The earlier value is restored right after the run, before any check can fail.
    SetEnvironmentVariableW(L"COMSPEC", saved);
    EXPECT_TRUE(ran);
    // The quotes reach echo exactly as typed, followed by CR LF.
    EXPECT_EQ(output, "\"a b\" \"c\"\r\n");
}

} // namespace
