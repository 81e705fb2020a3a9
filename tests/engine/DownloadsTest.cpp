// Components through the whole download path: the worker's task asks the
// updater, the updater queues with the engine's adapter, the adapter drives
// the engine's own core over a served file, and the worker verifies and hands
// the file to the updater to install.
#include "engine/EngineFakes.h"
#include "engine/TaskThread.h"
#include "engine/WorkThread.h"
#include "net/UpdateClass.h"
#include "net/UpdateFakes.h"
#include "net/XunleiClass.h"
#include "net/xldl/XlCore.h"
#include "net/xldl/posix/XlHostFiles.h"
#include "support/HttpFileHandler.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// Requests go through the fake transport to the in-process server, so this address is never really
// contacted.
constexpr const char* kManifest = "http://127.0.0.1/v1/update.json";

class Downloads : public ::testing::Test, public TEngineFixture {
protected:
    Downloads()
    {
        Env.Exe = "C:\\Tools\\Veltra.exe";
        Env.Put(Env.Exe, "MZ program");
        config = std::make_unique<TAppConfig>(Env);
        // Sets the global config to this one; the destructor points it back at the fixture's
        // Config before the fixture's own destructor clears it.
        AppConfig = config.get();
        config->OnlineEdition = true;
        config->ManifestStored = false;
        config->VersionChanged = false;
        Env.Put(config->BinDir + "xldl.dll", "the engine");
        config->RecordFileHash(config->BinDir + "xldl.dll");

        TXunleiSystem system;
        // Builds a new engine core over a fresh transport on each call, and loads counts the
        // calls; the first test expects one load for two files.
        system.LoadEngine = [this](const std::string&) -> std::unique_ptr<IXlEngine> {
            ++loads;
            return std::make_unique<TXlCore>([this] { return Transport(); }, MakeXlHostFiles(), 2000);
        };
        // Milliseconds of the steady clock cut to 32 bits, so the value wraps around.
        system.Tick = [] {
            return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  std::chrono::steady_clock::now().time_since_epoch())
                                                  .count());
        };
        system.Sleep = [](std::uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
        // Gets a file's size by reading the whole file from the fake drives, and returns false if
        // the file is missing.
        system.FileSize = [this](const std::string& file, std::int64_t& size) {
            std::string bytes;
            if (!Env.ReadFile(file, bytes))
                return false;
            size = static_cast<std::int64_t>(bytes.size());
            return true;
        };
        downloads = std::make_unique<TXunleiClass>(*config, std::move(system));
        // The updater gets its own transport; every transport made by Transport() serves from the
        // same server.
        updater = std::make_unique<TUpdateClass>(*config, *downloads, host, Transport(), kManifest);

        Services.Config = config.get();
        Services.Update = updater.get();
        Services.Downloads = downloads.get();
        // A machine on the internet, as its network list says.
        Network.System = Network.List = Network.ListConnected = Network.Internet = true;
        worker = std::make_unique<TWorkThread>(Services);
        worker->SetOnline(true);
        worker->OnDownloadProgress = [this](TWorkThread&, const TDownloadSnapshot& d) {
            // Snapshots with an empty key are skipped; the others are recorded as number/batch,
            // such as "1/2".
            if (!d.Key.empty())
                progress.push_back(std::to_string(d.Number) + "/" + std::to_string(d.BatchSize));
        };
        worker->OnDownloadVerified = [this](TWorkThread&, const TDownloadSnapshot&) { ++verified; };
        worker->OnDownloadBatchDone = [this](TWorkThread&) { ++batches; };
        worker->OnDownloadFailureShown = [this](TWorkThread&, const TDownloadSnapshot& d) {
            failures.push_back(d.ErrorCode);
        };
        worker->OnDownloadAllDone = [this](TWorkThread& w, int) {
            allDone = true;
            message = w.LastError;
        };
        worker->OnEngineClosed = [this](TWorkThread&) { ++closed; };
    }
    // Objects are torn down in reverse order of construction, so each one goes before the objects
    // it was given.
    ~Downloads() override
    {
        worker.reset();
        updater.reset();
        downloads.reset();
        AppConfig = &Config;
    }

    std::unique_ptr<THttpTransport> Transport()
    {
        auto transport = std::make_unique<TFakeHttpTransport>();
        transport->Server = [this](const TServedRequest& request) { return server.Serve(request); };
        return transport;
    }
    std::string Digest(const std::string& bytes)
    {
        // Hashes through the fake environment, so the manifest digest is computed the same way as
        // other files' hashes there.
        Env.Put("C:\\Scratch\\digest", bytes);
        return Env.FileHash("C:\\Scratch\\digest");
    }
    // A manifest of component files in the group every download of all components asks for.
    void Serve(const std::vector<std::pair<std::string, std::string>>& files, const std::string& served = "")
    {
        std::string entries;
        for (const auto& [name, bytes] : files) {
            const std::string path = "/files/" + name;
            // A non-empty served text replaces every body, while the digest below still comes from
            // the real bytes, so the download cannot match.
            server.Put(path, {.Body = served.empty() ? bytes : served});
            // The relative URL "../files/a.dll", resolved against /v1/update.json, gives
            // /files/a.dll, which is the path Put above.
            entries += std::string(entries.empty() ? "" : ",") +
                       R"({"type":1,"tags":"1","name":"Data\\Bin\\)" + name + R"(","url":"../files/)" + name +
                       R"(","hash":")" + Digest(bytes) + R"("})";
        }
        // The manifest has an empty branch file list, so only the basic entries are downloaded.
        server.Put("/v1/update.json", {.Body = R"({"basic":[)" + entries +
                                               R"(],"branch":[{"type":"Basic","name":"B","file":[]}]})"});
    }
    void RunDownloadAll()
    {
        worker->QueueDownloadComponents(false);
        worker->SetActive(true);
        // A 30 s bound, because both the downloads and their verification run during the wait.
        ASSERT_TRUE(PumpUntil([this] { return allDone; }, 30000));
    }

    std::unique_ptr<TAppConfig> config;
    THttpFileHandler server;
    TFakeUpdateHost host{Env};
    std::unique_ptr<TXunleiClass> downloads;
    std::unique_ptr<TUpdateClass> updater;
    std::unique_ptr<TWorkThread> worker;
    int loads = 0, verified = 0, batches = 0, closed = 0;
    std::vector<std::string> progress;
    std::vector<int> failures;
    bool allDone = false;
    std::string message;
};

