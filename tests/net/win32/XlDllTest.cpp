// xldl.dll as the program uses it: loaded by full path from beside the
// executable, its entry points fetched by name, against a file server on 127.0.0.1.

#include "net/xldl/XlApi.h"
#include "platform/win32/DynamicLibrary.h"
#include "platform/win32/ModulePath.h"

#include "base/PathText.h"
#include "support/HttpFileHandler.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

// Fills size bytes from a 32-bit state that takes three shift-xor steps per byte, keeping its low
// byte each time. The same size and seed always give the same data, so downloads can be compared
// byte for byte, and a different seed gives a different body.
std::string Bytes(size_t size, uint32_t seed = 2463534242u)
{
    std::string data(size, '\0');
    for (auto& c : data) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        c = static_cast<char>(seed);
    }
    return data;
}

// Holds the loaded library and one pointer per entry point; the pointers stay null until Load
// fetches them.
struct TXlLibrary {
    TDynamicLibrary Dll;
    XlInitFn Init = nullptr;
    XlUnInitFn UnInit = nullptr;
    XlCreateTaskFn CreateTask = nullptr;
    XlCreateTaskByUrlFn CreateTaskByUrl = nullptr;
    XlQueryTaskInfoExFn QueryTaskInfoEx = nullptr;
    XlStartTaskFn StartTask = nullptr;
    XlStopTaskFn StopTask = nullptr;
    XlForceStopTaskFn ForceStopTask = nullptr;
    XlDeleteTaskFn DeleteTask = nullptr;
    XlDelTempFileFn DelTempFile = nullptr;

    // Loads the library by full path from the executable's folder, not by search, and fetches each
    // entry point by its exported name. It answers false if the file does not load or any one name
    // is missing.
    bool Load()
    {
        if (!Dll.Load(ExtractFilePath(ExecutablePath()) + "xldl.dll"))
            return false;
        Init = Dll.Function<XlInitFn>("XL_Init");
        UnInit = Dll.Function<XlUnInitFn>("XL_UnInit");
        CreateTask = Dll.Function<XlCreateTaskFn>("XL_CreateTask");
        CreateTaskByUrl = Dll.Function<XlCreateTaskByUrlFn>("XL_CreateTaskByURL");
        QueryTaskInfoEx = Dll.Function<XlQueryTaskInfoExFn>("XL_QueryTaskInfoEx");
        StartTask = Dll.Function<XlStartTaskFn>("XL_StartTask");
        StopTask = Dll.Function<XlStopTaskFn>("XL_StopTask");
        ForceStopTask = Dll.Function<XlForceStopTaskFn>("XL_ForceStopTask");
        DeleteTask = Dll.Function<XlDeleteTaskFn>("XL_DeleteTask");
        DelTempFile = Dll.Function<XlDelTempFileFn>("XL_DelTempFile");
        return Init && UnInit && CreateTask && CreateTaskByUrl && QueryTaskInfoEx && StartTask && StopTask &&
               ForceStopTask && DeleteTask && DelTempFile;
    }
};

// Shared by the whole suite: the library is loaded and XL_Init called once before the first test,
// and XL_UnInit called once after the last.
TXlLibrary* library = nullptr;

class XlDllTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        library = new TXlLibrary;
        // LastError is printed so that a failed load shows its cause.
        ASSERT_TRUE(library->Load()) << library->Dll.LastError;
        ASSERT_EQ(library->Init(), 1);
    }
    static void TearDownTestSuite()
    {
        EXPECT_EQ(library->UnInit(), 1);
        delete library;
        library = nullptr;
    }

    // Each fixture refers to the shared library, so SetUpTestSuite must already have set it.
    TXlLibrary& xl = *library;

    // Builds the record CreateTask takes. Each fixed-size text field gets strncpy limited to one
    // less than its size, so text that is too long is cut and the zeroed last byte stays a
    // terminator. The save folder is given with a trailing backslash.
    XlTaskParameters Parameters(const std::string& path, bool resume, const std::string& name = "file.bin")
    {
        XlTaskParameters parameters{};
        std::strncpy(parameters.Url, server.Url(path).c_str(), sizeof parameters.Url - 1);
        std::strncpy(parameters.FileName, name.c_str(), sizeof parameters.FileName - 1);
        std::strncpy(parameters.SaveFolder, (folder.Path() + "\\").c_str(), sizeof parameters.SaveFolder - 1);
        parameters.Resume = resume ? 1 : 0;
        return parameters;
    }

    // Creates and starts a task and records a failure if the handle is not positive or the start
    // does not answer 1. The handle is returned either way so the test can go on.
    XL_HANDLE Start(const std::string& path, bool resume = false, const std::string& name = "file.bin")
    {
        const XlTaskParameters parameters = Parameters(path, resume, name);
        const XL_HANDLE task = xl.CreateTask(&parameters);
        EXPECT_GT(task, 0);
        EXPECT_EQ(xl.StartTask(task), 1);
        return task;
    }

    // Takes a snapshot of the task; a query that does not answer 1 is recorded as a failure, and
    // the zeroed record is returned.
    XlTaskInfo Info(XL_HANDLE task)
    {
        XlTaskInfo info{};
        EXPECT_EQ(xl.QueryTaskInfoEx(task, &info), 1);
        return info;
    }

    // Polls until the task is in state, or fails after the time given.
    XlTaskInfo WaitFor(XL_HANDLE task, int32_t state, std::chrono::seconds limit = 20s)
    {
        // Checks at once, then every 5 ms. When the limit passes, the last snapshot is returned
        // with the failure recorded, so the caller still sees how far the task got.
        const auto end = TClock::now() + limit;
        XlTaskInfo info = Info(task);
        while (info.State != state && TClock::now() < end) {
            std::this_thread::sleep_for(5ms);
            info = Info(task);
        }
        EXPECT_EQ(info.State, state);
        return info;
    }

    // Reads the whole saved file as binary; a missing file gives an empty string. The path goes
    // through TTempFolder::ToU8 because names such as the one in the first test are not ASCII.
    std::string Content(const std::string& name) const
    {
        std::ifstream file(std::filesystem::path(TTempFolder::ToU8(folder.Path(name))), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }
    bool Exists(const std::string& name) const
    {
        return std::filesystem::exists(std::filesystem::path(TTempFolder::ToU8(folder.Path(name))));
    }

    // Declared before the server so that folder and files are built before it and outlive it; the
    // server's handler answers every request from files.
    TTempFolder folder;
    THttpFileHandler files;
    TLoopbackHttpServer server{[this](const TServedRequest& request) { return files.Serve(request); }};
};

TEST_F(XlDllTest, WholeFileArrivesUnderItsName)
{
    // 3 MiB plus 11 bytes, an odd size that no power-of-two block divides.
    const std::string body = Bytes(3 * 1024 * 1024 + 11);
    files.Put("/big.bin", {.Body = body, .ETag = "\"b1\""});
    // A non-ASCII name with a space checks that the file is saved under exactly this name.
    const std::string name = "组件 1.bin";
    const XL_HANDLE task = Start("/big.bin", false, name);
    const XlTaskInfo info = WaitFor(task, xlsComplete);
    EXPECT_EQ(info.TotalSize, static_cast<int64_t>(body.size()));
    EXPECT_EQ(info.Downloaded, info.TotalSize);
    EXPECT_TRUE(Content(name) == body);
    // The .td and .td.cfg files that a stopped task leaves (see the resume test) must be gone
    // after completion.
    EXPECT_FALSE(Exists(name + ".td"));
    EXPECT_FALSE(Exists(name + ".td.cfg"));
    EXPECT_EQ(xl.DeleteTask(task), 1);

    // The same through the by-URL entry, which takes the record's fields as texts.
    const XL_HANDLE second =
        xl.CreateTaskByUrl(server.Url("/big.bin").c_str(), (folder.Path() + "\\").c_str(), "again.bin", 0);
    ASSERT_GT(second, 0);
    EXPECT_EQ(xl.StartTask(second), 1);
    WaitFor(second, xlsComplete);
    EXPECT_TRUE(Content("again.bin") == body);
    EXPECT_EQ(xl.DeleteTask(second), 1);
}

TEST_F(XlDllTest, UnknownHandlesAnswerZero)
{
    files.Put("/f.bin", {.Body = Bytes(100)});
    const XlTaskParameters parameters = Parameters("/f.bin", false);
    const XL_HANDLE freed = xl.CreateTask(&parameters);
    ASSERT_EQ(xl.DeleteTask(freed), 1);
    // Zero, -1 and a handle that was valid but has been deleted must each get 0 from every call
    // that takes a handle.
    for (XL_HANDLE task : {0, -1, freed}) {
        SCOPED_TRACE(task);
        XlTaskInfo info{};
        EXPECT_EQ(xl.QueryTaskInfoEx(task, &info), 0);
        EXPECT_EQ(xl.StartTask(task), 0);
        EXPECT_EQ(xl.StopTask(task), 0);
        EXPECT_EQ(xl.ForceStopTask(task), 0);
        EXPECT_EQ(xl.DeleteTask(task), 0);
    }
    // A null record or a null output pointer is also expected to get 0.
    EXPECT_EQ(xl.CreateTask(nullptr), 0);
    EXPECT_EQ(xl.QueryTaskInfoEx(freed, nullptr), 0);
}

