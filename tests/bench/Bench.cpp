// Performance figures, one line each: "name value".
#include "base/SampledDigest.h"
#include "core/AppConfig.h"
#include "core/FileDigest.h"
#include "engine/UiDispatcher.h"
#include "engine/WorkThread.h"
#include "imaging/WimlibClass.h"
#include "imaging/WinImagingClass.h"
#include "localmode/LocalMachineRig.h"
#include "platform/Services.h"
#include "platform/VolumeFiles.h"
#include "platform/posix/HostPaths.h"
#include "support/FakeAppEnvironment.h"
#include "support/PipeLauncher.h"
#include "tools/SevenZipClass.h"
#include "usbmaker/StickRig.h"

#include <ctime>
#include <thread>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

using TClock = std::chrono::steady_clock;

double Seconds(TClock::time_point start)
{
    return std::chrono::duration<double>(TClock::now() - start).count();
}

// Throughput of FileSHA1 over that of the openssl command on the same 1 GiB
// file; each side gets the best of three runs, so the page cache is warm for both.
int FileSha1VsOpenssl()
{
    namespace fs = std::filesystem;
    const fs::path folder =
        fs::temp_directory_path() / ("veltra-bench-" + std::to_string(std::random_device{}()));
    fs::create_directories(folder);
    const fs::path file = folder / "data.bin";
    {
        std::ofstream out(file, std::ios::binary);
        std::string block(1 << 20, '\0');
        std::mt19937_64 random(42);
        for (char& c : block)
            c = static_cast<char>(random());
        for (int i = 0; i < 1024; ++i) {
            block[0] = static_cast<char>(i); // no two blocks alike
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
    }

    double ours = 1e9, theirs = 1e9;
    std::string ourDigest, theirDigest;
    const std::string command = "openssl dgst -sha1 -r '" + file.string() + "'";
    for (int run = 0; run < 3; ++run) {
        auto start = TClock::now();
        FILE* pipe = popen(command.c_str(), "r");
        std::array<char, 128> line{};
        if (!pipe || !fgets(line.data(), line.size(), pipe)) {
            std::fprintf(stderr, "openssl did not run\n");
            fs::remove_all(folder);
            return 1;
        }
        pclose(pipe);
        theirs = std::min(theirs, Seconds(start));
        theirDigest = std::string(line.data(), 40);

        start = TClock::now();
        ourDigest = FileSHA1(file.string());
        ours = std::min(ours, Seconds(start));
    }
    fs::remove_all(folder);
    for (char& c : theirDigest)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (ourDigest != theirDigest) {
        std::fprintf(stderr, "digests differ: %s %s\n", ourDigest.c_str(), theirDigest.c_str());
        return 1;
    }
    // Throughput ratio: same bytes, so the inverse ratio of times.
    std::printf("filesha1_vs_openssl %.3f\n", theirs / ours);
    return 0;
}

// The component fingerprint reads at most eight 64 KiB blocks, so a 4 GiB
// (sparse) file should cost about what a 1 MiB file costs.
int FileHash4gVs1m()
{
    namespace fs = std::filesystem;
    const fs::path folder =
        fs::temp_directory_path() / ("veltra-bench-" + std::to_string(std::random_device{}()));
    fs::create_directories(folder);
    const fs::path big = folder / "big.bin", small = folder / "small.bin";
    std::ofstream(big, std::ios::binary).put('x');
    fs::resize_file(big, 4ull << 30);
    {
        std::ofstream out(small, std::ios::binary);
        out << std::string(1 << 20, 'y');
    }
    const auto best = [](const fs::path& file) {
        double time = 1e9;
        for (int run = 0; run < 200; ++run) {
            const auto start = TClock::now();
            if (SampledFileDigest(file.string()).empty())
                return -1.0;
            time = std::min(time, Seconds(start));
        }
        return time;
    };
    const double bigTime = best(big), smallTime = best(small);
    fs::remove_all(folder);
    if (bigTime < 0 || smallTime <= 0) {
        std::fprintf(stderr, "fingerprint failed\n");
        return 1;
    }
    std::printf("filehash_4g_vs_1m %.3f\n", bigTime / smallTime);
    return 0;
}

} // namespace

