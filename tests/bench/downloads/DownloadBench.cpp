// download_batch_vs_curl, the Windows half: a loopback file server serves
// kFiles generated files, each connection paced at kRate; the adapter
// downloads them as one batch through xldl.dll, loaded as the program loads
// it, and pumped every 10 ms as the worker pumps it, kRuns times. Prints the
// best batch's seconds and the files' addresses, then serves on until its
// input ends, so that ./dev bench can fetch the same files from the same
// server with curl.
//   veltra_download_bench
// Output: "batch SECONDS", one address a line, an empty line.
#include "core/AppConfig.h"
#include "core/ProcessRunner.h"
#include "net/XunleiClass.h"
#include "net/win32/WinXunleiSystem.h"
#include "platform/win32/ModulePath.h"
#include "platform/win32/WinAppEnvironment.h"
#include "platform/win32/WinFirewallPolicy.h"
#include "platform/win32/WinProcessLauncher.h"
#include "support/HttpFileHandler.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempFolder.h"

#include "base/PathText.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kFiles = 8;
constexpr std::size_t kFileBytes = 64u << 20;
constexpr std::uint64_t kRate = 100u << 20; // bytes per second and connection
constexpr std::size_t kPiece = 256u << 10;
constexpr DWORD kPassMs = 10;
constexpr DWORD kPatienceMs = 300000;
constexpr int kRuns = 3; // the best counts

std::string Bytes(std::size_t size, std::uint32_t seed)
{
    std::string data(size, '\0');
    for (std::size_t i = 0; i + 4 <= size; i += 4) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        data[i] = static_cast<char>(seed);
        data[i + 1] = static_cast<char>(seed >> 8);
        data[i + 2] = static_cast<char>(seed >> 16);
        data[i + 3] = static_cast<char>(seed >> 24);
    }
    return data;
}

// The system as it is, but the program lives in the scratch folder.
class TBenchEnvironment : public TWinAppEnvironment {
public:
    std::string ExePath() override { return Exe; }
    std::vector<std::string> Parameters() override { return {}; }
    std::string Exe;
};

double Seconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return double(to.QuadPart - from.QuadPart) / double(frequency.QuadPart);
}

// Seconds from queueing the files to the batch's end; negative when a file
// failed or arrived wrong.
double Batch(TAppConfig& config, TXunleiSystem system, const std::vector<std::string>& urls,
             const TTempFolder& scratch, const std::function<std::string(int)>& body)
{
    const int count = static_cast<int>(urls.size());
    std::vector<std::shared_ptr<TFileDownloadItem>> items;
    int completed = 0, failed = 0;
    bool done = false;
    TXunleiClass xl(config, std::move(system));
    xl.OnCompleted = [&](const TDownloadSnapshot&) { ++completed; };
    xl.OnFailed = [&](const TDownloadSnapshot& download) {
        ++failed;
        std::fprintf(stderr, "%s failed with code %d\n", download.Url.c_str(), download.ErrorCode);
    };
    xl.OnBatchDone = [&] { done = true; };
    LARGE_INTEGER start, now;
    QueryPerformanceCounter(&start);
    xl.Lock();
    for (int i = 0; i < count; ++i) {
        auto item = std::make_shared<TFileDownloadItem>();
        item->Url = urls[i];
        item->File = scratch.Path("downloads\\file" + std::to_string(i) + ".bin");
        xl.Enqueue(item, 3, 0, 0);
        items.push_back(item);
    }
    xl.Unlock();
    const DWORD began = GetTickCount();
    while (!done && failed == 0 && GetTickCount() - began < kPatienceMs) {
        xl.Pump();
        Sleep(kPassMs);
    }
    QueryPerformanceCounter(&now);
    if (!done || completed != count) {
        std::fprintf(stderr, "the batch did not complete: %d of %d\n", completed, count);
        return -1;
    }
    // Checked before the adapter goes, which deletes its downloads with their records.
    for (int i = 0; i < count; ++i) {
        std::string bytes;
        if (!config.Environment().ReadFile(items[i]->File, bytes) || bytes != body(i)) {
            std::fprintf(stderr, "%s arrived wrong\n", urls[i].c_str());
            return -1;
        }
    }
    return Seconds(start, now);
}

} // namespace

int wmain()
{
    THttpFileHandler files;
    const auto body = [](int i) { return Bytes(kFileBytes, 2463534242u + static_cast<std::uint32_t>(i)); };
    for (int i = 0; i < kFiles; ++i) {
        TServedFile file;
        file.Body = body(i);
        file.DripBytes = kPiece;
        file.BytesPerSecond = kRate;
        files.Put("/file" + std::to_string(i) + ".bin", std::move(file));
    }
    TLoopbackHttpServer server([&files](const TServedRequest& request) { return files.Serve(request); });

    TTempFolder scratch;
    TBenchEnvironment env;
    env.Exe = scratch.Path("prog\\Veltra.exe");
    env.ForceFolder(scratch.Path("prog\\Data\\Bin"));
    env.ForceFolder(scratch.Path("downloads"));
    TAppConfig config(env);
    const std::string library = config.BinDir + "xldl.dll";
    if (!env.CopyFileOver(ExtractFilePath(ExecutablePath()) + "xldl.dll", library)) {
        std::fprintf(stderr, "xldl.dll is not beside the bench\n");
        return 1;
    }
    config.RecordFileHash(library);

    TWinFirewallPolicy firewall;
    TWinProcessLauncher launcher;
    TProcessRunner runner{launcher, env.Files()};
    std::vector<std::string> urls;
    for (int i = 0; i < kFiles; ++i)
        urls.push_back(server.Url("/file" + std::to_string(i) + ".bin"));
    double best = 0;
    for (int run = 0; run < kRuns; ++run) {
        const double seconds = Batch(config, WinXunleiSystem(config, firewall, runner), urls, scratch, body);
        if (seconds < 0)
            return 1;
        best = run == 0 ? seconds : std::min(best, seconds);
    }
    std::printf("batch %.3f\n", best);
    for (const auto& url : urls)
        std::printf("%s\n", url.c_str());
    std::printf("\n");
    std::fflush(stdout);
    // Serving on for the other side until it closes this program's input.
    while (std::fgetc(stdin) != EOF) {
    }
    return 0;
}
