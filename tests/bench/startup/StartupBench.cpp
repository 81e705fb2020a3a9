// startup_vs_minimal_window: the time from starting Veltra.exe until its main
// window is visible, over the same for a minimal window program, both started
// from here under the same system. Each program runs several times in turn;
// the medians are compared.
//   veltra_startup_bench VELTRA.EXE MINIMAL.EXE
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kRuns = 7;
constexpr DWORD kPatienceMs = 30000;

struct TWindowSearch {
    DWORD processId;
    bool found;
};

BOOL CALLBACK FindVisibleWindow(HWND window, LPARAM param)
{
    auto* search = reinterpret_cast<TWindowSearch*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search->processId && IsWindowVisible(window) && !GetWindow(window, GW_OWNER)) {
        search->found = true;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK CloseWindows(HWND window, LPARAM processId)
{
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == static_cast<DWORD>(processId))
        PostMessageW(window, WM_CLOSE, 0, 0);
    return TRUE;
}

// Seconds until the program shows a top-level window; negative on failure.
double TimeToWindow(const fs::path& program)
{
    std::wstring command = L"\"" + program.wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    LARGE_INTEGER frequency, start, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        program.parent_path().wstring().c_str(), &startup, &process))
        return -1;
    double seconds = -1;
    for (;;) {
        TWindowSearch search{process.dwProcessId, false};
        EnumWindows(FindVisibleWindow, reinterpret_cast<LPARAM>(&search));
        QueryPerformanceCounter(&now);
        const double elapsed = double(now.QuadPart - start.QuadPart) / double(frequency.QuadPart);
        if (search.found) {
            seconds = elapsed;
            break;
        }
        if (elapsed * 1000 > kPatienceMs || WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0)
            break;
        Sleep(1);
    }
    // Each run ends before the next starts: Veltra admits one instance at a time.
    EnumWindows(CloseWindows, static_cast<LPARAM>(process.dwProcessId));
    if (WaitForSingleObject(process.hProcess, kPatienceMs) != WAIT_OBJECT_0)
        TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return seconds;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: veltra_startup_bench VELTRA.EXE MINIMAL.EXE\n");
        return 2;
    }
    // A copy of its own, so the program prepares its folder once, in the warm-up run.
    std::random_device random;
    const fs::path folder = fs::temp_directory_path() / (L"veltra-bench-" + std::to_wstring(random()));
    fs::create_directories(folder);
    const fs::path veltra = folder / L"Veltra.exe";
    fs::copy_file(argv[1], veltra);
    const fs::path minimal = fs::absolute(argv[2]);

    std::vector<double> veltraTimes, minimalTimes;
    bool ok = TimeToWindow(veltra) > 0 && TimeToWindow(minimal) > 0; // warm-up
    for (int run = 0; ok && run < kRuns; ++run) {
        veltraTimes.push_back(TimeToWindow(veltra));
        minimalTimes.push_back(TimeToWindow(minimal));
        ok = veltraTimes.back() > 0 && minimalTimes.back() > 0;
    }
    std::error_code error;
    fs::remove_all(folder, error);
    if (!ok) {
        std::fprintf(stderr, "a program showed no window\n");
        return 1;
    }
    const double ours = Median(veltraTimes), theirs = Median(minimalTimes);
    std::fprintf(stderr, "startup: Veltra %.0f ms, minimal window %.0f ms (medians of %d)\n", ours * 1000,
                 theirs * 1000, kRuns);
    std::printf("startup_vs_minimal_window %.3f\n", ours / theirs);
    return 0;
}
