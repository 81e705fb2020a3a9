// Streaming runs through real pipes, with wimlib-imagex's stand-in as the child.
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

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

using TClock = std::chrono::steady_clock;

// Milliseconds from one time point to another, truncated.
long long MsBetween(TClock::time_point from, TClock::time_point to)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

// One argument as the C runtime splits it back: quoted, a quote escaped, the
// backslashes before a quote (or before the closing one) doubled.
std::string WindowsQuoted(const std::string& argument)
{
    // Backslashes are counted and held back until the next character decides how many to write.
    // For example, the input a, two backslashes, a quote, b gives a, five backslashes, the quote
    // and b inside the outer quotes, and an empty argument gives two quotes.
    std::string out = "\"";
    size_t slashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++slashes;
            continue;
        }
        // Before a quote, the run of backslashes is doubled plus one more to escape the quote
        // itself; before any other character it is copied unchanged.
        out.append(c == '"' ? slashes * 2 + 1 : slashes, '\\');
        slashes = 0;
        out += c;
    }
    out.append(slashes * 2, '\\');
    return out + "\"";
}

// Keeps each read and when it came; aborts once AbortWhen says so of the output so far.
struct TTimedSink : IOutputSink {
    // Each chunk is stored as its own string together with its arrival time.
    void OnChunk(std::string_view bytes) override
    {
        Chunks.emplace_back(bytes);
        Times.push_back(TClock::now());
        // AfterChunk sees the whole output so far, including this chunk.
        if (AfterChunk)
            AfterChunk(All());
    }
    // AbortWhen is asked until it first holds; from then on Aborting stays true, and AbortedAt
    // keeps that first moment.
    bool AbortRequested() override
    {
        if (!Aborting && AbortWhen && AbortWhen(All())) {
            Aborting = true;
            AbortedAt = TClock::now();
        }
        return Aborting;
    }
    // Rebuilt from Chunks on every call.
    std::string All() const
    {
        std::string all;
        for (const auto& chunk : Chunks)
            all += chunk;
        return all;
    }

    std::vector<std::string> Chunks;
    std::vector<TClock::time_point> Times;
    std::function<bool(const std::string&)> AbortWhen;
    std::function<void(const std::string&)> AfterChunk;
    bool Aborting = false;
    TClock::time_point AbortedAt;
};

// The stand-in copied into a folder of its own (a space and Chinese in its
// name), where its control, argument and process id files live.
class StreamingRun : public testing::Test {
protected:
    // The folder name contains a space and Chinese characters, so the run has to handle quoting
    // and wide paths; the tool is copied in from beside the test executable.
    StreamingRun()
    {
        std::filesystem::create_directories(std::filesystem::path(TTempFolder::ToU8(temp.Path("工具 箱"))));
        tool = temp.Path("工具 箱/wimlib-imagex.exe");
        CopyFileW(Widen(ExeDir() + "\\standins\\wimlib-imagex.exe").c_str(), Widen(tool).c_str(), FALSE);
    }

    // Writes the control file next to the tool's copy; the tests give it lines that start with
    // say, hang or fail.
    void Script(const std::string& control) { temp.Write("工具 箱/wimlib-imagex.control", control); }

    std::string Line(const std::vector<std::string>& arguments) const
    {
        // The tool's path holds no quote, so plain quotes are enough; each argument goes through
        // WindowsQuoted.
        std::string line = "\"" + tool + "\"";
        for (const auto& argument : arguments)
            line += " " + WindowsQuoted(argument);
        return line;
    }

