/*
 * Tests a process runner that starts programs through a fake launcher and file system. It covers
 * which working folder is used, how shell commands are wrapped for the command interpreter, and
 * which stop event each run waits on. A stop event comes from the caller's argument first, else
 * from the innermost stop scope opened on the calling thread, else there is none. A set event
 * keeps a run from starting, or ends a streamed run after the current read. The launcher records
 * every call, so tests can read back the command line, folder, timeout and stop it got.
 */
#include "core/ProcessRunner.h"

#include "core/StopScope.h"
#include "platform/ThreadError.h"
#include "support/FakeFileSystem.h"
#include "support/FakeProcessLauncher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

namespace {

// Keeps what a streamed run hands over; asks for an abort once Abort is set.
struct TRecordingSink : IOutputSink {
    void OnChunk(std::string_view bytes) override
    {
        Chunks.emplace_back(bytes);
        // AfterChunk runs after the chunk is stored, so a stop it triggers is seen only once that
        // read has been recorded.
        if (AfterChunk)
            AfterChunk();
    }
    bool AbortRequested() override { return Abort; }
    std::vector<std::string> Chunks;
    bool Abort = false;
    std::function<void()> AfterChunk;
};

class ProcessRunner : public testing::Test {
protected:
    ProcessRunner()
    {
        files.AddFile("C:\\Tools\\gdisk.exe");
        files.AddFolder("D:\\Work");
    }
    TFakeFileSystem files;
    TFakeProcessLauncher launcher;
    // Declared after the two fakes it refers to, so both are constructed before it.
    TProcessRunner runner{launcher, files};
};

TEST_F(ProcessRunner, WorkingFolderRule)
{
    const struct {
        const char* label;
        const char* commandLine;
        const char* workDir;
        const char* used;
    } cases[] = {
        {"an existing work folder wins", "C:\\Tools\\gdisk.exe", "D:\\Work", "D:\\Work"},
        {"a missing work folder falls back to the program's folder", "C:\\Tools\\gdisk.exe", "D:\\Gone",
         "C:\\Tools"},
        {"a command line with arguments is not a file: caller's folder", "C:\\Tools\\gdisk.exe -l", "", ""},
        {"a quoted program is not a file either", "\"C:\\Tools\\gdisk.exe\"", "D:\\Gone", ""},
    };
    // For each case all three run kinds must pick the same folder. The calls list is cleared per
    // case, so indexes 0, 1 and 2 are the plain, captured and streamed runs.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        launcher.Calls.clear();
        uint32_t exitCode = 99;
        // The fallback to the program's folder needs the whole command line to name an existing
        // file. A line with arguments or quotes does not, so the folder is left empty.
        EXPECT_TRUE(runner.RunProgram(c.commandLine, exitCode, kShowHidden, 1000, c.workDir));
        ASSERT_EQ(launcher.Calls.size(), 1u);
        EXPECT_EQ(launcher.Calls[0].WorkDir, c.used);
        EXPECT_EQ(launcher.Calls[0].CommandLine, c.commandLine);

        std::string output;
        EXPECT_TRUE(runner.RunCapture(c.commandLine, output, c.workDir));
        EXPECT_EQ(launcher.Calls[1].WorkDir, c.used);

        TRecordingSink sink;
        EXPECT_TRUE(runner.RunStream(c.commandLine, sink, exitCode, c.workDir));
        ASSERT_EQ(launcher.Calls.size(), 3u);
        EXPECT_TRUE(launcher.Calls[2].Streamed);
        EXPECT_EQ(launcher.Calls[2].WorkDir, c.used);
    }
}

TEST_F(ProcessRunner, RunProgramOKNeedsExitCodeZero)
{
    launcher.ExitCode = 0;
    // True only when the program starts and exits with 0. A start failure fails even though the
    // exit code is 0.
    EXPECT_TRUE(runner.RunProgramOK("x.exe", kShowNormal, "", 5000));
    launcher.ExitCode = 1;
    EXPECT_FALSE(runner.RunProgramOK("x.exe", kShowNormal, "", 5000));
    launcher.Started = false;
    launcher.ExitCode = 0;
    EXPECT_FALSE(runner.RunProgramOK("x.exe", kShowNormal, "", 5000));
}

TEST_F(ProcessRunner, ShellCommandsGoThroughTheInterpreter)
{
    TEvent stop;
    EXPECT_TRUE(runner.RunShellCommand("del x", kShowHidden, "D:\\Work", 3000, &stop));
    std::string output;
    EXPECT_TRUE(runner.RunShellCapture("ver", output, ""));
    ASSERT_EQ(launcher.Calls.size(), 2u);
    // The command gets outer quotes after /D /S /C and runs through the interpreter in the system
    // folder. Timeout and stop pass through unchanged.
    EXPECT_EQ(launcher.Calls[0].CommandLine, "\"C:\\Windows\\system32\\cmd.exe\" /D /S /C \"del x\"");
    EXPECT_EQ(launcher.Calls[0].TimeoutMs, 3000u);
    EXPECT_EQ(launcher.Calls[0].Stop, &stop);
    EXPECT_EQ(launcher.Calls[1].CommandLine, "\"C:\\Windows\\system32\\cmd.exe\" /D /S /C \"ver\"");
    EXPECT_TRUE(launcher.Calls[1].Captured);
}

