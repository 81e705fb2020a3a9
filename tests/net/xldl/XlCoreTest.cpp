/*
 * Drives the download engine end to end against an in-process fake HTTP server. Drive X: is mapped
 * to a temporary folder, and the host file system is wrapped so that opening, writing or renaming
 * can be made to fail. Each test starts an engine with Start, creates and starts a task, and polls
 * Settled or Reaches until the worker is done. It then checks the state, the fail code, the target
 * file, the .td partial file, its .td.cfg record and the headers the server saw. The transport
 * factory copies the fixture's fault fields whenever the engine asks for a transport, so a case
 * sets them before Start.
 */
#include "net/xldl/XlCore.h"
#include "net/xldl/posix/XlHostFiles.h"
#include "platform/posix/HostPaths.h"

#include "support/FakeHttpTransport.h"
#include "support/HttpFileHandler.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Makes size deterministic pseudo-random bytes by xorshift steps on seed, so bodies differ with
// the seed and a lost or moved byte shows in a content comparison.
std::string Bytes(size_t size, uint32_t seed = 2463534242u)
{
    std::string data(size, '\0');
    for (auto& c : data) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        // Each byte is the low 8 bits of the state after one step.
        c = static_cast<char>(seed);
    }
    return data;
}

// The host's files with faults on request.
class TFaultyFiles : public IXlFiles {
public:
    // FailOpen makes OpenWriter return null, FailWrite hands out a writer whose every Write fails,
    // and FailReplace makes RenameOver fail; every other call goes straight to the host.
    bool FailOpen = false;
    bool FailWrite = false;
    bool FailReplace = false;

    std::unique_ptr<IXlFileWriter> OpenWriter(const std::string& path, bool append) override
    {
        if (FailOpen)
            return nullptr;
        // The host's writer is opened before the refusing one replaces it, so with FailWrite the
        // .td is created even though no byte reaches it.
        auto writer = host_->OpenWriter(path, append);
        if (!writer || !FailWrite)
            return writer;
        class TRefusing : public IXlFileWriter {
        public:
            bool Write(const char*, std::size_t) override { return false; }
            // Close succeeds, so only Write reports the fault.
            bool Close() override { return true; }
        };
        return std::make_unique<TRefusing>();
    }
    std::int64_t FileSize(const std::string& path) override { return host_->FileSize(path); }
    bool ReadSmallFile(const std::string& path, std::size_t limit, std::string& bytes) override
    {
        return host_->ReadSmallFile(path, limit, bytes);
    }
    bool WriteSmallFile(const std::string& path, const std::string& bytes) override
    {
        return host_->WriteSmallFile(path, bytes);
    }
    bool RemoveFile(const std::string& path) override { return host_->RemoveFile(path); }
    bool RenameOver(const std::string& source, const std::string& target) override
    {
        // The flag is checked first, so a refused rename never touches the files.
        return !FailReplace && host_->RenameOver(source, target);
    }

private:
    std::shared_ptr<IXlFiles> host_ = MakeXlHostFiles();
};

class XlCoreTest : public testing::Test {
protected:
    XlCoreTest() { MapHostDrive('X', folder.Path()); }
    ~XlCoreTest() override
    {
        // The engine is destroyed before the mapping is cleared, so its shutdown still sees drive
        // X: mapped.
        engine.reset();
        MapHostDrive('X', "");
    }

    // timeoutMs: the engine's receive time-out, short for the tests.
    void Start(uint32_t timeoutMs = 300)
    {
        // Each call makes a fresh engine; the factory builds a new fake transport whenever the
        // engine asks for one.
        engine = std::make_unique<TXlCore>(
            [this] {
                auto transport = std::make_unique<TFakeHttpTransport>();
                transport->Server = [this](const TServedRequest& request) { return Answer(request); };
                transport->FailSend = FailSend;
                transport->CancelWakesStall = CancelWakesStall;
                if (BlockDelay != 0ms)
                    transport->BeforeBlock = [this](size_t) { std::this_thread::sleep_for(BlockDelay); };
                return transport;
            },
            files, timeoutMs);
        // A failed ASSERT inside a helper ends only this helper, not the calling test body.
        ASSERT_TRUE(engine->Init());
    }

    TServedReply Answer(TServedRequest request)
    {
        // Removing If-Range before serving makes the server behave as one that ignores it, so it
        // may send a range of a changed file.
        if (dropIfRange)
            std::erase_if(request.Headers, [](const auto& header) { return header.first == "If-Range"; });
        return server.Serve(request);
    }