TEST_F(XlDllTest, StopThenResumeAsksForTheRest)
{
    const std::string body = Bytes(2 * 1024 * 1024);
    // 32 KiB every 20 ms is about 1.6 MB/s, so the 2 MiB body takes about 1.3 s and the stop falls
    // mid-transfer.
    files.Put("/slow.bin", {.Body = body, .ETag = "\"s1\"", .DripBytes = 32 * 1024, .DripDelayMs = 20});
    const XL_HANDLE task = Start("/slow.bin", true);
    WaitFor(task, xlsDownloading);
    // Waits for at least 256 KiB so that there is a partial file to resume from.
    while (Info(task).Downloaded < 256 * 1024)
        std::this_thread::sleep_for(5ms);
    ASSERT_EQ(xl.StopTask(task), 1);
    // Stopping is not immediate: right after StopTask answers, the state is stop-pending, and it
    // turns paused only later.
    EXPECT_EQ(Info(task).State, xlsStopPending);
    const XlTaskInfo stopped = WaitFor(task, xlsPaused);
    EXPECT_EQ(stopped.FailCode, 0);
    ASSERT_LT(stopped.Downloaded, static_cast<int64_t>(body.size()));
    EXPECT_TRUE(Exists("file.bin.td"));
    EXPECT_TRUE(Exists("file.bin.td.cfg"));
    EXPECT_EQ(xl.DeleteTask(task), 1);
    EXPECT_TRUE(Exists("file.bin.td")) << "deleting a task keeps its files";

    // The body is served again without the drip and with the same ETag, so the new resumable task
    // can continue the kept .td file.
    files.Put("/slow.bin", {.Body = body, .ETag = "\"s1\""});
    const XL_HANDLE resumed = Start("/slow.bin", true);
    WaitFor(resumed, xlsComplete);
    EXPECT_TRUE(Content("file.bin") == body);
    // The first request had no Range, and the resumed one asks for everything after the bytes
    // already held; a stop at 262144 bytes would give "bytes=262144-".
    EXPECT_EQ(files.HeaderSeen("/slow.bin", "Range"),
              (std::vector<std::string>{"", "bytes=" + std::to_string(stopped.Downloaded) + "-"}));
    EXPECT_EQ(xl.DeleteTask(resumed), 1);
}

