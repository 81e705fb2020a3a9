// One stand-in tool as an executable: the tool is chosen by this program's
// own file name, the virtual stick's folder by VELTRA_STICK_STATE.
#include "StandIns.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

// Long past the time-outs the tests give a hung tool, short enough to end soon after.
constexpr int kHangSeconds = 4;

int main(int argc, char** argv)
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
    // The full path of this file, whatever the caller typed.
    const std::string program = _pgmptr ? _pgmptr : argv[0];
#else
    const std::string program = argv[0];
#endif
    const size_t slash = program.find_last_of("\\/");
    run.ToolFolder = slash == std::string::npos ? "." : program.substr(0, slash);
    const int code = RunStandIn(program, std::vector<std::string>(argv + 1, argv + argc), run);
    if (run.Hangs)
        std::this_thread::sleep_for(std::chrono::seconds(kHangSeconds));
    std::fwrite(run.Output.data(), 1, run.Output.size(), stdout);
    std::fflush(stdout);
    return code < 0 ? 101 : code;
}