    // One argument per line, as the tool logged them in its .args file.
    std::vector<std::string> LoggedArguments() const
    {
        std::ifstream in(std::filesystem::path(TTempFolder::ToU8(temp.Path("工具 箱/wimlib-imagex.args"))),
                         std::ios::binary);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    // 0 when the file is missing or holds no number.
    DWORD LoggedPid() const
    {
        std::ifstream in(std::filesystem::path(TTempFolder::ToU8(temp.Path("工具 箱/wimlib-imagex.pid"))));
        DWORD pid = 0;
        in >> pid;
        return pid;
    }

    // Declared first so the folder exists before the constructor body uses it; launcher and files
    // come before runner, which is built from them.
    TTempFolder temp;
    std::string tool;
    TWinProcessLauncher launcher;
    TWinFileSystem files;
    TProcessRunner runner{launcher, files};
};

TEST_F(StreamingRun, ArgumentsReachTheToolExactly)
{
    // Each argument tests one quoting rule; the tool's log must give back exactly this list,
    // including the empty argument.
    const std::vector<std::string> arguments = {
        "capture",
        "C:\\源 文件夹\\", // a trailing backslash before the closing quote
        "D:\\备份\\system.wim",
        "名称 \"引号\" & more", // quotes inside
        "a\\\\\"b",             // backslashes before a quote
        "",                     // an empty argument
        "\\\\server\\share\\",  // leading and trailing backslashes
        "--compress=XPRESS",
    };
    uint32_t exitCode = 99;
    TTimedSink sink;
    // Calls the launcher directly with an empty work folder, bypassing the runner.
    EXPECT_TRUE(launcher.Stream(Line(arguments), "", sink, exitCode));
    EXPECT_EQ(exitCode, 0u);
    EXPECT_EQ(LoggedArguments(), arguments);
}

TEST_F(StreamingRun, OutputArrivesInPiecesWhileTheChildRuns)
{
    uint32_t exitCode = 99;
    TTimedSink sink;
    EXPECT_TRUE(
        launcher.Stream(Line({"capture", "C:\\src", "D:\\a.wim", "--compress=XPRESS"}), "", sink, exitCode));
    const auto ended = TClock::now();
    EXPECT_EQ(exitCode, 0u);
    // Every byte, in order, as the tool wrote it: redraws after a bare CR, the
    // last progress line closed by a line end.
    EXPECT_EQ(sink.All(), "Scanning \"C:\\src\"\r\n"
                          "\r2048 MiB scanned (1024 files, 64 directories)    \r\n"
                          "Using XPRESS compression with 2 threads\r\n"
                          "\rArchiving file data: 0 MiB of 2048 MiB (0%) done"
                          "\rArchiving file data: 512 MiB of 2048 MiB (25%) done"
                          "\rArchiving file data: 1024 MiB of 2048 MiB (50%) done"
                          "\rArchiving file data: 1536 MiB of 2048 MiB (75%) done"
                          "\rArchiving file data: 2048 MiB of 2048 MiB (100%) done\r\n");
    // At least three reads, so the output did not arrive in one piece at the end.
    ASSERT_GE(sink.Chunks.size(), 3u);
    // The first pieces came while the child still wrote (it pauses between writes).
    EXPECT_GT(MsBetween(sink.Times.front(), ended), 100);

    // A child that writes more than one read holds: reads of at most kStreamChunk, nothing lost.
    TTimedSink big;
    // 100000 bytes plus "!end" make 100004; no read may exceed kStreamChunk, and at least 13 reads
    // are expected.
    EXPECT_TRUE(
        launcher.Stream("\"" + ExeDir() + "\\veltra_PrintChild.exe\" 100000 !end", "", big, exitCode));
    const std::string all = big.All();
    ASSERT_EQ(all.size(), 100004u);
    EXPECT_EQ(all.substr(100000), "!end");
    EXPECT_GE(big.Chunks.size(), 13u);
    for (const auto& chunk : big.Chunks)
        EXPECT_LE(chunk.size(), kStreamChunk);
}

TEST_F(StreamingRun, ChineseArrivesInCodePage936Unchanged)
{
    // The tool prints this text, and the bytes that arrive must be its code page 936 form,
    // unchanged.
    Script("say 正在扫描“系统备份”镜像\n");
    uint32_t exitCode = 99;
    TTimedSink sink;
    EXPECT_TRUE(launcher.Stream(Line({"capture", "C:\\src", "D:\\a.wim"}), "", sink, exitCode));
    const std::string gbk = "\xD5\xFD\xD4\xDA\xC9\xA8\xC3\xE8\xA1\xB0\xCF\xB5\xCD\xB3\xB1\xB8\xB7\xDD\xA1\xB1"
                            "\xBE\xB5\xCF\xF1\r\n";
    // Only the prefix is compared, because the tool may print more afterwards.
    EXPECT_EQ(sink.All().substr(0, gbk.size()), gbk);
}

TEST_F(StreamingRun, AbortEndsTheChildPromptly)
{
    // hang keeps the tool running after its progress, so only the abort can end it.
    Script("hang\n");
    const auto sawProgress = [](const std::string& all) {
        return all.find("(25%) done") != std::string::npos;
    };
    // In the first pass the sink asks to abort through AbortRequested; in the second, the task's
    // stop event, reached only through the scope, ends a runner.RunStream.
    for (const bool byStopEvent : {false, true}) {
        SCOPED_TRACE(byStopEvent ? "the task's stop event" : "the sink asks");
        TTimedSink sink;
        TEvent task;
        uint32_t exitCode = 0;
        SetLastError(0);
        bool ended = true;
        TClock::time_point stoppedAt;
        if (byStopEvent) {
            const TStopScope scope(task);
            sink.AfterChunk = [&](const std::string& all) {
                // task.Wait(0) is true once the event is set, so only the first matching chunk
                // sets the event and records stoppedAt.
                if (sawProgress(all) && !task.Wait(0)) {
                    stoppedAt = TClock::now();
                    task.Set();
                }
            };
            ended = runner.RunStream(Line({"capture", "C:\\src", "D:\\a.wim"}), sink, exitCode, "");
        } else {
            sink.AbortWhen = sawProgress;
            ended = launcher.Stream(Line({"capture", "C:\\src", "D:\\a.wim"}), "", sink, exitCode);
            // The moment the sink first asked to abort.
            stoppedAt = sink.AbortedAt;
        }
        const auto returned = TClock::now();
        EXPECT_FALSE(ended);
        // Both ways end the same: false, with kRunStopped in the exit code and as the last error.
        EXPECT_EQ(exitCode, kRunStopped);
        EXPECT_EQ(GetLastError(), kRunStopped);
        ASSERT_TRUE(sawProgress(sink.All())) << "the tool was ended before it printed";
        // The call must return within 3000 ms of the stop.
        EXPECT_LT(MsBetween(stoppedAt, returned), 3000);
        // The tool logs its own id, so the test can check that it is gone and end it if it is not.
        const DWORD pid = LoggedPid();
        ASSERT_NE(pid, 0u);
        const TWinHandle process(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid));
        if (process.Valid()) {
            const bool running = WaitForSingleObject(process.Get(), 0) == WAIT_TIMEOUT;
            if (running)
                TerminateProcess(process.Get(), 1); // leave nothing behind
            EXPECT_FALSE(running) << "the tool outlived the abort";
        }
    }
}

