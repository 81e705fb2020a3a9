/*
 * Drives the fbinst tool to format, fill, inspect and wipe the boot area of a physical disk. Each
 * public call first checks the tool through Available, which also clears DiskLocked. It then
 * builds a command line that addresses the disk as (hdN) and runs it through Run, and PlainCommand
 * turns silent output into success and anything else into LastError. Info and AreaSize parse the
 * info output, and Wipe retries with growing pauses through the Sleep hook.
 */
#include "tools/FbinstClass.h"

#include "base/Text.h"
#include "core/AppConfig.h"
#include "core/ProcessRunner.h"
#include "core/StopScope.h"
#include "tools/ToolText.h"

namespace {

constexpr const char* kLockFailure = "Fbinst: error: can't lock disk";
constexpr const char* kMbrCorrupted = "fb mbr corrupted";
// Wipe tries this many runs, pausing 500, 1000 and 1500 ms between them.
constexpr int kWipeRuns = 4;
// The most sectors an MBR partition entry can count (2 TiB of 512-byte
// sectors): no stick's area is larger, so a count beyond it is a garbled line,
// and two counts within it times 512 stay far below 2^64.
constexpr long long kMaxAreaSectors = 0xFFFFFFFFll;

} // namespace

TFbinstClass::TFbinstClass(TProcessRunner& runner, TAppConfig& config)
    : ExePath(config.BinDir + "fbinst.exe"), Sleep(PauseUnlessStopped), runner_(runner), config_(config)
{
}

bool TFbinstClass::Available()
{
    // This is cleared on every call, so DiskLocked only speaks of a Format that was the last call.
    DiskLocked = false;
    if (config_.VerifyFile(ExePath))
        return true;
    LastError = kFileVerifyError;
    return false;
}

bool TFbinstClass::Run(const std::string& commandLine, std::string& output)
{
    return runner_.RunCapture(commandLine, output, "");
}

bool TFbinstClass::PlainCommand(const std::string& commandLine)
{
    std::string output;
    if (Run(commandLine, output) && output.empty())
        return true;
    LastError = output;
    return false;
}

bool TFbinstClass::AddFile(int n, const std::string& localFile, bool extended, const std::string& udName)
{
    if (!Available())
        return false;
    // The UD name uses forward slashes, so Boot\grldr becomes Boot/grldr.
    std::string name = udName;
    for (char& c : name)
        if (c == '\\')
            c = '/';
    std::string output;
    const bool ran = Run(::Format("\"%s\" (hd%d) add \"%s\" \"%s\"%s", ExePath.c_str(), n, name.c_str(),
                                  localFile.c_str(), extended ? " --extended" : ""),
                         output);
    // fbinst prints a dot per block while it copies.
    std::string rest;
    for (char c : output)
        if (c != '.')
            rest += c;
    // Output made only of dots and whitespace, such as "....\r\n", counts as silent.
    if (ran && TrimView(rest).empty())
        return true;
    LastError = output;
    return false;
}

bool TFbinstClass::AddMenu(int n, const std::string& menuFile)
{
    if (!Available())
        return false;
    return PlainCommand(
        ::Format("\"%s\" (hd%d) add-menu fb.cfg \"%s\"", ExePath.c_str(), n, menuFile.c_str()));
}

bool TFbinstClass::Clear(int n)
{
    if (!Available())
        return false;
    return PlainCommand(::Format("\"%s\" (hd%d) clear", ExePath.c_str(), n));
}

bool TFbinstClass::Restore(int n)
{
    if (!Available())
        return false;
    return PlainCommand(::Format("\"%s\" (hd%d) restore", ExePath.c_str(), n));
}

bool TFbinstClass::Format(int n, bool zip, bool force, bool chs, std::int64_t extendedMiB)
{
    if (!Available())
        return false;
    // extendedMiB 100 adds " --extended 100M", and 0 or less adds nothing. For example, n 1 with
    // force and zip gives (hd1) format --force --fat32 --zip --align --primary 8M.
    const std::string extended =
        extendedMiB > 0 ? ::Format(" --extended %lldM", static_cast<long long>(extendedMiB)) : std::string();
    std::string output;
    if (Run(::Format("\"%s\" (hd%d) format%s --fat32%s --align --primary 8M%s%s", ExePath.c_str(), n,
                     force ? " --force" : "", zip ? " --zip" : "", extended.c_str(), chs ? " --chs" : ""),
            output) &&
        output.empty())
        return true;
    LastError = output;
    // Only output that is exactly the lock message, apart from surrounding whitespace and letter
    // case, sets the flag.
    DiskLocked = SameText(TrimView(output), kLockFailure);
    return false;
}

bool TFbinstClass::Info(int n, std::string& text)
{
    if (!Available())
        return false;
    const std::string commandLine = ::Format("\"%s\" (hd%d) info", ExePath.c_str(), n);
    std::string output;
    for (int run = 1;; ++run) {
        if (!Run(commandLine, output)) {
            LastError = output;
            return false;
        }
        // A damaged fbinst MBR hides the area; restoring it once usually brings it back.
        if (run == 1 && ContainsText(output, kMbrCorrupted)) {
            // The result of Restore is not checked, and the second info run decides. The
            // corruption test applies only to the first run, so at most one restore happens.
            Restore(n);
            continue;
        }
        break;
    }
    const auto lines = SplitLines(output);
    bool primary = false, extended = false;
    ValueOf(lines, "primary data size", &primary);
    ValueOf(lines, "extended data size", &extended);
    // Both flags passed to ValueOf must come back set, or the whole output becomes the error.
    if (!primary || !extended) {
        LastError = output;
        return false;
    }
    text = output;
    return true;
}

bool TFbinstClass::AreaSize(int n, std::uint64_t& bytes)
{
    std::string text;
    if (!Info(n, text))
        return false;
    const auto lines = SplitLines(text);
    // Sector counts; their sum passes 2^32 bytes on large areas.
    const long long primary = IntegerOrZero(ValueOf(lines, "primary data size"));
    const long long extended = IntegerOrZero(ValueOf(lines, "extended data size"));
    const auto sane = [](long long sectors) { return sectors >= 0 && sectors <= kMaxAreaSectors; };
    if (!sane(primary) || !sane(extended)) {
        LastError = text;
        return false;
    }
    // For example, 16384 primary and 0 extended sectors give 16384 * 512 = 8388608 bytes. The cast
    // comes after the sum, which is at most about 2^33.
    bytes = static_cast<std::uint64_t>(primary + extended) * 512u;
    return true;
}

bool TFbinstClass::Wipe(int n)
{
    if (!Available())
        return false;
    const std::string commandLine =
        ::Format("\"%s\" (hd%d) format --raw --force --fat32 --align", ExePath.c_str(), n);
    std::string output;
    for (int run = 1; run <= kWipeRuns; ++run) {
        if (Run(commandLine, output) && output.empty())
            return true;
        // The stick is often still busy right after the previous tool let go
        // of it; a stopped task gives up instead of trying again.
        if (run == kWipeRuns || (Sleep && Sleep(static_cast<std::uint32_t>(run) * 500u)))
            break;
    }
    LastError = output;
    return false;
}