    XL_HANDLE Create(const std::string& url, bool resume = false, const std::string& name = "file.bin")
    {
        XlTaskParameters parameters{};
        // strncpy with size - 1 into the zero-filled struct keeps every field terminated even when
        // the text is too long.
        std::strncpy(parameters.Url, url.c_str(), sizeof parameters.Url - 1);
        std::strncpy(parameters.FileName, name.c_str(), sizeof parameters.FileName - 1);
        std::strncpy(parameters.SaveFolder, "X:\\", sizeof parameters.SaveFolder - 1);
        parameters.Resume = resume ? 1 : 0;
        return engine->CreateTask(parameters);
    }

    XlTaskInfo Info(XL_HANDLE task)
    {
        XlTaskInfo info{};
        EXPECT_TRUE(engine->QueryTaskInfoEx(task, info));
        return info;
    }

    // The task's info once it has left the states of a running worker.
    XlTaskInfo Settled(XL_HANDLE task)
    {
        // Polls every 2 ms for at most five seconds. On time-out it returns the last info, so the
        // caller's state check fails instead of hanging.
        const auto end = std::chrono::steady_clock::now() + 5s;
        XlTaskInfo info = Info(task);
        while (
            (info.State == xlsStartPending || info.State == xlsDownloading || info.State == xlsStopPending) &&
            std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(2ms);
            info = Info(task);
        }
        return info;
    }