TEST_F(Downloads, MissingComponentsAreDownloadedOneAfterAnotherVerifiedAndInstalled)
{
    // A 300,000-byte file makes the second component much larger than the first.
    Serve({{"a.dll", "first component"}, {"b.dll", std::string(300000, 'b')}});
    RunDownloadAll();
    EXPECT_EQ(message, "");
    EXPECT_EQ(Env.Get(config->BinDir + "a.dll"), "first component");
    EXPECT_TRUE(Env.Get(config->BinDir + "b.dll") == std::string(300000, 'b'));
    EXPECT_TRUE(config->VerifyFile(config->BinDir + "a.dll"));
    EXPECT_TRUE(config->VerifyFile(config->BinDir + "b.dll"));
    EXPECT_EQ(verified, 2);
    EXPECT_EQ(batches, 1);
    // Both files go through a single engine load.
    EXPECT_EQ(loads, 1);
    ASSERT_FALSE(progress.empty());
    // Progress counts through the batch, from 1/2 up to 2/2.
    EXPECT_EQ(progress.front(), "1/2");
    EXPECT_EQ(progress.back(), "2/2");
    EXPECT_TRUE(updater->BasicComplete());
    EXPECT_FALSE(downloads->IsBusy());
}

TEST_F(Downloads, AFileThatDoesNotMatchItsDigestIsNeverInstalledAndStoppingEndsTheWait)
{
    Serve({{"a.dll", "first component"}}, "tampered bytes");
    worker->QueueDownloadComponents(false);
    worker->SetActive(true);
    // The mismatch fails the download with code 6 and it is announced.
    ASSERT_TRUE(PumpUntil([this] { return !failures.empty(); }, 30000));
    // The digest mismatch is reported once, with code 6.
    EXPECT_EQ(failures, std::vector<int>{6});
    EXPECT_FALSE(Env.FileExists(config->BinDir + "a.dll"));
    EXPECT_EQ(verified, 0);
    // The dialog's close stops them all: the waiting task ends, incomplete.
    downloads->StopAll();
    ASSERT_TRUE(PumpUntil([this] { return allDone; }, 30000));
    // A non-empty message marks the run as incomplete, and no batch is counted as done.
    EXPECT_NE(message, "");
    EXPECT_EQ(batches, 0);
}

TEST_F(Downloads, ClosingShutsTheEngineDownAndThenLetsTheWindowGo)
{
    Serve({{"a.dll", "first component"}});
    RunDownloadAll();
    worker->ShutdownDownloads();
    ASSERT_TRUE(PumpUntil([this] { return closed == 1; }));
    // Once only, however long the loop goes on.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Ui.ProcessPending();
    EXPECT_EQ(closed, 1);
}

} // namespace
