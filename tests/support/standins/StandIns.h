#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Stand-ins for fbinst, GDisk32, BOOTICEx86, PartAssist and grubinst. Each accepts the
// command lines the adapters build (and nothing else), changes the virtual
// stick as the real tool would, and prints (or logs) what the adapters read.
// Each fails on request through the stick's faults, named in StandIns.cpp. The same
// code runs in process for the native tests and as small executables under
// wine.
struct TStandInRun {
    std::string StateFolder; // host folder of the virtual stick
    std::string ToolFolder;  // host folder of the running tool (PartAssist's logs go below it)
    // A path as the caller wrote it, as a path of the host.
    std::function<std::string(const std::string&)> HostPath = [](const std::string& path) { return path; };

    std::string WorkDir; // the folder the tool was started in, as the caller named it

    std::string Output;
    // The tool would go on past any time-out (a hung tool).
    bool Hangs = false;
};

// Runs the stand-in named by the program's file name ("fbinst.exe", ...,
// case ignored) with the arguments after the program. Returns the exit code;
// -1 for a program that has no stand-in.
int RunStandIn(const std::string& program, const std::vector<std::string>& arguments, TStandInRun& run);

// The stand-ins that do not work on the stick: oscdimg (either build's name)
// and the emulator myqemu.exe. See their files.
int StandInOscdimg(const std::vector<std::string>& arguments, TStandInRun& run);
int StandInQemu(const std::vector<std::string>& arguments, TStandInRun& run);

// The image mounter OSFMount.com and DISM (StandInOSFMount.cpp, StandInDism.cpp).
int StandInOSFMount(const std::vector<std::string>& arguments, TStandInRun& run);
int StandInDism(const std::vector<std::string>& arguments, TStandInRun& run);

// bcdedit on its store files (StandInBcdedit.cpp); the virtual stick is not involved.
int StandInBcdedit(const std::vector<std::string>& arguments, TStandInRun& run);

// The personalisation tool, on the working copies in %APPDATA%\Veltra (StandInDiy.cpp).
int StandInDiy(const std::vector<std::string>& arguments, TStandInRun& run);

// The download engine's firewall helper (StandInMiniTPFw.cpp): records its start.
int StandInMiniTPFw(const std::vector<std::string>& arguments, TStandInRun& run);

// A Windows command line split into arguments (quotes removed, a backslash
// before a quote keeps it), as the C runtime does.
std::vector<std::string> SplitStandInCommandLine(std::string_view commandLine);
