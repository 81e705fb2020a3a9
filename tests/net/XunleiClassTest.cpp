/*
 * Tests of TXunleiClass, which runs queued downloads through a scripted engine and reports each
 * one through callbacks. The fixture builds the adapter over a fake environment, a fake firewall
 * and a process runner, gives it a clock and a sleep that only move fake time, and logs each
 * callback as a line of text. Each test queues component or file items, then alternates engine
 * steps with the adapter's Pump, standing for seconds of work. It then compares the log, the
 * engine's recorded calls and the files left on the fake drives.
 */
#include "net/XunleiClass.h"

#include "base/PathText.h"
#include "core/AppConfig.h"
#include "core/ProcessRunner.h"
#include "net/EngineFirewall.h"
#include "support/FakeAppEnvironment.h"
#include "support/FakeFirewallPolicy.h"
#include "support/ScriptedXlEngine.h"
#include "support/TempFolder.h"
#include "support/standins/StandInLauncher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

// The engine library's path. The fixture records its hash, and a test that changes the bytes
// afterwards sees the engine refused.
constexpr const char* kLibrary = "C:\\Tools\\Data\\Bin\\xldl.dll";
constexpr const char* kHelperFolder = "C:\\Tools\\Data\\Bin\\download\\";
using TStep = TScriptedXlEngine::TStep;

// A component item (Kind 1) whose URL ends in the name and whose target lies in the program's Bin
// folder. Name() later takes the URL's last segment to label log lines.
std::shared_ptr<TModuleItem> Component(const std::string& name)
{
    auto item = std::make_shared<TModuleItem>();
    item->Kind = 1;
    item->Name = name;
    item->Url = "http://127.0.0.1/" + name;
    item->TargetFile = "C:\\Tools\\Data\\Bin\\" + name;
    return item;
}

// A file download item whose URL ends in the name and which is saved under D:\Images.
std::shared_ptr<TFileDownloadItem> FileItem(const std::string& name)
{
    auto item = std::make_shared<TFileDownloadItem>();
    item->Url = "http://127.0.0.1/" + name;
    item->File = "D:\\Images\\" + name;
    return item;
}

std::string Name(const TDownloadSnapshot& download)
{
    // Text after the last '/'. With no slash, find_last_of returns npos and npos + 1 wraps to 0,
    // which yields the whole URL.
    return download.Url.substr(download.Url.find_last_of('/') + 1);
}

std::string Batch(const TDownloadSnapshot& download)
{
    // Position and batch size as "n/m", for example "2/3" for the second of three; removals in
    // these tests show a size of 0 or the shrunken batch.
    return std::to_string(download.Number) + "/" + std::to_string(download.BatchSize);
}

// A program folder C:\Tools with a verified engine library, a scripted engine,
// a clock that only the test (and the adapter's pauses) move, and a log of
// every event but Progress.
class Xunlei : public testing::Test {
protected:
    // The D: drive receives file items. The library is written and its hash recorded before the
    // first engine and adapter exist, so every test starts with a library that matches its record.
    Xunlei()
    {
        env.Exe = "C:\\Tools\\Veltra.exe";
        env.Put(env.Exe, "program");
        env.AddDrive("D:\\", {});
        config = std::make_unique<TAppConfig>(env);
        env.Put(kLibrary, "the engine");
        config->RecordFileHash(kLibrary);
        NewEngine();
        Make();
    }

    // A fresh engine for the next adapter Make builds (which then owns it).
    void NewEngine()
    {
        // owned holds the engine until LoadEngine moves it into an adapter. engine keeps a raw
        // pointer so tests can go on scripting it, and that pointer is valid only while the
        // adapter that took the engine lives.
        owned = std::make_unique<TScriptedXlEngine>();
        engine = owned.get();
        // Bytes the engine writes land in the fake environment, where the tests look for
        // downloaded files.
        engine->Write = [this](const std::string& file, const std::string& bytes) { env.Put(file, bytes); };
    }

