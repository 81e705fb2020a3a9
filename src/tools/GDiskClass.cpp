/*
 * Wraps the GDisk32 tool to wipe a disk and create or delete its partitions. Each operation
 * verifies the executable first. RunJudged then searches the captured output for a success marker,
 * while a delete instead reads the partition table through the injected layout reader before and
 * after the run.
 */
#include "tools/GDiskClass.h"

#include "base/Text.h"
#include "core/AppConfig.h"
#include "core/PartitionOrder.h"
#include "core/ProcessRunner.h"
#include "core/StopScope.h"
#include "platform/Event.h"
#include "tools/ToolText.h"

#include <algorithm>

namespace {

constexpr const char* kReinitialised = "reinitialised";
constexpr const char* kCreated = "*CREATED*";

} // namespace

TGDiskClass::TGDiskClass(TProcessRunner& runner, TAppConfig& config, TLayoutReader readLayout)
    : ExePath(config.BinDir + "GDisk32.exe"), runner_(runner), config_(config),
      readLayout_(std::move(readLayout))
{
}

bool TGDiskClass::Available()
{
    // Checked on every run: the tool runs with administrator rights.
    if (config_.VerifyFile(ExePath))
        return true;
    LastError = kFileVerifyError;
    return false;
}

bool TGDiskClass::RunJudged(const std::string& commandLine, const char* marker, const char* errorPrefix)
{
    std::string output;
    // What a run ended by a stop printed tells nothing about the disk.
    const bool ran = runner_.RunCapture(commandLine, output, config_.TempDir);
    // A failed run during a stop leaves only the prefix, with no detail taken from its output.
    if (!ran && StopRequested()) {
        LastError = Prefixed(errorPrefix, "");
        return false;
    }
    // The marker counts even when the run itself reported failure.
    if (ContainsText(output, marker))
        return true;
    const auto lines = SplitLines(Trim(output));
    // The detail is the last line of the trimmed output, so "...\nDisk 2 not found" gives "Disk 2
    // not found".
    LastError = Prefixed(errorPrefix, lines.empty() ? std::string() : lines.back());
    return false;
}

bool TGDiskClass::WipeDisk(int n)
{
    if (!Available())
        return false;
    // Physical disk 0 is passed to the tool as 1.
    return RunJudged(Format("\"%s\" %d /y /mbr /wipe /p", ExePath.c_str(), n + 1), kReinitialised,
                     kPartitionInitializeError);
}

bool TGDiskClass::CreateEfi(int n, int sizeMiB)
{
    if (!Available())
        return false;
    return RunJudged(Format("\"%s\" %d /y /cre /pri /for /q /sz:%d /v:%s /end", ExePath.c_str(), n + 1,
                                   sizeMiB, "EFI"),
                     kCreated, kEfiPartitionCreateError);
}

bool TGDiskClass::CreatePrimary(int n, int sizeMiB, TFileSystemType fs)
{
    if (!Available())
        return false;
    // sizeMiB 500 adds " /sz:500". With 0 the size is left out, so the partition takes the free
    // space.
    const std::string size = sizeMiB != 0 ? " /sz:" + std::to_string(sizeMiB) : std::string();
    return RunJudged(Format("\"%s\" %d /y /cre /pri /for /q%s%s", ExePath.c_str(), n + 1, size.c_str(),
                                   fs == fstNTFS ? " /ntfs" : ""),
                     kCreated, kPartitionCreateError);
}

bool TGDiskClass::DeletePartition(int n, int index)
{
    if (!Available())
        return false;
    const auto partitions = [this, n](std::vector<TLayoutEntry>& entries) {
        TDriveLayout layout;
        // A negative disk or an empty reader fails here, so the delete then reports its error.
        if (n < 0 || !readLayout_ || !readLayout_(static_cast<std::uint32_t>(n), layout))
            return false;
        entries = PartitionsByPosition(layout);
        return true;
    };
    // The partition is known by where it starts: the others keep their places.
    std::vector<TLayoutEntry> before;
    if (!partitions(before) || index < 0 || static_cast<size_t>(index) >= before.size()) {
        LastError = kPartitionDeleteError;
        return false;
    }
    const std::int64_t offset = before[static_cast<size_t>(index)].Offset;
    // The result of this run is ignored, and the second layout read decides. With partitions
    // starting at 1, 101 and 301 MiB and index 1, /p:2 is run. Success means no entry starts at
    // 101 MiB any more, however the others renumber.
    runner_.RunProgramOK(Format("\"%s\" %d /y /del /p:%d", ExePath.c_str(), n + 1, index + 1),
                         kShowHidden, config_.TempDir, kWaitInfinite);
    std::vector<TLayoutEntry> after;
    if (partitions(after) && std::none_of(after.begin(), after.end(),
                                          [offset](const TLayoutEntry& e) { return e.Offset == offset; }))
        return true;
    LastError = kPartitionDeleteError;
    return false;
}