TEST_F(StreamingRun, ExitCodesAndTheLastLinePassThrough)
{
    // An empty control gives a normal run; a fail line sets the exit code and a message, which the
    // tool prints as the last line after seven spaces.
    const struct {
        const char* control;
        const char* command;
        uint32_t code;
        const char* lastLine;
    } cases[] = {
        {"", "optimize", 0, "Space saved: 0 KiB"},
        {"fail 11 Tried to add an image with a name that is already in use.\n", "append", 11,
         "       Tried to add an image with a name that is already in use."},
        {"fail 255 x\n", "delete", 255, "       x"},
        {"fail 70000 y\n", "capture", 70000, "       y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        Script(c.control);
        TTimedSink sink;
        uint32_t exitCode = 99;
        EXPECT_TRUE(runner.RunStream(Line({c.command, "D:\\a.wim", "C:\\src"}), sink, exitCode, ""));
        EXPECT_EQ(exitCode, c.code);
        std::string all = sink.All();
        ASSERT_GE(all.size(), 2u);
        // The output must end with CR LF, which is cut off; the text after the last LF is then the
        // last line. If there is no LF, find_last_of gives npos, and npos + 1 wraps to 0, which
        // selects the whole string.
        EXPECT_EQ(all.substr(all.size() - 2), "\r\n");
        all.resize(all.size() - 2);
        EXPECT_EQ(all.substr(all.find_last_of('\n') + 1), c.lastLine);
    }
    TTimedSink sink;
    uint32_t exitCode = 0;
    // A missing program makes Stream fail before any output reaches the sink.
    EXPECT_FALSE(launcher.Stream("\"" + temp.Path("missing.exe") + "\"", "", sink, exitCode));
    EXPECT_TRUE(sink.Chunks.empty());
}

} // namespace