TEST_F(XlDllTest, FailuresCarryTheirCodes)
{
    files.Put("/e500", {.Body = "x", .Status = 500});
    // A port with nothing listening makes the connection be refused.
    const std::string refused =
        "http://127.0.0.1:" + std::to_string(TLoopbackHttpServer::UnusedPort()) + "/f.bin";
    struct TCase {
        const char* label;
        std::string url;
        // The FailCode the library is expected to report for this case.
        int32_t code;
    } cases[] = {
        {"not found", server.Url("/missing"), 16},
        {"server error", server.Url("/e500"), 16},
        {"refused", refused, 48},
        {"not http", "file:///C:/windows/win.ini", 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const XL_HANDLE task = xl.CreateTaskByUrl(c.url.c_str(), (folder.Path() + "\\").c_str(), "f.bin", 0);
        ASSERT_EQ(xl.StartTask(task), 1);
        const XlTaskInfo info = WaitFor(task, xlsError);
        EXPECT_EQ(info.FailCode, c.code);
        EXPECT_EQ(xl.DeleteTask(task), 1);
        // A task that failed this way must leave no .td file.
        EXPECT_FALSE(Exists("f.bin.td"));
    }
}

TEST_F(XlDllTest, ForceStopEndsAStalledTransferWithinTheTimeOut)
{
    // StallMs of 60000 keeps the transfer hanging far longer than the bound checked below, so only
    // the forced stop can end it in time.
    files.Put("/stall", {.Body = Bytes(1000), .ETag = "\"t\"", .StallMs = 60000});
    const XL_HANDLE task = Start("/stall");
    WaitFor(task, xlsDownloading);
    const auto before = TClock::now();
    EXPECT_EQ(xl.ForceStopTask(task), 1);
    const auto took = TClock::now() - before;
    // Only the call's own duration is measured; the bound is the 10 s from the message plus 1.5 s
    // of slack.
    EXPECT_LT(took, 11500ms) << "the engine's receive time-out is 10 s";
    const XlTaskInfo info = WaitFor(task, xlsPaused, 2s);
    EXPECT_EQ(info.FailCode, 0) << "stopped, not timed out";
    EXPECT_TRUE(Exists("file.bin.td"));
    EXPECT_EQ(xl.DeleteTask(task), 1);
}

TEST_F(XlDllTest, CutOffThenANewTaskResumes)
{
    const std::string body = Bytes(3 * 1024 * 1024, 7);
    // CutAfter ends the response after 1 MiB, so the task is expected to fail with exactly 1048576
    // bytes and FailCode 0.
    files.Put("/cut.bin", {.Body = body, .ETag = "\"c1\"", .CutAfter = 1024 * 1024});
    const XL_HANDLE cut = Start("/cut.bin", false);
    const XlTaskInfo failed = WaitFor(cut, xlsError);
    EXPECT_EQ(failed.FailCode, 0) << "cut short";
    EXPECT_EQ(failed.Downloaded, 1024 * 1024);
    EXPECT_EQ(xl.DeleteTask(cut), 1);

    files.Put("/cut.bin", {.Body = body, .ETag = "\"c1\""});
    // The cut task was started without resume, yet its partial data stays, and the new resumable
    // task asks for the rest from byte 1048576.
    const XL_HANDLE retry = Start("/cut.bin", true);
    WaitFor(retry, xlsComplete);
    EXPECT_TRUE(Content("file.bin") == body);
    EXPECT_EQ(files.HeaderSeen("/cut.bin", "Range").back(), "bytes=1048576-");
    EXPECT_EQ(xl.DeleteTask(retry), 1);

    // Nothing is left to delete once the file is complete; a failed one's pair goes.
    XlTaskParameters parameters = Parameters("/cut.bin", false);
    EXPECT_EQ(xl.DelTempFile(&parameters), 1);
}

TEST_F(XlDllTest, DripShowsSpeedAndATrueTimeLeft)
{
    const std::string body = Bytes(1024 * 1024);
    // 8 KiB every 25 ms is about 320 KiB/s, so 1 MiB takes about 3.2 s and the 1.5 s measurement
    // falls within the transfer.
    files.Put("/drip.bin", {.Body = body, .ETag = "\"d\"", .DripBytes = 8 * 1024, .DripDelayMs = 25});
    const XL_HANDLE task = Start("/drip.bin");
    WaitFor(task, xlsDownloading);
    while (Info(task).Downloaded < 160 * 1024)
        std::this_thread::sleep_for(5ms);
    const auto firstAt = TClock::now();
    const int64_t first = Info(task).Downloaded;
    std::this_thread::sleep_for(1500ms);
    const XlTaskInfo info = Info(task);
    const auto measuredAt = TClock::now();
    const double seconds = std::chrono::duration<double>(measuredAt - firstAt).count();
    // The rate comes from the test's own two samples. Speed must lie between 0.6 and 1.5 times it;
    // for example, 480 KiB in 1.5 s gives 320 KiB/s, which allows 192 to 480 KiB/s.
    const double rate = static_cast<double>(info.Downloaded - first) / seconds;
    ASSERT_EQ(info.State, xlsDownloading);
    EXPECT_GT(info.Speed, rate * 0.6) << "measured " << rate;
    EXPECT_LT(info.Speed, rate * 1.5) << "measured " << rate;
    // Fraction must equal Downloaded divided by the body size, within 0.01.
    EXPECT_NEAR(info.Fraction, static_cast<double>(info.Downloaded) / static_cast<double>(body.size()), 0.01);

    ASSERT_GT(info.Speed, 0);
    // The time left predicted from Speed must match the time the task really took to finish,
    // within 35 % or 1 s, whichever is larger.
    const double secondsLeft =
        static_cast<double>(info.TotalSize - info.Downloaded) / static_cast<double>(info.Speed);
    WaitFor(task, xlsComplete);
    const double actual = std::chrono::duration<double>(TClock::now() - measuredAt).count();
    EXPECT_NEAR(secondsLeft, actual, std::max(1.0, actual * 0.35));
    EXPECT_EQ(xl.DeleteTask(task), 1);
}

} // namespace