// CPU time of a running worker with nothing to do over 10 s of wall time, as a
// percentage of one core. The full edition keeps the network out of it.
int WorkerIdleCpuPercent()
{
    TFakeAppEnvironment env;
    TAppConfig config(env);
    config.OnlineEdition = false;
    TQueuedUiDispatcher ui;
    TWorkServices services;
    services.Ui = &ui;
    services.Config = &config;
    TWorkThread worker(services);
    timespec begin{}, end{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &begin);
    const auto start = TClock::now();
    worker.SetActive(true);
    while (Seconds(start) < 10)
        ui.WaitAndProcess(100);
    worker.SetActive(false);
    const double wall = Seconds(start);
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &end);
    const double cpu = double(end.tv_sec - begin.tv_sec) + double(end.tv_nsec - begin.tv_nsec) / 1e9;
    std::printf("worker_idle_cpu_percent %.3f\n", 100.0 * cpu / wall);
    return 0;
}

// Extraction of a 7z archive of 256 MiB in a few thousand files through
// TSevenZipClass over the time of the 7z command for the same archive, each
// into a fresh folder; the same library does the work on both sides, so what
// remains is our overhead. Each side gets the best of three runs.
int ExtractVs7z()
{
    namespace fs = std::filesystem;
    TFakeAppEnvironment env;
    TAppConfig config(env);
    const std::string library = config.BinDir + "7za.dll";
    env.ForceFolder(config.BinDir);
    fs::create_symlink("/usr/lib/p7zip/7z.so", HostPath(library));
    config.RecordFileHash(library);

    // 4096 files of 64 KiB (256 MiB) in 64 folders, half of each file random,
    // half repeating, so that decoding weighs and so does writing the files.
    const std::string payload = HostPath("C:\\Payload");
    std::mt19937_64 random(7);
    std::uint64_t total = 0;
    for (int i = 0; i < 4096; ++i) {
        const fs::path file =
            fs::path(payload) / ("dir" + std::to_string(i % 64)) / ("file" + std::to_string(i) + ".bin");
        fs::create_directories(file.parent_path());
        std::string bytes(65536, '\0');
        for (size_t at = 0; at < bytes.size() / 2; ++at)
            bytes[at] = static_cast<char>(random());
        for (size_t at = bytes.size() / 2; at < bytes.size(); ++at)
            bytes[at] = static_cast<char>(at % 251);
        total += bytes.size();
        std::ofstream(file, std::ios::binary) << bytes;
    }
    const std::string archive = "C:\\Data\\Bench.7z";
    env.ForceFolder("C:\\Data");
    const std::string password = config.Services.ArchivePassword;
    const std::string pack = "cd '" + payload + "' && 7z a -bd -bso0 -bsp0 -mx=3 '-p" + password + "' '" +
                             HostPath(archive) + "' . >/dev/null";
    if (std::system(pack.c_str()) != 0) {
        std::fprintf(stderr, "7z a failed\n");
        return 1;
    }
    fs::remove_all(payload);

    // Each run starts with the other side's writes on disk, and the sides take turns going first.
    const auto theirRun = [&](int run) {
        const std::string folder = HostPath("C:\\Theirs" + std::to_string(run));
        const std::string command = "7z x -bd -bso0 -bsp0 -y '-p" + password + "' '-o" + folder + "' '" +
                                    HostPath(archive) + "' >/dev/null";
        sync();
        const auto start = TClock::now();
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "7z x failed\n");
            return -1.0;
        }
        const double time = Seconds(start);
        fs::remove_all(folder);
        return time;
    };
    const auto ourRun = [&](int run) {
        TSevenZipClass sevenZip(config, env);
        std::string error;
        const std::string folder = "C:\\Ours" + std::to_string(run) + "\\";
        sync();
        const auto start = TClock::now();
        if (!sevenZip.Extract(archive, folder, {}, password, error)) {
            std::fprintf(stderr, "extraction failed: %s\n", error.c_str());
            return -1.0;
        }
        const double time = Seconds(start);
        std::error_code sizeError;
        if (fs::file_size(HostPath(folder + "dir0\\file0.bin"), sizeError) != 65536) {
            std::fprintf(stderr, "extraction incomplete\n");
            return -1.0;
        }
        fs::remove_all(HostPath(folder));
        return time;
    };
    double ours = 1e9, theirs = 1e9;
    for (int run = 0; run < 3; ++run) {
        const double first = run % 2 ? ourRun(run) : theirRun(run);
        const double second = run % 2 ? theirRun(run) : ourRun(run);
        if (first < 0 || second < 0)
            return 1;
        ours = std::min(ours, run % 2 ? first : second);
        theirs = std::min(theirs, run % 2 ? second : first);
    }
    std::fprintf(stderr, "extract_vs_7z: %.1f MiB, ours %.3f s, 7z %.3f s\n", total / 1048576.0, ours,
                 theirs);
    std::printf("extract_vs_7z %.3f\n", ours / theirs);
    return 0;
}

