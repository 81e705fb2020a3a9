// oscdimg's stand-in: checks the two command lines the adapter builds, and
// writes the image file: a text naming the boot file, the label and every
// staged file, so a test sees which folder was read. It prints "Done." like
// the tool. Fault: "oscdimg.fail" (an error line instead, exit code 1).
#include "StandIns.h"

#include "support/VirtualStick.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

namespace fs = std::filesystem;

namespace {

fs::path U8(const std::string& text)
{
    return fs::path(std::u8string(text.begin(), text.end()));
}

std::string Text(const fs::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.rfind(prefix, 0) == 0;
}

int Fail(TStandInRun& run, const std::string& line)
{
    run.Output = line + "\r\n";
    return 1;
}

} // namespace

int StandInOscdimg(const std::vector<std::string>& args, TStandInRun& run)
{
    // -m -o -h, then "-u1 -udfver102" (etfsboot.com) or "-n" (grldr), then
    // -b<boot file> -l<label> <folder> <image>.
    const std::vector<std::string> udf{"-m", "-o", "-h", "-u1", "-udfver102"};
    const std::vector<std::string> grldr{"-m", "-o", "-h", "-n"};
    const bool isUdf = args.size() == udf.size() + 4 && std::equal(udf.begin(), udf.end(), args.begin());
    const bool isGrldr =
        args.size() == grldr.size() + 4 && std::equal(grldr.begin(), grldr.end(), args.begin());
    if (!isUdf && !isGrldr)
        return Fail(run, "ERROR: Invalid command line");
    const auto rest = args.end() - 4;
    const std::string boot = rest[0], label = rest[1], folder = rest[2], image = rest[3];
    if (!StartsWith(boot, "-b") || !StartsWith(label, "-l"))
        return Fail(run, "ERROR: Invalid command line");
    const std::string bootName = boot.substr(boot.find_last_of("\\/") + 1);
    if (bootName != (isUdf ? "etfsboot.com" : "grldr") ||
        !fs::is_regular_file(U8(run.HostPath(boot.substr(2)))))
        return Fail(run, "ERROR: Could not open boot sector file \"" + boot.substr(2) + "\"");
    if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/'))
        return Fail(run, "ERROR: Invalid source path \"" + folder + "\"");
    const fs::path source = U8(run.HostPath(folder));
    std::error_code error;
    if (!fs::is_directory(source, error))
        return Fail(run, "ERROR: Could not find source directory \"" + folder + "\"");

    TVirtualStick stick(run.StateFolder);
    TStickState state = stick.Load();
    const bool fails = state.Fail("oscdimg.fail");
    stick.Save(state);
    if (fails)
        return Fail(run, "ERROR: Could not write the image file");

    std::set<std::string> names;
    for (fs::recursive_directory_iterator it(source, error), end; !error && it != end; it.increment(error)) {
        if (it->is_regular_file())
            names.insert(Text(fs::relative(it->path(), source)));
    }
    std::ofstream out(U8(run.HostPath(image)), std::ios::binary | std::ios::trunc);
    out << "boot=" << bootName << "\nlabel=" << label.substr(2) << "\n";
    for (const std::string& name : names)
        out << "file=" << name << "\n";
    if (!out.flush())
        return Fail(run, "ERROR: Could not write the image file");
    run.Output = "Scanning source tree\r\n100% complete\r\n\r\nDone.\r\n";
    return 0;
}