    // Polls until the task is in state (true) or 5 s pass.
    bool Reaches(XL_HANDLE task, int32_t state)
    {
        const auto end = std::chrono::steady_clock::now() + 5s;
        // The exact state must be seen at a poll; passing through it between two polls counts as
        // not reached.
        while (Info(task).State != state) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    std::string Url(const std::string& path) const { return "http://127.0.0.1:8080" + path; }
    bool Exists(const std::string& name) const { return std::filesystem::exists(folder.Path(name)); }
    std::string Content(const std::string& name) const
    {
        std::ifstream file(folder.Path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

    TTempFolder folder;
    THttpFileHandler server;
    std::shared_ptr<TFaultyFiles> faulty = std::make_shared<TFaultyFiles>();
    // faulty and files are the same object: files is the interface the engine gets, and faulty is
    // how cases set the fault flags.
    std::shared_ptr<IXlFiles> files = faulty;
    // A non-zero value is handed to the fake transport as its send failure, as the refused and
    // no-such-host cases use.
    uint32_t FailSend = 0;
    // Whether closing the connection ends a stalled read; when false, only the engine's receive
    // time-out ends it.
    bool CancelWakesStall = true;
    bool dropIfRange = false; // the server ignores If-Range
    // When non-zero, a hook sleeps before each block the transport delivers, which slows a
    // download enough to stop it midway.
    std::chrono::milliseconds BlockDelay{0};
    std::unique_ptr<TXlCore> engine;
};

TEST_F(XlCoreTest, WholeFileBecomesTheTarget)
{
    const std::string body = Bytes(200 * 1024 + 7);
    server.Put("/f.bin", {.Body = body, .ETag = "\"v1\""});
    Start();
    const XL_HANDLE task = Create(Url("/f.bin"));
    ASSERT_GT(task, 0);
    EXPECT_EQ(Info(task).State, xlsPaused) << "created, not running";
    ASSERT_TRUE(engine->StartTask(task));

    const XlTaskInfo info = Settled(task);
    EXPECT_EQ(info.State, xlsComplete);
    EXPECT_EQ(info.TotalSize, static_cast<int64_t>(body.size()));
    EXPECT_EQ(info.Downloaded, info.TotalSize);
    EXPECT_EQ(info.Fraction, 1.0);
    EXPECT_EQ(info.Speed, 0) << "nothing moves any more";
    EXPECT_EQ(Content("file.bin"), body);
    EXPECT_FALSE(Exists("file.bin.td"));
    EXPECT_FALSE(Exists("file.bin.td.cfg"));
    // The single request carried no Range header, so a task with no record asks for the whole
    // file.
    EXPECT_EQ(server.HeaderSeen("/f.bin", "Range"), std::vector<std::string>{""});
}

TEST_F(XlCoreTest, FailuresCarryTheirCodes)
{
    const std::string body = Bytes(100000);
    struct TCase {
        const char* label;
        std::string path; // or a whole URL
        TServedFile file;
        uint32_t failSend = 0;
        int fault = 0; // 1 open, 2 write, 3 replace
        // The expected FailCode: 16 for a bad answer or address, 48 for a send failure, 64 for a
        // receive time-out, 1, 2 and 4 for the .td faults, and 0 for a body cut short.
        int32_t code;
        bool tdKept = false;
    } cases[] = {
        {"not found", "/missing", {}, 0, 0, 16},
        {"server error", "/e500", {.Body = body, .Status = 500}, 0, 0, 16},
        {"forbidden", "/e403", {.Body = body, .Status = 403}, 0, 0, 16},
        {"ftp is not http", "ftp://127.0.0.1/f.bin", {}, 0, 0, 16},
        {"no scheme", "f.bin", {}, 0, 0, 16},
        {"refused", "/f.bin", {.Body = body}, 12029, 0, 48},
        {"no such host", "/f.bin", {.Body = body}, 12007, 0, 48},
        {"silent server", "/stall", {.Body = body, .StallMs = 5000}, 0, 0, 64, true},
        {"cut short", "/cut", {.Body = body, .ETag = "\"c\"", .CutAfter = 40000}, 0, 0, 0, true},
        {".td not created", "/f.bin", {.Body = body}, 0, 1, 1},
        {".td not written", "/f.bin", {.Body = body}, 0, 2, 2, true},
        {".td not renamed", "/f.bin", {.Body = body}, 0, 3, 4, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Removes the .td a previous case may have left, so each Exists check sees only this
        // case's outcome.
        std::filesystem::remove(folder.Path("file.bin.td"));
        // Cases with no body put nothing, so /missing answers as not found.
        if (c.file.Body.size() != 0)
            server.Put(c.path, c.file);
        FailSend = c.failSend;
        faulty->FailOpen = c.fault == 1;
        faulty->FailWrite = c.fault == 2;
        faulty->FailReplace = c.fault == 3;
        // A new engine per case picks up this case's FailSend.
        Start();
        const XL_HANDLE task =
            Create(c.path.find(':') != std::string::npos || c.path[0] != '/' ? c.path : Url(c.path));
        ASSERT_TRUE(engine->StartTask(task));
        const XlTaskInfo info = Settled(task);
        EXPECT_EQ(info.State, xlsError);
        EXPECT_EQ(info.FailCode, c.code);
        EXPECT_EQ(Exists("file.bin.td"), c.tdKept);
        EXPECT_FALSE(Exists("file.bin"));
    }
}

TEST_F(XlCoreTest, CutShortKeepsItsBytesAndTheRecord)
{
    const std::string body = Bytes(100000);
    server.Put("/cut", {.Body = body, .ETag = "\"c\"", .CutAfter = 40000});
    Start();
    const XL_HANDLE task = Create(Url("/cut"));
    ASSERT_TRUE(engine->StartTask(task));
    const XlTaskInfo info = Settled(task);
    // A body cut short ends in the error state with code 0, and the bytes received and the record
    // stay on disk for a later resume.
    EXPECT_EQ(info.FailCode, 0);
    EXPECT_EQ(info.Downloaded, 40000);
    EXPECT_EQ(info.TotalSize, 100000);
    EXPECT_EQ(Content("file.bin.td"), body.substr(0, 40000));
    // The record is written with CR LF line ends in the order url, total, etag, which
    // ParseTdConfig reads back.
    EXPECT_EQ(Content("file.bin.td.cfg"), "url=" + Url("/cut") + "\r\ntotal=100000\r\netag=\"c\"\r\n");
}

// A first task breaks off after 40000 bytes; then the case changes the world
// and a second task starts.
TEST_F(XlCoreTest, RangeOnlyWhenTheRecordMatches)
{
    const std::string first = Bytes(100000, 1);
    const std::string changed = Bytes(100000, 2); // as long as the first
    const std::string shorter = Bytes(90000, 3);
    struct TCase {
        const char* label;
        bool resume = true;
        std::string etag = "\"a\""; // of the first answer
        std::string url{}; // of the second task ("" the same)
        std::string newBody{}; // the server's file for the second task ("" unchanged)
        std::string newETag{}; // its tag ("" unchanged)
        bool dropIfRange = false; // a server that ignores If-Range
        std::string range{}; // what the second task's first request asks for
        int requests = 1; // by the second task
    } cases[] = {
        {.label = "matching record", .range = "bytes=40000-"},
        {.label = "no resume asked", .resume = false},
        {.label = "first answer without entity tag", .etag = ""},
        {.label = "another address", .url = "/other"},
        {.label = "file changed: If-Range gives it whole", .newBody = changed, .newETag = "\"b\"",
         .range = "bytes=40000-"},
        {.label = "If-Range ignored: a 206 of another tag", .newBody = changed, .newETag = "\"b\"",
         .dropIfRange = true, .range = "bytes=40000-", .requests = 2},
        {.label = "If-Range ignored: a 206 of another size", .newBody = shorter, .dropIfRange = true,
         .range = "bytes=40000-", .requests = 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        for (const char* name : {"file.bin", "file.bin.td", "file.bin.td.cfg"})
            std::filesystem::remove(folder.Path(name));
        // The first task always receives 40000 bytes and fails, leaving partial state for the
        // second task to judge.
        server.Put("/f.bin", {.Body = first, .ETag = c.etag, .CutAfter = 40000});
        // /other serves the same bytes and tag, so only the address differs from the record.
        server.Put("/other", {.Body = first, .ETag = c.etag});
        dropIfRange = c.dropIfRange;
        Start();
        const XL_HANDLE broken = Create(Url("/f.bin"), true);
        ASSERT_TRUE(engine->StartTask(broken));
        ASSERT_EQ(Settled(broken).State, xlsError);

        const std::string body = c.newBody.empty() ? first : c.newBody;
        // The tag falls back to the first one, so in the shorter case only the body changes.
        server.Put("/f.bin", {.Body = body, .ETag = c.newETag.empty() ? c.etag : c.newETag});
        const size_t before = server.Requests().size();
        const std::string path = c.url.empty() ? "/f.bin" : c.url;
        const XL_HANDLE task = Create(Url(path), c.resume);
        ASSERT_TRUE(engine->StartTask(task));
        EXPECT_EQ(Settled(task).State, xlsComplete);
        EXPECT_EQ(Content("file.bin"), body);

        const auto requests = server.Requests();
        // Two requests mean the engine met a 206 that did not match its record and asked again for
        // the whole file.
        ASSERT_EQ(requests.size() - before, static_cast<size_t>(c.requests));
        // The first request shows the engine's decision: bytes=40000- only when resume is asked
        // and the record's URL and tag match.
        EXPECT_EQ(requests[before].Header("Range"), c.range);
        if (!c.range.empty() && !c.dropIfRange) {
            // If-Range carries the first answer's tag, so a server that honours it answers in
            // whole when the file changed, still in one request.
            EXPECT_EQ(requests[before].Header("If-Range"), c.etag) << "ranged only for the same file";
        }
        // After a retry the last request has no Range; with one request it equals the first.
        EXPECT_EQ(requests.back().Header("Range"), c.requests == 1 ? c.range : "")
            << "a mismatch starts afresh";
    }
}

TEST_F(XlCoreTest, UnknownHandlesAnswerFalse)
{
    server.Put("/f.bin", {.Body = Bytes(1000)});
    Start();
    const XL_HANDLE freed = Create(Url("/f.bin"));
    ASSERT_TRUE(engine->DeleteTask(freed));
    // 0, -1, a deleted handle and one never issued must each be refused by every call.
    for (XL_HANDLE task : {0, -1, freed, 12345}) {
        SCOPED_TRACE(task);
        XlTaskInfo info{};
        EXPECT_FALSE(engine->QueryTaskInfoEx(task, info));
        EXPECT_FALSE(engine->StartTask(task));
        EXPECT_FALSE(engine->StopTask(task));
        EXPECT_FALSE(engine->ForceStopTask(task));
        EXPECT_FALSE(engine->DeleteTask(task));
    }
    const XL_HANDLE live = Create(Url("/f.bin"));
    EXPECT_NE(live, freed) << "a freed handle is not handed out again at once";
    // UnInit forgets the tasks, but Init can be called again afterwards.
    ASSERT_TRUE(engine->UnInit());
    XlTaskInfo info{};
    EXPECT_FALSE(engine->QueryTaskInfoEx(live, info)) << "UnInit forgets every task";
    EXPECT_EQ(Create(Url("/f.bin")), 0) << "no tasks before Init";
    XlTaskParameters empty{};
    ASSERT_TRUE(engine->Init());
    EXPECT_EQ(engine->CreateTask(empty), 0) << "no URL, no file";
}

TEST_F(XlCoreTest, StopPassesSixToTwoAndStartResumes)
{
    const std::string body = Bytes(512 * 1024);
    server.Put("/f.bin", {.Body = body, .ETag = "\"s\"", .DripBytes = 4096});
    // The transport's hook reads BlockDelay at each block, so the download is still running when
    // it is stopped.
    BlockDelay = 5ms;
    Start();
    const XL_HANDLE task = Create(Url("/f.bin"), true);
    ASSERT_TRUE(engine->StartTask(task));
    ASSERT_TRUE(Reaches(task, xlsDownloading));
    // Waits for at least 64 KiB on disk so that the resume has bytes to skip.
    while (Info(task).Downloaded < 64 * 1024)
        std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(engine->StopTask(task));
    // StopTask returns before the worker has ended; the state right afterwards is the pending
    // stop.
    EXPECT_EQ(Info(task).State, xlsStopPending);
    XlTaskInfo info = Settled(task);
    EXPECT_EQ(info.State, xlsPaused);
    EXPECT_EQ(info.FailCode, 0);
    ASSERT_LT(info.Downloaded, static_cast<int64_t>(body.size()));
    EXPECT_EQ(Content("file.bin.td"), body.substr(0, static_cast<size_t>(info.Downloaded))) << ".td kept";

    // The hook reads the field at each block, so setting it to zero ends the delay.
    BlockDelay = 0ms;
    ASSERT_TRUE(engine->StartTask(task));
    EXPECT_EQ(Settled(task).State, xlsComplete);
    EXPECT_EQ(Content("file.bin"), body);
    // The resumed request starts at exactly the bytes kept; with 65536 held it would read
    // bytes=65536-.
    EXPECT_EQ(server.HeaderSeen("/f.bin", "Range").back(), "bytes=" + std::to_string(info.Downloaded) + "-");
}

TEST_F(XlCoreTest, ForceStopEndsAStalledReceive)
{
    server.Put("/stall", {.Body = Bytes(1000), .ETag = "\"t\"", .StallMs = 60000});
    for (bool wakes : {true, false}) {
        SCOPED_TRACE(wakes ? "closing wakes the read" : "only the time-out wakes it (wine)");
        CancelWakesStall = wakes;
        // When closing wakes the read, the time-out is set to a minute so that only the close can
        // end it quickly; otherwise the 400 ms time-out bounds the wait.
        Start(wakes ? 60000 : 400);
        const XL_HANDLE task = Create(Url("/stall"));
        ASSERT_TRUE(engine->StartTask(task));
        ASSERT_TRUE(Reaches(task, xlsDownloading));
        const auto before = std::chrono::steady_clock::now();
        ASSERT_TRUE(engine->ForceStopTask(task));
        const auto took = std::chrono::steady_clock::now() - before;
        const XlTaskInfo info = Info(task);
        EXPECT_EQ(info.State, xlsPaused) << "stopped, not failed with 64";
        EXPECT_EQ(info.FailCode, 0);
        // ForceStopTask returns only once the worker has ended, since the state read right after
        // is already paused.
        EXPECT_LT(took, wakes ? 1s : 1400ms);
        EXPECT_TRUE(Exists("file.bin.td"));
        EXPECT_TRUE(Exists("file.bin.td.cfg"));
    }
}

TEST_F(XlCoreTest, UnInitWaitsForBlockedWorkersAtMostTheTimeOut)
{
    server.Put("/stall", {.Body = Bytes(1000), .StallMs = 60000});
    // No close wakes the reads, so each of the three workers ends only through the 400 ms
    // time-out.
    CancelWakesStall = false;
    Start(400);
    std::vector<XL_HANDLE> tasks;
    for (const char* name : {"a.bin", "b.bin", "c.bin"}) {
        // Same stalled path, but different file names so the three .td files do not collide.
        tasks.push_back(Create(Url("/stall"), false, name));
        ASSERT_TRUE(engine->StartTask(tasks.back()));
    }
    for (XL_HANDLE task : tasks)
        ASSERT_TRUE(Reaches(task, xlsDownloading));
    const auto before = std::chrono::steady_clock::now();
    ASSERT_TRUE(engine->UnInit());
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1400ms)
        << "the stalled workers end with the time-out";
}

TEST_F(XlCoreTest, DelTempFileRemovesTheTdPair)
{
    server.Put("/cut", {.Body = Bytes(10000), .ETag = "\"c\"", .CutAfter = 4000});
    Start();
    const XL_HANDLE task = Create(Url("/cut"));
    ASSERT_TRUE(engine->StartTask(task));
    ASSERT_EQ(Settled(task).State, xlsError);
    ASSERT_TRUE(Exists("file.bin.td") && Exists("file.bin.td.cfg"));
    XlTaskParameters parameters{};
    std::strcpy(parameters.FileName, "file.bin");
    // The folder has no trailing backslash, unlike Create's, so DelTempFile has to add the
    // delimiter itself.
    std::strcpy(parameters.SaveFolder, "X:");
    EXPECT_TRUE(engine->DelTempFile(parameters));
    EXPECT_FALSE(Exists("file.bin.td"));
    EXPECT_FALSE(Exists("file.bin.td.cfg"));
}

} // namespace