TEST_F(ProcessRunner, RunsInsideAStopScopeWaitOnItsEvent)
{
    // Every kind of run, as the adapters start them without a stop argument.
    const auto runAll = [&](TEvent* stop) {
        uint32_t exitCode = 0;
        std::string output;
        runner.RunProgram("a.exe", exitCode, kShowHidden, 1000, "", stop);
        runner.RunProgramOK("b.exe", kShowHidden, "", kWaitInfinite, stop);
        runner.RunShellCommand("c", kShowHidden, "", kWaitInfinite, stop);
        runner.RunCapture("d.exe", output, "", stop);
        runner.RunShellCapture("e", output, exitCode, "", stop);
    };
    const auto stops = [&] {
        std::vector<TEvent*> seen;
        for (const auto& call : launcher.Calls)
            seen.push_back(call.Stop);
        launcher.Calls.clear();
        return seen;
    };
    TEvent task, inner, explicitStop;
    runAll(nullptr);
    // Each recorded call shows the stop the run waited on. With no scope and no argument that is
    // nullptr.
    EXPECT_EQ(stops(), std::vector<TEvent*>(5, nullptr)) << "outside a task";
    {
        const TStopScope scope(task);
        runAll(nullptr);
        EXPECT_EQ(stops(), std::vector<TEvent*>(5, &task));
        runAll(&explicitStop);
        EXPECT_EQ(stops(), std::vector<TEvent*>(5, &explicitStop)) << "the caller's own event wins";
        {
            // A nested scope shadows the outer one until it closes.
            const TStopScope nested(inner);
            runAll(nullptr);
            EXPECT_EQ(stops(), std::vector<TEvent*>(5, &inner));
        }
        runAll(nullptr);
        EXPECT_EQ(stops(), std::vector<TEvent*>(5, &task)) << "the outer scope is back";
    }
    runAll(nullptr);
    EXPECT_EQ(stops(), std::vector<TEvent*>(5, nullptr)) << "after the task";

    // Another thread's runs are not this task's.
    const TStopScope scope(task);
    // A scope belongs to the thread that opened it, so runs on a new thread see no stop even while
    // this scope is open.
    std::thread([&] { runAll(nullptr); }).join();
    EXPECT_EQ(stops(), std::vector<TEvent*>(5, nullptr));
}

TEST_F(ProcessRunner, StoppedTaskStartsNothing)
{
    TEvent task;
    const TStopScope scope(task);
    // The event is set before any run, so every run below must refuse to start.
    task.Set();
    uint32_t exitCode = 0;
    SetThreadLastError(0);
    EXPECT_FALSE(runner.RunProgram("a.exe", exitCode, kShowHidden, 0, ""));
    EXPECT_EQ(exitCode, kRunStopped);
    // The refusal is reported both through the exit code and through the thread's last error.
    // Zeroing the last error first makes the second check meaningful.
    EXPECT_EQ(ThreadLastError(), kRunStopped);
    std::string output = "stale";
    exitCode = 0;
    EXPECT_FALSE(runner.RunShellCapture("tool", output, exitCode, ""));
    // Captured output is cleared rather than left holding the stale text.
    EXPECT_EQ(output, "");
    EXPECT_EQ(exitCode, kRunStopped);
    TRecordingSink sink;
    exitCode = 0;
    EXPECT_FALSE(runner.RunStream("wimlib-imagex.exe", sink, exitCode, ""));
    EXPECT_EQ(exitCode, kRunStopped);
    // Nothing reached the launcher, and checking the event did not reset it.
    EXPECT_TRUE(launcher.Calls.empty());
    EXPECT_TRUE(task.Wait(0)) << "the check leaves the event set";
}

TEST_F(ProcessRunner, StreamPassesEachReadAndTheExitCode)
{
    // The chunks reach the sink exactly as read, partial lines and carriage returns included. The
    // launcher's exit code 11 comes back along with a true result.
    launcher.Chunks = {"\rArchiving file data: 0 MiB of 8 MiB (0%) done", "\rArchiving file data: 8 MiB",
                       " of 8 MiB (100%) done\n"};
    launcher.ExitCode = 11;
    TRecordingSink sink;
    uint32_t exitCode = 0;
    EXPECT_TRUE(runner.RunStream("wimlib-imagex.exe capture", sink, exitCode, ""));
    EXPECT_EQ(sink.Chunks, launcher.Chunks);
    EXPECT_EQ(exitCode, 11u);

    launcher.Started = false;
    // A program that does not start makes the stream run fail.
    EXPECT_FALSE(runner.RunStream("missing.exe", sink, exitCode, ""));
}