// Wall time of a whole scheme-0 make with EFI on the virtual stick, the tools
// being instant stand-ins and the waits prescribed for the pipeline skipped;
// the best of three makes, each on a fresh stick.
int MakeOverheadSeconds()
{
    double best = 1e9;
    std::uint64_t skipped = 0;
    for (int run = 0; run < 3; ++run) {
        TStickRig rig;
        if (!rig.Ready())
            return 1;
        const auto start = TClock::now();
        const auto outcome = rig.Make(0, true, fstFAT32);
        const double took = Seconds(start);
        if (!outcome || !outcome->empty()) {
            std::fprintf(stderr, "make_overhead_seconds: the make failed: %s\n",
                         outcome ? outcome->c_str() : "no end");
            return 1;
        }
        best = std::min(best, took);
        skipped = rig.SkippedWaitMs;
    }
    std::fprintf(stderr, "make_overhead_seconds: prescribed waits skipped %.1f s\n", skipped / 1000.0);
    std::printf("make_overhead_seconds %.3f\n", best);
    return 0;
}

// A BIOS menu install of version 3 with a 1 GiB image through the worker
// (the tools' stand-ins in process) over cp of the files it copies (the
// image, Boot.sdi, ExTools.wim) to a fresh folder of the same file system;
// the best of three of each, in one run.
int LocalInstallVsCopy()
{
    namespace fs = std::filesystem;
    TLocalMachineRig rig;
    if (!rig.Ready())
        return 1;
    rig.PutImage("10PE64.wim", 1ull << 30);
    double ours = 1e9, theirs = 1e9;
    // Each side starts with the page cache warm and nothing left to write back
    // from the side before.
    const auto settle = [] { return std::system("sync") == 0; };
    for (int run = 0; run < 3; ++run) {
        settle();
        auto start = TClock::now();
        const std::string message = rig.Install(TLocalMachineRig::Request(0));
        const double took = Seconds(start);
        if (!message.empty()) {
            std::fprintf(stderr, "local_install_vs_copy: the install failed: %s\n", message.c_str());
            return 1;
        }
        ours = std::min(ours, took);

        const fs::path target = rig.temp.Path("copy" + std::to_string(run));
        fs::create_directories(target);
        std::string command = "cp";
        for (const std::string& file :
             {rig.config.FileDir + "10PE64.wim", std::string("C:\\IVLT\\Boot.sdi"), rig.config.ExToolsWim})
            command += " '" + HostPath(file) + "'";
        command += " '" + target.string() + "/'";
        settle();
        start = TClock::now();
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "local_install_vs_copy: cp failed\n");
            return 1;
        }
        theirs = std::min(theirs, Seconds(start));
        fs::remove_all(target);
        if (!rig.Remove(0, true).empty()) {
            std::fprintf(stderr, "local_install_vs_copy: the removal failed\n");
            return 1;
        }
    }
    std::fprintf(stderr, "local_install_vs_copy: install %.3f s, cp %.3f s\n", ours, theirs);
    std::printf("local_install_vs_copy %.2f\n", ours / theirs);
    return 0;
}