    // Builds a new adapter around the current owned engine and resets the sleep total. Tests that
    // loop over cases call NewEngine before Make, so each case gets its own engine; a second load
    // without NewEngine would receive an empty pointer.
    void Make()
    {
        TXunleiSystem system;
        system.LoadEngine = [this](const std::string& path) -> std::unique_ptr<IXlEngine> {
            loads.push_back(path);
            return std::move(owned);
        };
        system.Firewall = &firewall;
        system.Runner = &runner;
        // The adapter's clock reads now, which moves only through Round, through direct additions
        // in a test, and through Sleep.
        system.Tick = [this] { return now; };
        slept = 0;
        // Sleeping advances now by the requested milliseconds, so the adapter's waits take fake
        // time and return at once. slept totals them per adapter, and 600000 ms is the ten minutes
        // named in the message.
        system.Sleep = [this](std::uint32_t ms) {
            now += ms;
            // A stop that never ends fails the test instead of hanging it.
            if ((slept += ms) > 600000)
                throw std::runtime_error("the adapter paused for more than ten minutes");
        };
        system.FileSize = [this](const std::string& file, std::int64_t& size) {
            std::string bytes;
            if (!env.ReadFile(file, bytes))
                return false;
            size = static_cast<std::int64_t>(bytes.size());
            return true;
        };
        xl = std::make_unique<TXunleiClass>(*config, std::move(system));
        // Makes a handler that logs "<what> <name> <n/m>" and adds " code <ErrorCode>" for a
        // failed snapshot, for example "failed a.dll 1/3 code 64". It also keeps the latest
        // snapshot under the event name, so tests can read its LocalPath, Key or State.
        const auto record = [this](const char* what) {
            return [this, what](const TDownloadSnapshot& d) {
                std::string line = std::string(what) + " " + Name(d) + " " + Batch(d);
                if (d.Failed)
                    line += " code " + std::to_string(d.ErrorCode);
                log.push_back(line);
                last[what] = d;
            };
        };
        xl->OnCompleted = record("completed");
        xl->OnFailed = record("failed");
        xl->OnFailureShown = record("shown");
        xl->OnRemoved = record("removed");
        xl->OnStopped = record("stopped");
        // Progress is only kept, never logged, so the expected logs do not depend on how many
        // progress calls arrive.
        xl->OnProgress = [this](const TDownloadSnapshot& d) { last["progress"] = d; };
        xl->OnBatchDone = [this] { log.push_back("batch done"); };
        xl->OnAllStopped = [this] { log.push_back("all stopped"); };
        // Fingerprints come from the same hash store that RecordFileHash fills, so a file matches
        // only while its bytes are unchanged.
        xl->OnFingerprint = [this](const std::string& file) { return config->FileHash(file); };
    }

    // One second of the worker: the engine moves on, then the pump runs.
    void Round(int times = 1)
    {
        for (int i = 0; i < times; ++i) {
            // The engine moves first, then the clock, then Pump, so each pump sees the engine one
            // step further on and one second later.
            engine->Advance();
            now += 1000;
            xl->Pump();
        }
    }

    int Count(const std::string& prefix) const
    {
        int count = 0;
        // rfind at position 0 only matches at the start, so this counts lines beginning with
        // prefix.
        for (const auto& line : log)
            count += line.rfind(prefix, 0) == 0;
        return count;
    }

    // Every line is followed by "; ", so each expected string ends with "; ".
    std::string Joined() const
    {
        std::string text;
        for (const auto& line : log)
            text += line + "; ";
        return text;
    }

    TFakeAppEnvironment env;
    std::unique_ptr<TAppConfig> config;
    std::unique_ptr<TScriptedXlEngine> owned;
    TScriptedXlEngine* engine = nullptr;
    TFakeFirewallPolicy firewall;
    // The folder where the launcher used by runner records starts, such as minitpfw-starts.txt.
    TTempFolder state;
    TStandInLauncher launcher{state.Path()};
    TProcessRunner runner{launcher, env};
    // The clock starts at 50000 ms rather than zero.
    std::uint32_t now = 50000;
    std::uint32_t slept = 0;
    std::vector<std::string> loads;
    std::vector<std::string> log;
    std::map<std::string, TDownloadSnapshot> last;
    std::unique_ptr<TXunleiClass> xl;
};

