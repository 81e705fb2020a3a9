/*
 * Mounts image files to a drive letter by running the OSFMount tool and reading what it prints.
 * Each mount and unmount first verifies the shipped tool and driver. On 64-bit Windows it also
 * compares the copies in the temporary folder byte for byte with those originals, recreates any
 * copy that differs, and runs the copies. Mount takes the first free letter from C: and keeps it
 * in Drive; a successful Unmount clears it, and Release also deletes the copies.
 */
#include "imaging/OSFMountClass.h"

#include "base/PathText.h"
#include "base/Text.h"
#include "core/AppConfig.h"
#include "core/ProcessRunner.h"
#include "platform/AppEnvironment.h"
#include "platform/Drives.h"
#include "platform/ThreadError.h"
#include "tools/OscdimgClass.h" // QuotableArgument
#include "tools/ToolText.h"

#include <algorithm>

TOSFMountClass::TOSFMountClass(TProcessRunner& runner, TAppConfig& config, bool windows64)
    : runner_(runner), config_(config), windows64_(windows64)
{
    ToolPath = config.BinDir + "OSFMount.com";
    DriverPath = config.BinDir + (windows64 ? "OSFMount64.sys" : "OSFMount.sys");
    toolCopy_ = config.TempDir + "OSFMount.com";
    // Either driver build is copied to this one name.
    driverCopy_ = config.TempDir + "OSFMount.sys";
}

TOSFMountClass::~TOSFMountClass()
{
    Release();
}

bool TOSFMountClass::CopyMatches(const std::string& original, const std::string& copy)
{
    IAppEnvironment& env = config_.Environment();
    std::string wanted, present;
    if (!env.ReadFile(original, wanted))
        return false;
    if (env.ReadFile(copy, present) && present == wanted)
        return true;
    // A copy left from an earlier run, or changed since, is replaced: only
    // the verified original may run as the driver.
    env.ForceFolder(ExtractFileDir(copy));
    // The copy is read back after copying, so a copy that did not arrive intact still fails.
    return env.CopyFileOver(original, copy) && env.ReadFile(copy, present) && present == wanted;
}

bool TOSFMountClass::Prepare()
{
    ToolInUse.clear();
    bool ready = config_.VerifyFile(ToolPath) && config_.VerifyFile(DriverPath);
    // The copies are checked before every use, not only when first made.
    if (ready && windows64_)
        ready = CopyMatches(ToolPath, toolCopy_) && CopyMatches(DriverPath, driverCopy_);
    if (!ready) {
        LastError = kFileVerifyError;
        return false;
    }
    // On 32-bit Windows no copies are made, and the tool runs straight from the bin folder.
    ToolInUse = windows64_ ? toolCopy_ : ToolPath;
    return true;
}

std::string TOSFMountClass::FreeDrive()
{
    const std::vector<std::string> used = config_.Environment().Drives().LogicalDrives();
    // Letters are compared by the first character of each root, with case ignored; A: and B: are
    // never offered. With C:, D: and E: in use, the result is F:; with all 24 taken, it is empty.
    for (char letter = 'C'; letter <= 'Z'; ++letter) {
        const bool taken = std::any_of(used.begin(), used.end(), [letter](const std::string& root) {
            return !root.empty() && AsciiLower(root[0]) == AsciiLower(letter);
        });
        if (!taken)
            return std::string(1, letter) + ":";
    }
    return {};
}

bool TOSFMountClass::RunTool(const std::string& commandLine)
{
    std::string output;
    const bool ran = runner_.RunCapture(commandLine, output, ExtractFileDir(ToolInUse));
    std::vector<std::string> lines = SplitLines(Trim(output));
    for (std::string& line : lines)
        line = Trim(line);
    // Success needs a line that reads exactly "Done." after trimming; a clean process exit alone
    // is not enough.
    if (ran && std::find(lines.begin(), lines.end(), "Done.") != lines.end())
        return true;
    if (!lines.empty()) {
        // The tool's last printed line becomes the error, even when the run itself failed.
        LastError = lines.back();
    } else if (ran) {
        LastError = kToolPrintedNothing;
    } else {
        // Not started, or ended by the task's stop: the system says which.
        LastError = SystemErrorText(ThreadLastError());
        if (LastError.empty())
            LastError = kProgramStartError;
    }
    return false;
}

bool TOSFMountClass::Mount(const std::string& imagePath)
{
    LastError.clear();
    // If unmounting the current drive fails, the mount stops here, so that drive is still tracked.
    if (!Drive.empty() && !Unmount())
        return false;
    if (!Prepare())
        return false;
    if (!QuotableArgument(imagePath)) {
        LastError = kQuotedArgumentError;
        return false;
    }
    const std::string drive = FreeDrive();
    if (drive.empty()) {
        LastError = kNoFreeDriveLetter;
        return false;
    }
    if (!RunTool(::Format("\"%s\" -a -t file -f \"%s\" -m %s", ToolInUse.c_str(), imagePath.c_str(),
                          drive.c_str())))
        return false;
    // Drive is set only after the tool confirms the mount, so a failed mount leaves Drive empty.
    Drive = drive;
    return true;
}

bool TOSFMountClass::Unmount()
{
    if (Drive.empty())
        return true;
    LastError.clear();
    if (!Prepare() || !RunTool(::Format("\"%s\" -D -m %s", ToolInUse.c_str(), Drive.c_str())))
        return false;
    Drive.clear();
    return true;
}

void TOSFMountClass::Release()
{
    // The result of Unmount is not checked; on 64-bit Windows the copies are removed either way.
    Unmount();
    if (!windows64_)
        return;
    IAppEnvironment& env = config_.Environment();
    env.RemoveFile(toolCopy_);
    env.RemoveFile(driverCopy_);
}
