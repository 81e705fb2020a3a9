// OSFMount.com's stand-in: mounts an image file as a drive letter and takes
// it off again, with the two command lines the mounter builds. It needs the
// driver OSFMount.sys beside it. Mounting maps the letter to a folder of the
// state folder that names the image (in "image.txt"); natively the letter
// then leads there for the program's paths. It prints "Done." on success.
// Faults: "osfmount.fail" (an error line, exit code 1), "osfmount.silent"
// (prints nothing), "osfmount.hang" (never ends).
#include "StandIns.h"

#include "support/VirtualStick.h"

#include <filesystem>
#include <fstream>

#ifndef _WIN32
#include "platform/posix/HostPaths.h"
#endif

namespace fs = std::filesystem;

namespace {

fs::path U8(const std::string& text)
{
    return fs::path(std::u8string(text.begin(), text.end()));
}

int Fail(TStandInRun& run, const std::string& line)
{
    run.Output = line + "\r\n";
    return 1;
}

bool IsDrive(const std::string& text)
{
    return text.size() == 2 && text[1] == ':' && text[0] >= 'A' && text[0] <= 'Z';
}

} // namespace

int StandInOSFMount(const std::vector<std::string>& args, TStandInRun& run)
{
    const bool mount = args.size() == 7 && args[0] == "-a" && args[1] == "-t" && args[2] == "file" &&
                       args[3] == "-f" && args[5] == "-m" && IsDrive(args[6]);
    const bool unmount = args.size() == 3 && args[0] == "-D" && args[1] == "-m" && IsDrive(args[2]);
    if (!mount && !unmount)
        return Fail(run, "Error: invalid command line");
    if (!fs::is_regular_file(U8(run.ToolFolder + "/OSFMount.sys")))
        return Fail(run, "Error: the driver OSFMount.sys is missing");

    TVirtualStick stick(run.StateFolder);
    TStickState state = stick.Load();
    const bool fails = state.Fail("osfmount.fail");
    const bool silent = state.Fail("osfmount.silent");
    run.Hangs = state.Fail("osfmount.hang");
    stick.Save(state);
    if (run.Hangs)
        return 0;
    if (fails)
        return Fail(run, "Error: the device could not be created");
    if (silent)
        return 0;

    const std::string drive = unmount ? args[2] : args[6];
    const fs::path folder = U8(run.StateFolder) / "osfmount" / drive.substr(0, 1);
    std::error_code error;
    if (unmount) {
        if (!fs::is_directory(folder, error))
            return Fail(run, "Error: no image is mounted at " + drive);
        fs::remove_all(folder, error);
#ifndef _WIN32
        MapHostDrive(drive[0], "");
#endif
        run.Output = "Dismounting " + drive + "\r\nDone.\r\n";
        return 0;
    }
    const std::string image = args[4];
    if (!fs::is_regular_file(U8(run.HostPath(image)), error))
        return Fail(run, "Error: cannot open " + image);
    if (fs::exists(folder, error))
        return Fail(run, "Error: " + drive + " is in use");
    fs::create_directories(folder, error);
    std::ofstream(folder / "image.txt", std::ios::binary) << image;
#ifndef _WIN32
    const std::u8string host = folder.u8string();
    MapHostDrive(drive[0], std::string(host.begin(), host.end()));
#endif
    run.Output = "Creating device\r\nMounting " + image + " at " + drive + "\r\nDone.\r\n";
    return 0;
}