// Starts argv with its output on a pipe and reads it to the end; true on exit code 0.
bool SpawnDrained(const std::vector<std::string>& words)
{
    int ends[2];
    if (pipe(ends) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 2);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    std::vector<char*> argv;
    for (const std::string& word : words)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    char buffer[8192];
    while (spawned == 0 && read(ends[0], buffer, sizeof buffer) > 0) {
    }
    close(ends[0]);
    int status = -1;
    if (spawned == 0)
        waitpid(child, &status, 0);
    return spawned == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Capture (XPRESS) of a 512 MiB generated tree through the wimlib adapter over
// the same wimlib-imagex argv started directly with its output drained; the
// tool writes unbuffered on both sides, as it does into a console pipe on
// Windows. The best of three of each, in one run.
int WimlibCaptureOverhead()
{
    class TServices : public IServiceManager {
    public:
        bool StartType(const std::string&, std::uint32_t& startType) override
        {
            startType = kServiceDemandStart;
            return true;
        }
        bool SetStartType(const std::string&, std::uint32_t) override { return true; }
    } services;
    class TAttributes : public IVolumeFiles {
    public:
        bool SetAttributes(const std::string&, std::uint32_t) override { return true; }
        bool MoveFileOver(const std::string&, const std::string&) override { return false; }
        bool RemoveEmptyFolder(const std::string&) override { return false; }
        bool SetLabel(const std::string&, const std::string&) override { return false; }
    } attributes;

    TFakeAppEnvironment env;
    env.AddDrive("D:\\", {});
    TAppConfig config(env);
    TPipeLauncher launcher;
    TWinImagingClass images;
    TWimlibClass wimlib(config, launcher, services, attributes, images, true);
    for (const std::string& file : {wimlib.ToolPath, wimlib.LibraryPath}) {
        env.Put(file, "component");
        config.RecordFileHash(file);
    }
    launcher.Programs[wimlib.ToolPath] = {"stdbuf", "-o0", "wimlib-imagex"};
    // 128 files of 4 MiB, half random and half text-like, so XPRESS has work.
    std::mt19937_64 random(7);
    std::string block(4 << 20, '\0');
    for (int i = 0; i < 128; ++i) {
        for (std::size_t at = 0; at < block.size(); at += 8) {
            const std::uint64_t value = random();
            for (int b = 0; b < 8; ++b)
                block[at + b] = i % 2 ? static_cast<char>(value >> (8 * b))
                                      : static_cast<char>('a' + (value >> (8 * b)) % 16);
        }
        env.Put("C:\\Src\\Dir" + std::to_string(i % 8) + "\\" + std::to_string(i) + ".bin", block);
    }
    std::uint64_t lines = 0;
    wimlib.OnOutput = [&](TWimlibClass&, int, const std::string&) { ++lines; };
    wimlib.OnPercent = [](TWimlibClass&, int, int) {};
    const std::string wim = "D:\\B\\10.wim";
    double ours = 1e9, theirs = 1e9;
    for (int run = 0; run < 3; ++run) {
        std::filesystem::remove(HostPath(wim));
        auto start = TClock::now();
        if (!wimlib.Capture("C:\\Src", wim, false, false, clFast, "bench", "bench")) {
            std::fprintf(stderr, "wimlib_capture_overhead: capture failed: %s\n", wimlib.LastError.c_str());
            return 1;
        }
        ours = std::min(ours, Seconds(start));
        const std::vector<std::string> argv = launcher.Arguments.back();
        std::filesystem::remove(HostPath(wim));
        start = TClock::now();
        if (!SpawnDrained(argv)) {
            std::fprintf(stderr, "wimlib_capture_overhead: the direct run failed\n");
            return 1;
        }
        theirs = std::min(theirs, Seconds(start));
    }
    std::fprintf(stderr, "wimlib_capture_overhead: adapter %.3f s (%llu lines shown), direct %.3f s\n", ours,
                 static_cast<unsigned long long>(lines), theirs);
    std::printf("wimlib_capture_overhead %.3f\n", ours / theirs);
    return 0;
}

// ReadImageList on a WIM of 200 images over `wimlib-imagex info` on the same
// file (the process started and its output drained); the median of 31 runs of
// each, taking turns.
int WimListVsWiminfo()
{
    namespace fs = std::filesystem;
    const fs::path folder =
        fs::temp_directory_path() / ("veltra-bench-" + std::to_string(std::random_device{}()));
    const fs::path tree = folder / "tree";
    fs::create_directories(tree);
    std::ofstream(tree / "a.txt") << "a";
    const std::string wim = (folder / "200.wim").string();
    const auto quiet = [](const std::string& command) {
        return std::system((command + " >/dev/null").c_str()) == 0;
    };
    bool made = quiet("wimlib-imagex capture '" + tree.string() + "' '" + wim + "' image1 --compress=none");
    for (int i = 2; made && i <= 200; ++i) {
        made = quiet("wimlib-imagex append '" + tree.string() + "' '" + wim + "' image" + std::to_string(i) +
                     " --image-property DISPLAYNAME=显示" + std::to_string(i));
    }
    if (!made) {
        fs::remove_all(folder);
        std::fprintf(stderr, "wim_list_vs_wiminfo: wimlib-imagex could not make the WIM\n");
        return 1;
    }

    const std::string command = "wimlib-imagex info '" + wim + "'";
    const auto theirRun = [&] {
        const auto start = TClock::now();
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe)
            return -1.0;
        std::array<char, 65536> buffer{};
        std::size_t bytes = 0;
        for (std::size_t n; (n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
            bytes += n;
        const int status = pclose(pipe);
        const double took = Seconds(start);
        return status == 0 && bytes > 0 ? took : -1.0;
    };
    const auto ourRun = [&] {
        TWinImagingClass imaging;
        const auto start = TClock::now();
        const bool read = imaging.ReadImageList(wim);
        const double took = Seconds(start);
        const auto last = imaging.Get(199);
        return read && imaging.Count() == 200 && imaging.Images().size() == 200 && last &&
                       last->Name == "显示200"
                   ? took
                   : -1.0;
    };
    std::vector<double> ours, theirs;
    for (int run = 0; run < 31; ++run) {
        const double first = run % 2 ? ourRun() : theirRun();
        const double second = run % 2 ? theirRun() : ourRun();
        if (first < 0 || second < 0) {
            fs::remove_all(folder);
            std::fprintf(stderr, "wim_list_vs_wiminfo: a run failed (%s)\n", run % 2 ? "ours" : "info");
            return 1;
        }
        ours.push_back(run % 2 ? first : second);
        theirs.push_back(run % 2 ? second : first);
    }
    fs::remove_all(folder);
    const auto median = [](std::vector<double> times) {
        std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
        return times[times.size() / 2];
    };
    const double ourMedian = median(ours), theirMedian = median(theirs);
    std::fprintf(stderr, "wim_list_vs_wiminfo: ReadImageList %.3f ms, info %.3f ms\n", ourMedian * 1e3,
                 theirMedian * 1e3);
    std::printf("wim_list_vs_wiminfo %.3f\n", ourMedian / theirMedian);
    return 0;
}

// With names on the command line, only those figures are measured.
int main(int argc, char** argv)
{
    const struct {
        const char* Name;
        int (*Run)();
    } figures[] = {
        {"filesha1_vs_openssl", FileSha1VsOpenssl},
        {"filehash_4g_vs_1m", FileHash4gVs1m},
        {"worker_idle_cpu_percent", WorkerIdleCpuPercent},
        {"extract_vs_7z", ExtractVs7z},
        {"make_overhead_seconds", MakeOverheadSeconds},
        {"local_install_vs_copy", LocalInstallVsCopy},
        {"wimlib_capture_overhead", WimlibCaptureOverhead},
        {"wim_list_vs_wiminfo", WimListVsWiminfo},
    };
    int result = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::none_of(std::begin(figures), std::end(figures),
                         [&](const auto& f) { return std::string(argv[i]) == f.Name; })) {
            std::fprintf(stderr, "unknown figure: %s\n", argv[i]);
            return 2;
        }
    }
    for (const auto& figure : figures) {
        const bool wanted = argc == 1 || std::any_of(argv + 1, argv + argc, [&](const char* name) {
                                return std::string(name) == figure.Name;
                            });
        if (wanted)
            result |= figure.Run();
    }
    return result;
}