TEST_F(ProcessRunner, StreamEndsMidRunOnEveryKindOfStop)
{
    launcher.Chunks = {"first", "second", "third"};
    TEvent task, explicitStop;
    const TStopScope scope(task);
    const struct {
        const char* label;
        TEvent* passed;  // the stop argument
        TEvent* setting; // set after the first read; nullptr: the sink asks
    } cases[] = {
        {"the task's event, without an argument", nullptr, &task},
        {"the caller's own event", &explicitStop, &explicitStop},
        {"the sink asks", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Both events are reset each round, since an event left set by the previous case would
        // stop the run before its first read.
        task.Reset();
        explicitStop.Reset();
        TRecordingSink sink;
        sink.AfterChunk = [&] {
            if (c.setting)
                c.setting->Set();
            else
                sink.Abort = true;
        };
        uint32_t exitCode = 0;
        SetThreadLastError(0);
        EXPECT_FALSE(runner.RunStream("wimlib-imagex.exe", sink, exitCode, "", c.passed));
        EXPECT_EQ(exitCode, kRunStopped);
        EXPECT_EQ(ThreadLastError(), kRunStopped);
        // Each kind of stop ends the run right after the first chunk with false and kRunStopped,
        // so "second" and "third" never reach the sink.
        EXPECT_EQ(sink.Chunks, std::vector<std::string>{"first"});
    }
    // The task's event does not end a run that waits on the caller's own.
    task.Reset();
    explicitStop.Reset();
    TRecordingSink sink;
    sink.AfterChunk = [&] { task.Set(); };
    uint32_t exitCode = 0;
    // With an explicit event passed, setting the task's event mid-run has no effect and all three
    // chunks arrive.
    EXPECT_TRUE(runner.RunStream("wimlib-imagex.exe", sink, exitCode, "", &explicitStop));
    EXPECT_EQ(sink.Chunks.size(), 3u);
}

TEST(StopScope, PauseEndsWithTheStop)
{
    using namespace std::chrono;
    // Runs the pause and returns whether it reported a stop and how many milliseconds it took.
    const auto elapsed = [](auto&& pause) {
        const auto start = steady_clock::now();
        const bool stopped = pause();
        return std::make_pair(stopped, duration_cast<milliseconds>(steady_clock::now() - start).count());
    };
    // Outside a task: a plain pause.
    auto [stopped, ms] = elapsed([] { return PauseUnlessStopped(50); });
    EXPECT_FALSE(stopped);
    EXPECT_GE(ms, 50);
    EXPECT_FALSE(StopRequested());

    TEvent task;
    const TStopScope scope(task);
    // Inside a scope whose event stays unset, the pause still lasts its full time and reports no
    // stop.
    std::tie(stopped, ms) = elapsed([] { return PauseUnlessStopped(50); });
    EXPECT_FALSE(stopped);
    EXPECT_GE(ms, 50);
    std::thread stopper([&] {
        std::this_thread::sleep_for(milliseconds(50));
        task.Set();
    });
    std::tie(stopped, ms) = elapsed([] { return PauseUnlessStopped(20000); });
    stopper.join();
    EXPECT_TRUE(stopped);
    // The other thread sets the event after about 50 ms, which ends a 20 s pause early. The 10 s
    // bound leaves wide room for timing.
    EXPECT_LT(ms, 10000);
    EXPECT_TRUE(StopRequested());
}

TEST_F(ProcessRunner, CaptureStopsAtTheFirstZeroByte)
{
    std::string output = "stale";
    // The 17 bytes hold a zero byte right after "Disk 0\r\n", and everything from that byte on is
    // dropped.
    launcher.RawOutput = std::string("Disk 0\r\n\0garbage", 17);
    EXPECT_TRUE(runner.RunCapture("tool.exe", output, ""));
    EXPECT_EQ(output, "Disk 0\r\n");

    launcher.RawOutput.clear();
    EXPECT_TRUE(runner.RunCapture("tool.exe", output, ""));
    // Empty output replaces what the string held before.
    EXPECT_EQ(output, "");
}

TEST(CommandInterpreter, ShellLineKeepsTheCommandsQuoting)
{
    // Without /S the interpreter would drop the first and the last quote of this line.
    EXPECT_EQ(ShellCommandLine("C:\\W\\cmd.exe", "\"C:\\a b\\t.exe\" /src:\"C:\\x y\""),
              "\"C:\\W\\cmd.exe\" /D /S /C \"\"C:\\a b\\t.exe\" /src:\"C:\\x y\"\"");
}

} // namespace
