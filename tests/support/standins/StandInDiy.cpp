// The personalisation tool: a user who picks a new background, edits the
// message and the menu and deselects one optional image, saving into the
// custom folder. It finds the working copies where the real tool does: in
// %APPDATA%\Veltra.
#include "StandIns.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

fs::path U8(const std::string& text)
{
    return fs::path(std::u8string(text.begin(), text.end()));
}

bool Read(const std::string& file, std::string& bytes)
{
    std::ifstream in(U8(file), std::ios::binary);
    if (!in)
        return false;
    std::ostringstream text;
    text << in.rdbuf();
    bytes = text.str();
    return true;
}

bool Write(const std::string& file, const std::string& bytes)
{
    std::ofstream out(U8(file), std::ios::binary | std::ios::trunc);
    out << bytes;
    return static_cast<bool>(out);
}

// The choices with the first item of section [Veltra] switched off.
std::string DeselectFirst(const std::string& choices)
{
    std::istringstream in(choices);
    std::string line, result;
    bool inSection = false, done = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] == '[')
            inSection = line == "[Veltra]";
        else if (inSection && !done && line.find('=') != std::string::npos) {
            line = line.substr(0, line.find('=')) + "=0";
            done = true;
        }
        result += line + "\r\n";
    }
    return result;
}

} // namespace

int StandInDiy(const std::vector<std::string>& arguments, TStandInRun& run)
{
    const char* appData = std::getenv("APPDATA");
    if (!arguments.empty() || !appData || !*appData)
        return 2;
    const std::string folder = run.HostPath(std::string(appData) + "\\Veltra\\");
    const std::string custom = run.HostPath(std::string(appData) + "\\Veltra\\Custom\\");
    std::string desk, message, menu, choices;
    if (!Read(folder + "Desk.tmp", desk) || !Read(folder + "MSG", message) ||
        !Read(folder + "MENU.LST", menu) || !Read(folder + "MYSET", choices))
        return 3;
    std::error_code error;
    fs::create_directories(U8(custom), error);
    const bool saved = Write(custom + "Desk.jpg", desk + " (a new picture)") &&
                       Write(custom + "MESSAGE", message + "\r\nedited message") &&
                       Write(custom + "MENU.LST", menu + "\r\n# edited menu") &&
                       Write(custom + "MYSET", DeselectFirst(choices));
    return saved ? 0 : 4;
}
