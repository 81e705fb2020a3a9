#include "tools/GDiskClass.h"

#include "base/Text.h"
#include "core/AppConfig.h"
#include "core/ProcessRunner.h"
#include "platform/Event.h"
#include "tools/ToolText.h"

namespace {

constexpr const char* kReinitialised = "reinitialised";
constexpr const char* kCreated = "*CREATED*";

} // namespace

TGDiskClass::TGDiskClass(TProcessRunner& runner, TAppConfig& config)
    : ExePath(config.BinDir + "GDisk32.exe"), runner_(runner), config_(config)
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
    runner_.RunCapture(commandLine, output, config_.TempDir);
    if (ContainsText(output, marker))
        return true;
    const auto lines = SplitLines(Trim(output));
    LastError = Prefixed(errorPrefix, lines.empty() ? std::string() : lines.back());
    return false;
}

bool TGDiskClass::WipeDisk(int n)
{
    if (!Available())
        return false;
    return RunJudged(FormatCommand("\"%s\" %d /y /mbr /wipe /p", ExePath.c_str(), n + 1), kReinitialised,
                     kPartitionInitializeError);
}

bool TGDiskClass::CreateEfi(int n, int sizeMiB)
{
    if (!Available())
        return false;
    return RunJudged(FormatCommand("\"%s\" %d /y /cre /pri /for /q /sz:%d /v:%s /end", ExePath.c_str(), n + 1,
                                   sizeMiB, "EFI"),
                     kCreated, kEfiPartitionCreateError);
}

bool TGDiskClass::CreatePrimary(int n, int sizeMiB, TFileSystemType fs)
{
    if (!Available())
        return false;
    const std::string size = sizeMiB != 0 ? " /sz:" + std::to_string(sizeMiB) : std::string();
    return RunJudged(FormatCommand("\"%s\" %d /y /cre /pri /for /q%s%s", ExePath.c_str(), n + 1, size.c_str(),
                                   fs == fstNTFS ? " /ntfs" : ""),
                     kCreated, kPartitionCreateError);
}

bool TGDiskClass::DeletePartition(int n, int index)
{
    if (!Available())
        return false;
    runner_.RunProgramOK(FormatCommand("\"%s\" %d /y /del /p:%d", ExePath.c_str(), n + 1, index + 1),
                         kShowHidden, config_.TempDir, kWaitInfinite);
    return true;
}