// Each case gets a fresh engine and adapter and six pumped seconds, enough for every script here
// to reach its last step. Completing, even through stop pending once all bytes are in, logs
// completed and then batch done. An error keeps the engine's code, or becomes 16 when the code is
// 0, and a pause or a stop short of the total also counts as 16. A failure is shown, leaves no
// file and keeps the adapter busy.
TEST_F(Xunlei, StateSequencesDecideCompletionOrFailure)
{
    const struct {
        const char* label;
        std::vector<TStep> steps;
        int failCode; // 0: completes
    } cases[] = {
        {"downloads and completes",
         {{.State = xlsDownloading, .Downloaded = 5, .Total = 10},
          {.State = xlsComplete, .Downloaded = 10, .Total = 10}},
         0},
        {"stop pending with every byte is no failure",
         {{.State = xlsDownloading, .Downloaded = 5, .Total = 10},
          {.State = xlsStopPending, .Downloaded = 10, .Total = 10},
          {.State = xlsComplete, .Downloaded = 10, .Total = 10}},
         0},
        {"an error without a code counts as 16",
         {{.State = xlsDownloading, .Downloaded = 5, .Total = 10}, {.State = xlsError, .FailCode = 0}},
         16},
        {"the engine's code is kept",
         {{.State = xlsDownloading, .Downloaded = 5, .Total = 10}, {.State = xlsError, .FailCode = 48}},
         48},
        {"start pending to error", {{.State = xlsStartPending}, {.State = xlsError, .FailCode = 48}}, 48},
        {"paused by itself while downloading",
         {{.State = xlsDownloading, .Downloaded = 5, .Total = 10}, {.State = xlsPaused}},
         16},
        {"stop pending short of the end",
         {{.State = xlsDownloading, .Downloaded = 5, .Total = 10},
          {.State = xlsStopPending, .Downloaded = 6, .Total = 10},
          {.State = xlsPaused}},
         16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        NewEngine();
        // The reference is taken before Make moves the engine into the adapter; the engine object
        // stays the same.
        TScriptedXlEngine& scripted = *engine;
        log.clear();
        Make();
        // &c - cases is the case's index, so each case downloads its own file, for example c2.dll
        // for the third.
        auto item = Component(std::string("c") + std::to_string(&c - cases) + ".dll");
        scripted.Scripts[item->Url].Steps = c.steps;
        xl->Enqueue(item, 0, 0);
        for (int i = 0; i < 6; ++i) {
            scripted.Advance();
            now += 1000;
            xl->Pump();
        }
        const std::string name = item->Name;
        if (c.failCode == 0) {
            EXPECT_EQ(Joined(), "completed " + name + " 1/1; batch done; ");
            EXPECT_FALSE(xl->IsBusy());
        } else {
            EXPECT_EQ(Joined(), "failed " + name + " 1/1 code " + std::to_string(c.failCode) + "; shown " +
                                    name + " 1/1 code " + std::to_string(c.failCode) + "; ");
            EXPECT_FALSE(env.FileExists(last["failed"].LocalPath)) << "a failed download leaves no file";
            EXPECT_TRUE(xl->IsBusy()) << "a failed batch ends only by a retry or a stop";
        }
        // The adapter and the engine it owns go before the next case builds new ones.
        xl.reset();
    }
}

// The three items are queued between Lock and Unlock as one batch and are numbered 1/3 to 3/3. The
// library is loaded only once for the whole batch.
TEST_F(Xunlei, ThreeQueuedRunOneAfterTheOtherOldestFirst)
{
    for (const char* name : {"a.dll", "b.dll", "c.dll"})
        engine->Scripts["http://127.0.0.1/" + std::string(name)].Steps = {
            {.State = xlsDownloading, .Downloaded = 1, .Total = 2},
            {.State = xlsComplete, .Downloaded = 2, .Total = 2}};
    xl->Lock();
    for (const char* name : {"a.dll", "b.dll", "c.dll"})
        xl->Enqueue(Component(name), 0, 0);
    xl->Unlock();
    // A pump before any engine step is what creates and starts the first task.
    xl->Pump();
    EXPECT_TRUE(xl->IsBusy());
    Round(12);
    EXPECT_EQ(Joined(), "completed a.dll 1/3; completed b.dll 2/3; completed c.dll 3/3; batch done; ");
    EXPECT_FALSE(xl->IsBusy());
    // One task runs at a time: each starts only after the one before it completed.
    std::vector<std::string> starts;
    for (const auto& call : engine->Calls)
        if (call.rfind("create", 0) == 0 || call.rfind("start", 0) == 0)
            starts.push_back(call);
    EXPECT_EQ(starts,
              (std::vector<std::string>{"create http://127.0.0.1/a.dll", "create http://127.0.0.1/b.dll",
                                        "create http://127.0.0.1/c.dll", "start 1", "start 2", "start 3"}));
    EXPECT_EQ(loads, std::vector<std::string>{kLibrary});

    // The next batch counts from 1 again.
    xl->Enqueue(Component("d.dll"), 0, 0);
    Round(4);
    // The last line is "batch done", so end()[-2] is d.dll's completion, numbered 1/1 because a
    // new batch begins.
    EXPECT_EQ(log.end()[-2], "completed d.dll 1/1");
}

// Here the pumps come every 10 ms. A task's end shows at the very next pump, and that same pump
// starts the next queued file.
TEST_F(Xunlei, ATaskThatEndsBetweenSecondsIsSeenAtTheNextPumpAndTheNextOneStarts)
{
    const struct {
        const char* label;
        TStep end;
        const char* seen;
    } cases[] = {
        {"completed", {.State = xlsComplete, .Downloaded = 2, .Total = 2}, "completed a.iso 1/2"},
        {"failed", {.State = xlsError, .FailCode = 48}, "failed a.iso 1/2 code 48"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        NewEngine();
        Make();
        log.clear();
        engine->Scripts["http://127.0.0.1/a.iso"].Steps = {
            {.State = xlsDownloading, .Downloaded = 1, .Total = 2}, c.end};
        xl->Enqueue(FileItem("a.iso"), 3, 0, 0);
        xl->Enqueue(FileItem("b.iso"), 3, 0, 0);
        xl->Pump();
        ASSERT_EQ(engine->Calls.back(), "start 1");
        // While the task runs, the 10 ms pumps leave the queue alone.
        engine->Advance();
        now += 10;
        xl->Pump();
        EXPECT_NE(last["progress"].State, xlsDownloading);
        engine->Advance();
        now += 10;
        xl->Pump();
        EXPECT_EQ(Joined(), std::string(c.seen) + "; ");
        EXPECT_EQ(engine->Calls.back(), "start 2");
    }
}

// a.dll fails at its second step while b and c still complete. The failure is renumbered to 3/3
// and shown only after the rest of the batch has run. Retry then resumes from the .td partial
// files: a fourth create, after the three original tasks, with Resume 1, and the retried item is
// numbered 1/3 again.
TEST_F(Xunlei, AFailureIsRenumberedLastAnnouncedOnceAndRetryResumesIt)
{
    auto a = Component("a.dll");
    engine->Scripts[a->Url].Steps = {{.State = xlsDownloading, .Downloaded = 1, .Total = 4},
                                     {.State = xlsError, .FailCode = 64}};
    xl->Enqueue(a, 0, 0);
    xl->Enqueue(Component("b.dll"), 0, 0);
    xl->Enqueue(Component("c.dll"), 0, 0);
    Round(12);
    EXPECT_EQ(
        Joined(),
        "failed a.dll 1/3 code 64; completed b.dll 2/3; completed c.dll 3/3; shown a.dll 3/3 code 64; ");
    EXPECT_TRUE(xl->IsBusy());

    // The engine kept its partial files; the retried task goes on from them.
    const std::string file = last["failed"].LocalPath;
    env.Put(file + ".td", "part");
    env.Put(file + ".td.cfg", "url");
    engine->Scripts[a->Url].Steps = {{.State = xlsComplete, .Downloaded = 4, .Total = 4}};
    log.clear();
    xl->Retry();
    Round(4);
    EXPECT_EQ(engine->Created.size(), 4u);
    EXPECT_EQ(engine->Created.back().Resume, 1);
    EXPECT_EQ(Joined(), "completed a.dll 1/3; batch done; ");
}

// The owner's OnCompleted marks good.dll verified, and for bad.dll marks then fails it. The next
// pump turns that into a failure with code 6 and state paused, removes the file and clears its
// verdict, while good.dll stays verified.
TEST_F(Xunlei, AMismatchFoundByTheOwnerFailsTheRecordAtTheNextPump)
{
    auto good = Component("good.dll");
    auto bad = Component("bad.dll");
    engine->Scripts[bad->Url].Bytes = "corrupt";
    bad->Hash = "expected";
    // The owner verifies each completed file as the worker does, outside the adapter's lock.
    xl->OnCompleted = [this](const TDownloadSnapshot& d) {
        log.push_back("completed " + Name(d));
        if (Name(d) == "bad.dll") {
            xl->MarkVerified(d.Key); // a stale verdict must not survive the failure
            xl->FailVerified(d.Key);
        } else {
            xl->MarkVerified(d.Key);
        }
        last["completed " + Name(d)] = d;
    };
    xl->Enqueue(good, 0, 0);
    xl->Enqueue(bad, 0, 0);
    Round(8);
    const TDownloadSnapshot failed = last["failed"];
    EXPECT_EQ(Joined(),
              "completed good.dll; completed bad.dll; failed bad.dll 2/2 code 6; shown bad.dll 2/2 code 6; ");
    EXPECT_EQ(failed.State, xlsPaused);
    EXPECT_FALSE(env.FileExists(failed.LocalPath));
    EXPECT_TRUE(xl->IsVerified(last["completed good.dll"].Key));
    EXPECT_FALSE(xl->IsVerified(failed.Key));
    EXPECT_TRUE(xl->IsBusy());

    // A retry downloads it again; its verdict starts empty.
    engine->Scripts[bad->Url].Bytes = "right";
    xl->OnCompleted = [this](const TDownloadSnapshot& d) { log.push_back("completed " + Name(d)); };
    log.clear();
    xl->Retry();
    Round(4);
    EXPECT_EQ(Joined(), "completed bad.dll; batch done; ");
    // After the retry the file completes, but no handler marks it, so its verdict stays unset.
    EXPECT_FALSE(xl->IsVerified(failed.Key));
}

// The target already holds bytes that match the item's hash, so no engine task is created and the
// completion reports the target itself. The later Retry and StopAll leave those bytes untouched.
TEST_F(Xunlei, AComponentAlreadyInPlaceCompletesWithoutATaskAndKeepsItsFile)
{
    auto item = Component("in-place.dll");
    env.Put(item->TargetFile, "current bytes");
    item->Hash = config->FileHash(item->TargetFile);
    xl->Enqueue(item, 0, 0);
    Round(2);
    EXPECT_EQ(Joined(), "completed in-place.dll 1/1; batch done; ");
    EXPECT_EQ(last["completed"].LocalPath, item->TargetFile);
    EXPECT_TRUE(engine->Created.empty());

    xl->Retry();
    xl->StopAll();
    EXPECT_EQ(log.back(), "all stopped");
    EXPECT_EQ(env.Get(item->TargetFile), "current bytes");
}

// A file on disk whose size matches the catalogue and which has a catalogue hash counts as done
// without a task. A file of another size gets a task and the old file is removed. With no hash, a
// task is created but the file is kept.
TEST_F(Xunlei, AnImageOfTheCatalogueSizeCountsAsDownloaded)
{
    const struct {
        const char* label;
        std::int64_t size;
        const char* hash;
        bool taskCreated;
        bool fileKept;
    } cases[] = {
        {"same size", 5, "digest", false, true},
        {"other size", 6, "digest", true, false},
        {"no hash in the catalogue", 5, "", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto image = FileItem(std::string("image") + std::to_string(&c - cases) + ".iso");
        image->Size = c.size;
        image->Hash = c.hash;
        engine->Scripts[image->Url].Steps = {{.State = xlsDownloading, .Downloaded = 1, .Total = 5}};
        // Five bytes, the size the first and third cases give.
        env.Put(image->File, "12345");
        const std::size_t created = engine->Created.size();
        xl->Enqueue(image, 1, 0, 0);
        Round();
        EXPECT_EQ(engine->Created.size() - created, c.taskCreated ? 1u : 0u);
        EXPECT_EQ(env.FileExists(image->File), c.fileKept);
    }
}

// Queueing a second image while the first downloads stops task 1. The first is removed, its
// removal logged with batch size 0, and only the second remains in Downloads.
TEST_F(Xunlei, QueueingAnImageStopsAndRemovesTheOtherOne)
{
    auto first = FileItem("first.iso");
    engine->Scripts[first->Url].Steps = {{.State = xlsDownloading, .Downloaded = 1, .Total = 5}};
    xl->Enqueue(first, 1, 0, 0);
    Round(3);
    ASSERT_EQ(last["progress"].State, xlsDownloading);
    xl->Enqueue(FileItem("second.iso"), 1, 0, 0);
    Round();
    EXPECT_EQ(log.front(), "removed first.iso 1/0");
    const auto downloads = xl->Downloads();
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_EQ(Name(downloads[0]), "second.iso");
    EXPECT_EQ(engine->Calls[3], "stop 1");
}

// With no script for this URL, the engine completes and writes "the downloaded file". Completing
// this package sets the item's Completed flag and signals DownloadEvent, which was not signalled
// before.
TEST_F(Xunlei, ADriverPackageSetsItsFlagAndTheEvent)
{
    auto package = FileItem("driver.7z");
    xl->Enqueue(package, 3, 0, 0);
    EXPECT_FALSE(xl->DownloadEvent().Wait(0));
    Round(3);
    EXPECT_TRUE(package->Completed);
    EXPECT_TRUE(xl->DownloadEvent().Wait(0));
    EXPECT_EQ(env.Get(package->File), "the downloaded file");
}

// When the engine refuses to create a task, only a removal is logged, numbered 0/0, and the
// adapter ends idle with no downloads.
TEST_F(Xunlei, ATaskTheEngineCannotCreateIsRemovedSilently)
{
    auto item = Component("refused.dll");
    engine->Scripts[item->Url].CreateFails = true;
    xl->Enqueue(item, 0, 0);
    Round();
    EXPECT_EQ(Joined(), "removed refused.dll 0/0; ");
    EXPECT_FALSE(xl->IsBusy());
    EXPECT_TRUE(xl->Downloads().empty());
}

// The engine cannot start for one of three reasons: the library is missing, its bytes differ from
// the recorded hash (so it is never loaded), or it fails to initialise after loading. Every queued
// item then fails with 66 at once, but only one failure is shown per round, in queue order, and
// each only once. StopAll then clears the queue and ends the busy state.
TEST_F(Xunlei, WithoutAStartableEngineQueuedDownloadsFailWith66)
{
    const struct {
        const char* label;
        std::function<void()> arrange;
        bool loaded;
    } cases[] = {
        {"no library", [this] { env.RemoveFile(kLibrary); }, false},
        {"library changed since it was recorded", [this] { env.Put(kLibrary, "planted"); }, false},
        {"the engine does not initialise", [this] { engine->InitSucceeds = false; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        NewEngine();
        // Restores the library that an earlier case removed or replaced.
        env.Put(kLibrary, "the engine");
        loads.clear();
        log.clear();
        Make();
        c.arrange();
        xl->Enqueue(Component("a.dll"), 0, 0);
        xl->Enqueue(Component("b.dll"), 0, 0);
        Round();
        ASSERT_EQ(Joined(), "failed a.dll 1/2 code 66; failed b.dll 2/2 code 66; shown a.dll 1/2 code 66; ");
        EXPECT_EQ(loads.size(), c.loaded ? 1u : 0u);
        EXPECT_TRUE(xl->IsBusy());
        Round();
        EXPECT_EQ(log.back(), "shown b.dll 2/2 code 66");
        Round(3);
        // Four lines: two failures and two shown.
        EXPECT_EQ(log.size(), 4u) << "each failure is announced once";

        xl->StopAll();
        EXPECT_EQ(log.back(), "all stopped");
        EXPECT_TRUE(xl->Downloads().empty());
        EXPECT_FALSE(xl->IsBusy());
        xl.reset();
    }
}

// Retry loads and initialises the engine again instead of keeping the earlier failure.
TEST_F(Xunlei, ARetryStartsTheEngineThatFailedBefore)
{
    engine->InitSucceeds = false;
    xl->Enqueue(Component("a.dll"), 0, 0);
    Round();
    EXPECT_EQ(log.front(), "failed a.dll 1/1 code 66");
    engine->InitSucceeds = true;
    log.clear();
    xl->Retry();
    Round(3);
    EXPECT_EQ(Joined(), "completed a.dll 1/1; batch done; ");
}

// Stamp tags each engine call with the milliseconds since StopAll began. Stop goes out at 0 and
// force stop at 3000. When the force works, the delete follows one millisecond later; otherwise
// the adapter waits until 5000 and deletes anyway. The partial file's temporary data are deleted
// (deltemp) only when the task still answered queries.
TEST_F(Xunlei, AStopTheEngineIgnoresIsForcedAtTheThirdSecondAndEndsBounded)
{
    const struct {
        const char* label;
        TStep step;
        bool ignoresForce;
        const char* calls;
    } cases[] = {
        {"stop ignored, force obeyed",
         {.State = xlsDownloading, .Downloaded = 1, .Total = 9},
         false,
         "stop 1@0 force 1@3000 delete 1@3001 deltemp <file>@3001"},
        {"nothing obeyed",
         {.State = xlsDownloading, .Downloaded = 1, .Total = 9},
         true,
         "stop 1@0 force 1@3000 delete 1@5000 deltemp <file>@5000"},
        {"no longer answers",
         {.State = xlsDownloading, .QueryFails = true},
         true,
         "stop 1@0 force 1@3000 delete 1@5000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        NewEngine();
        TScriptedXlEngine& scripted = *engine;
        log.clear();
        Make();
        auto item = Component("stuck.dll");
        scripted.Scripts[item->Url] = {
            .Steps = {c.step}, .IgnoresStop = true, .IgnoresForceStop = c.ignoresForce};
        xl->Enqueue(item, 0, 0);
        for (int i = 0; i < 3; ++i) {
            scripted.Advance();
            now += 1000;
            xl->Pump();
        }
        const std::uint32_t start = now;
        std::string calls;
        const std::size_t before = scripted.Calls.size();
        // Captures now and start by reference, so each stamp reflects the time the adapter's Sleep
        // has reached.
        scripted.Stamp = [&] { return now - start; };
        xl->StopAll();
        for (std::size_t i = before; i < scripted.Calls.size(); ++i)
            calls += (calls.empty() ? "" : " ") + scripted.Calls[i];
        // A partial download's temporary files go with it.
        std::string expected = c.calls;
        const std::size_t file = expected.find("<file>");
        if (file != std::string::npos)
            expected.replace(file, 6, ExtractFileName(last["removed"].LocalPath));
        EXPECT_EQ(calls, expected);
        EXPECT_EQ(Joined(), "removed stuck.dll 1/0; all stopped; ");
        xl.reset();
    }
}

// Removing the running item logs stopped at its old number, then removed with the batch renumbered
// to 1/1, so b.dll completes as 1/1.
TEST_F(Xunlei, RemovingARunningDownloadStopsItAndRenumbersTheBatch)
{
    auto a = Component("a.dll");
    auto b = Component("b.dll");
    engine->Scripts[a->Url].Steps = {{.State = xlsDownloading, .Downloaded = 1, .Total = 9}};
    xl->Enqueue(a, 0, 0);
    xl->Enqueue(b, 0, 0);
    Round(2);
    xl->Remove(a);
    Round(4);
    EXPECT_EQ(Joined(), "stopped a.dll 1/2; removed a.dll 1/1; completed b.dll 1/1; batch done; ");
}

// Each handler waits up to two seconds for another thread to call IsBusy and counts a timeout when
// the answer does not come. Every call must be answered, so IsBusy has to answer while a callback
// is still running.
TEST_F(Xunlei, AHandlerMayAskFromAnotherThreadWhetherTheAdapterIsBusy)
{
    // The worker hands user-interface work to another thread and waits for it;
    // that thread asks the adapter.
    int answered = 0, raised = 0;
    auto item = Component("a.dll");
    std::atomic<int> timedOut{0};
    std::vector<std::thread> threads;
    const auto handler = [&](const TDownloadSnapshot&) {
        ++raised;
        // The task is shared so the thread's copy and this handler use the same state. The threads
        // are joined only after all the rounds.
        auto task = std::make_shared<std::packaged_task<bool()>>([this] { return xl->IsBusy(); });
        auto future = task->get_future();
        threads.emplace_back([task] { (*task)(); });
        if (future.wait_for(std::chrono::seconds(2)) == std::future_status::ready)
            ++answered;
        else
            ++timedOut;
    };
    xl->OnCompleted = handler;
    xl->OnProgress = handler;
    xl->Enqueue(item, 0, 0);
    Round(3);
    for (auto& thread : threads)
        thread.join();
    EXPECT_GT(raised, 1);
    EXPECT_EQ(timedOut, 0);
    EXPECT_EQ(answered, raised);
}

// The helper passes when an enabled allow rule for its path, compared without case, covers a
// profile in force, when no profile is in force, or when the policy reports profiles or rules as
// not implemented. Any other error from the profile query fails, and so does a missing, disabled,
// blocking, other-profile or other-program rule.
TEST(EngineFirewall, TheHelperPassesWithAnEnabledAllowRuleInAProfileInForce)
{
    const std::string helper = "C:\\Tools\\Data\\Bin\\download\\MiniThunderPlatform.exe";
    const TFirewallRule allow{"c:\\tools\\data\\bin\\download\\minithunderplatform.exe",
                              kFirewallProfilePrivate, true, kFirewallActionAllow};
    const struct {
        const char* label;
        std::int32_t profiles;
        std::vector<TFirewallRule> rules;
        std::int32_t profilesResult;
        std::int32_t rulesResult;
        bool passes;
    } cases[] = {
        {"allow rule, path in another case", kFirewallProfilePrivate, {allow}, 0, 0, true},
        {"no profile in force", 0x40000000, {}, 0, 0, true},
        {"no rule", kFirewallProfilePrivate, {}, 0, 0, false},
        {"rule for another profile", kFirewallProfilePublic, {allow}, 0, 0, false},
        {"rule disabled",
         kFirewallProfilePrivate,
         {{allow.ApplicationName, kFirewallProfilePrivate, false, 1}},
         0,
         0,
         false},
        {"blocking rule",
         kFirewallProfilePrivate,
         {{allow.ApplicationName, kFirewallProfilePrivate, true, 0}},
         0,
         0,
         false},
        {"rule for another program",
         kFirewallProfilePrivate,
         {{"C:\\other.exe", kFirewallProfilePrivate, true, 1}},
         0,
         0,
         false},
        {"no firewall to ask (E_NOTIMPL)", 0, {}, kFirewallNotImplemented, 0, true},
        {"rules not implemented", kFirewallProfileDomain, {}, 0, kFirewallNotImplemented, true},
        {"policy refuses", 0, {}, static_cast<std::int32_t>(0x80070005u), 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TFakeFirewallPolicy policy;
        policy.Profiles = c.profiles;
        policy.RuleList = c.rules;
        policy.ProfilesResult = c.profilesResult;
        policy.RulesResult = c.rulesResult;
        EXPECT_EQ(FirewallLetsThrough(policy, helper), c.passes);
    }
}

// The firewall tool runs only when the helper's bytes match their recorded hash, the firewall
// blocks the helper, and the tool's bytes match too; a run is recorded in minitpfw-starts.txt with
// the tool's folder. The firewall is asked twice whenever the helper is verified and not at all
// otherwise, and the engine is ready in every case.
TEST_F(Xunlei, TheFirewallHelperRunsOnlyForAVerifiedEngineHelperTheFirewallBlocks)
{
    const std::string helper = std::string(kHelperFolder) + "MiniThunderPlatform.exe";
    const std::string tool = std::string(kHelperFolder) + "MiniTPFw.exe";
    const struct {
        const char* label;
        bool helperVerified;
        bool ruleExists;
        bool toolVerified;
        int questions;
        bool runs;
    } cases[] = {
        {"blocked", true, false, true, 2, true},
        {"already allowed", true, true, true, 2, false},
        {"no helper of ours", false, false, true, 0, false},
        {"the firewall tool changed", true, false, false, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        NewEngine();
        firewall = TFakeFirewallPolicy();
        if (c.ruleExists)
            firewall.RuleList = {{helper, kFirewallProfilePrivate, true, kFirewallActionAllow}};
        env.Put(helper, "helper");
        // The hash is recorded before the bytes may be replaced, so a replaced file no longer
        // matches.
        config->RecordFileHash(helper);
        if (!c.helperVerified)
            env.Put(helper, "someone else's helper");
        env.Put(tool, "tool");
        config->RecordFileHash(tool);
        if (!c.toolVerified)
            env.Put(tool, "changed tool");
        // Clears the start record left by the previous case.
        std::filesystem::remove(state.Path("minitpfw-starts.txt"));
        Make();
        xl->Enqueue(Component("a.dll"), 0, 0);
        Round();
        EXPECT_TRUE(xl->EngineReady());
        EXPECT_EQ(firewall.Questions, c.questions);
        std::ifstream starts(state.Path("minitpfw-starts.txt"));
        std::stringstream text;
        text << starts.rdbuf();
        EXPECT_EQ(text.str(), c.runs ? "C:\\Tools\\Data\\Bin\\download|\n" : "");
        xl.reset();
    }
}

} // namespace
