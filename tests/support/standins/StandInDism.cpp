// DISM's stand-in: "/English" first, then the help ("/?"), the driver export's
// help ("/online /Export-Driver /?") or the export itself ("/online
// /Export-Driver /Destination:<folder>"), which writes two driver folders into
// the existing folder and counts them as it goes. Every answer starts with
// the folder it was started in. Faults: "dism.oldhelp" (a DISM without the
// driver export: its option is unknown), "dism.lowerhelp" (the export's help
// in lower case, without "Destination"), "dism.shorthelp" (a help of two
// lines), "dism.fail" (error line, exit code 1726), "dism.hang" (prints its
// first line and never ends).
#include "StandIns.h"

#include "support/VirtualStick.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

fs::path U8(const std::string& text)
{
    return fs::path(std::u8string(text.begin(), text.end()));
}

constexpr const char* kHelp =
    "Deployment image servicing tool\r\n\r\nDISM.exe [dism_options] {Imaging_command} "
    "[<Imaging_arguments>]\r\n\r\nIMAGE SPECIFICATIONS:\r\n  /Online\r\n  /Image\r\n";
constexpr const char* kExportHelp = "/Export-Driver /Destination:<path_to_destination_folder>\r\n\r\n"
                                    "  Exports all third-party driver packages.\r\n";

} // namespace

int StandInDism(const std::vector<std::string>& args, TStandInRun& run)
{
    run.Output = "Working folder: " + run.WorkDir + "\r\n";
    if (args.empty() || args[0] != "/English") {
        run.Output += "Error: 87\r\n\r\nThe language option must come first.\r\n";
        return 87;
    }
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    const bool help = rest == std::vector<std::string>{"/?"};
    TVirtualStick stick(run.StateFolder);
    TStickState state = stick.Load();
    // Each help fault belongs to the run it changes.
    const bool oldHelp = !help && state.Fail("dism.oldhelp");
    const bool lowerHelp = !help && state.Fail("dism.lowerhelp");
    const bool shortHelp = help && state.Fail("dism.shorthelp");
    const bool fails = state.Fail("dism.fail");
    run.Hangs = state.Fail("dism.hang");
    stick.Save(state);
    if (run.Hangs)
        return 0;
    if (fails) {
        run.Output += "Error: 1726\r\n";
        return 1726;
    }
    if (help) {
        run.Output += shortHelp ? "Deployment image servicing tool\r\n" : kHelp;
        return 0;
    }
    if (rest.size() != 3 || rest[0] != "/online" || rest[1] != "/Export-Driver") {
        run.Output += "Error: 87\r\n\r\nThe option is unknown.\r\n";
        return 87;
    }
    if (oldHelp) {
        run.Output += "Error: 87\r\n\r\nUnknown option: /Export-Driver\r\n";
        return 87;
    }
    if (rest[2] == "/?") {
        run.Output += lowerHelp ? "  dism /online /export-driver <folder>\r\n" : kExportHelp;
        return 0;
    }
    const std::string prefix = "/Destination:";
    if (rest[2].rfind(prefix, 0) != 0) {
        run.Output += "Error: 87\r\n";
        return 87;
    }
    const fs::path target = U8(run.HostPath(rest[2].substr(prefix.size())));
    std::error_code error;
    if (!fs::is_directory(target, error)) {
        run.Output += "Error: 3\r\n\r\nThe system cannot find the path specified.\r\n";
        return 3;
    }
    const char* drivers[] = {"oem1.inf", "oem7.inf"};
    int n = 0;
    for (const char* name : drivers) {
        const fs::path folder = target / (std::string(name) + "_amd64_0f3a");
        fs::create_directories(folder, error);
        std::ofstream(folder / name, std::ios::binary) << "[Version]\r\n";
        run.Output += "Exporting " + std::to_string(++n) + " of 2 - " + name + "\r\n";
    }
    run.Output += "The operation completed successfully.\r\n";
    return 0;
}
