// One stand-in tool as an executable: the tool is chosen by this program's
// own file name, the virtual stick's folder by VELTRA_STICK_STATE.
#include "StandIns.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#ifdef _WIN32
#include "base/Utf.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#endif

// Long past the time-outs the tests give a hung tool, short enough to end soon after.
constexpr int kHangSeconds = 4;

int main(int argc, [[maybe_unused]] char** argv)
{
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    const char* state = std::getenv("VELTRA_STICK_STATE");
    if (!state || argc < 1)
        return 100;
    TStandInRun run;
    run.StateFolder = state;
#ifdef _WIN32
    // The full path of this file, whatever the caller typed, and the
    // arguments in UTF-8: argv holds them in the ANSI code page, which cannot
    // carry every name.
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    const std::string program = Utf16ToUtf8(reinterpret_cast<const char16_t*>(path));
    wchar_t folder[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, folder);
    run.WorkDir = Utf16ToUtf8(reinterpret_cast<const char16_t*>(folder));
    std::vector<std::string> arguments =
        SplitStandInCommandLine(Utf16ToUtf8(reinterpret_cast<const char16_t*>(GetCommandLineW())));
    if (!arguments.empty())
        arguments.erase(arguments.begin());
#else
    const std::string program = argv[0];
    const std::vector<std::string> arguments(argv + 1, argv + argc);
#endif
    const size_t slash = program.find_last_of("\\/");
    run.ToolFolder = slash == std::string::npos ? "." : program.substr(0, slash);
    const int code = RunStandIn(program, arguments, run);
    if (run.Hangs)
        std::this_thread::sleep_for(std::chrono::seconds(kHangSeconds));
    std::fwrite(run.Output.data(), 1, run.Output.size(), stdout);
    std::fflush(stdout);
    return code < 0 ? 101 : code;
}
