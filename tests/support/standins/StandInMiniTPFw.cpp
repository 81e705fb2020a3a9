// The engine's firewall helper's stand-in (MiniTPFw.exe): takes no arguments,
// and records each start as one line "<working folder>|<arguments>" in
// "minitpfw-starts.txt" in the state folder, so a test sees that it ran and
// where.
#include "StandIns.h"

#include <filesystem>
#include <fstream>

int StandInMiniTPFw(const std::vector<std::string>& arguments, TStandInRun& run)
{
    std::string line = run.WorkDir + "|";
    for (const std::string& argument : arguments)
        line += argument + " ";
    const std::string file = run.StateFolder + "/minitpfw-starts.txt";
    std::ofstream(std::filesystem::path(std::u8string(file.begin(), file.end())),
                  std::ios::binary | std::ios::app)
        << line << "\n";
    return arguments.empty() ? 0 : 87;
}
